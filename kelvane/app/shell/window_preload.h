#pragma once
// The station window's engine, made ahead of the window, with the window's QML and its
// first page compiled on Qt's QML loader thread meanwhile.
//
// Made while the services start: their start waits on the database's thread most of the
// time, and the window's QML (its modules' plugins loaded, its types resolved, its
// compiled units linked) needs nothing of them. The engine is made as MainApplication
// makes its own (makeWindowEngine), so the window made on it is the same. Its files'
// compilation goes on while the event loop turns; the window's load then finds them in
// the engine's type cache, or waits there for what is still being compiled, as a load of
// its own would have compiled it. A compilation's errors are the window's load's to
// report. The station font is installed by the window, after this engine is made, as
// before it the locale is set: what the engine compiles reads no font.

#include <memory>
#include <vector>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QUrl>

class WindowPreload {
 public:
  // Makes the engine and starts compiling each file. On the event loop's thread, after
  // the application object.
  explicit WindowPreload(const std::vector<QUrl>& files);
  ~WindowPreload();
  WindowPreload(const WindowPreload&) = delete;
  WindowPreload& operator=(const WindowPreload&) = delete;

  // The engine, once; its compilations stay referenced until this object goes, so the
  // type cache keeps them for the window's load.
  std::unique_ptr<QQmlApplicationEngine> takeEngine();

  // Every file compiled, none with an error (the engine taken or not).
  bool ready() const;

  // The files of the station window: its own QML and the page its initial route opens.
  static std::vector<QUrl> stationWindowFiles();

 private:
  std::unique_ptr<QQmlApplicationEngine> _engine;
  // Children of the engine: they go with it if it goes first.
  std::vector<QPointer<QQmlComponent>> _compiling;
};
