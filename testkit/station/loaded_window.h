#pragma once
// LoadedWindow: the station window (MainApplication) built over the given inputs and
// loaded offscreen, under a QmlWarningTrap that fails the test on any warning from the
// window's engine or from Qt while it lives. With it come the readers the window tests
// share: items by object name, their texts, the page stack and its settling after a
// push or a pop, all bounded in real time (a fault fails, never hangs).
//
// The trap outlives the application, so warnings of the window's teardown count too.
// Construction never fails the test by itself: loaded() says whether the window exists.

#include <memory>
#include <optional>

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>

#include "common/errors/result.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/station/qml_warning_trap.h"

// The item of that object name under root (root itself included), also inside list
// views' delegates, which are items without an object parent.
QObject* findByName(QObject* root, const char* name);
// The item's "text", or "<missing name>" when there is no such item.
QString textOfItem(QObject* root, const char* name);
bool itemVisible(QObject* root, const char* name);

// The inputs of a window over a state container: its holders and reporter, English as
// the system's language, and exit actions that do nothing. A test sets on the value what
// else its window needs (the maintenance, controls or flight sources, a counting dispose).
MainApplicationInputs containerWindowInputs(StateContainer& container, Holder<QString>& languageCode, Clock& clock);

class LoadedWindow {
 public:
  // The window is given windowSize once loaded, before its first frame, whatever size
  // the offscreen platform's screen (800 x 600 unless a test sets it) would give it;
  // none keeps the size and place it opened at on its screen.
  explicit LoadedWindow(MainApplicationInputs inputs, std::optional<QSize> windowSize = QSize(1280, 800));
  ~LoadedWindow();

  // None, or the engine's errors.
  const Status& loaded() const { return _loaded; }

  MainApplication& app() { return *_app; }
  QQuickWindow* window() const { return _app->window(); }
  QmlWarningTrap& warnings() { return _trap; }

  // The page stack, and its state once it has finished a transition and shows a page.
  QObject* stack() const { return _stack; }
  bool settle();
  QQuickItem* top() const;
  int depth() const;
  // The page shown on top: inside the main flight screen's route, its own page.
  QObject* topPage() const;

  // Opens the route through the navigator; the new top item once the stack settled.
  QObject* push(const char* route);
  // Closes the top page; whether the stack settled.
  bool pop();

 private:
  QmlWarningTrap _trap;
  std::unique_ptr<MainApplication> _app;
  Status _loaded;
  QObject* _stack = nullptr;
};
