#pragma once
// Work of the window's first frame that needs no object of the station, done on a thread of
// its own while the services start on the event loop: fontconfig's set-up (its
// configuration files and font caches read), which the window's first text would otherwise
// wait for, the loading of Qt's TLS back-end with OpenSSL, which the map's first tile
// request would, and the loading of Qt's image-format plugins, which the first icon would.
// The bare toolkit window pays for none of them.
//
// It changes nothing that is drawn or sent: fontconfig reads the same configuration
// whichever thread asks first (a set-up that Qt starts meanwhile is one of the two, the
// other discarded by fontconfig), and Qt loads its TLS back-end once, under its own lock,
// whichever thread asks first (the other waits for it), as it loads its image plugins
// (under the image reader's lock; the plugins belong to the main thread whichever thread
// loaded them). Qt's font database, which is the GUI thread's, is never touched here.

#include <thread>

class StartupWarmUp {
 public:
  // Starts the thread; make it after the application object, before the services start.
  StartupWarmUp();
  // Waits for the thread (it never waits on the event loop).
  ~StartupWarmUp();
  StartupWarmUp(const StartupWarmUp&) = delete;
  StartupWarmUp& operator=(const StartupWarmUp&) = delete;

 private:
  std::thread _thread;
};
