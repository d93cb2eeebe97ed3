#pragma once
// fontconfig's set-up (its configuration files and font caches read), which the window's
// first text would otherwise wait for, done on a thread of its own while the services
// start on the event loop. The bare toolkit pays nothing for it; the station's window,
// which draws text, does.
//
// It changes nothing that is drawn: fontconfig reads the same configuration whichever
// thread asks first, and a set-up that Qt starts meanwhile is simply one of the two, the
// other discarded by fontconfig. Only fontconfig is touched here, never Qt's font
// database, which is the GUI thread's.

#include <thread>

class FontWarmUp {
 public:
  // Starts the thread; make it after the application object, before the services start.
  FontWarmUp();
  // Waits for the set-up (it never waits on the event loop).
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

 private:
  std::thread _thread;
};
