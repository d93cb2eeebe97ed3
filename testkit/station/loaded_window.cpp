/*
 * Builds the application, loads its window and finds the page stack, then reads pages through
 * object names and dynamic properties rather than QML types. push and pop go through the navigator
 * and then wait in settle, so the caller sees the stack after its transition. The accessors
 * tolerate a missing stack, but loaded() should be checked first.
 */
#include "testkit/station/loaded_window.h"

#include "testkit/http/event_loop_wait.h"

// findChild follows QObject parents; the walk over childItems then reaches items that have only a
// visual parent. That walk needs root to be an item: given a window, only the object tree is
// searched.
QObject* findByName(QObject* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == QLatin1String(name)) return root;
  if (QObject* found = root->findChild<QObject*>(QString::fromLatin1(name))) return found;
  if (auto* item = qobject_cast<QQuickItem*>(root)) {
    for (QQuickItem* child : item->childItems()) {
      if (QObject* found = findByName(child, name)) return found;
    }
  }
  return nullptr;
}

QString textOfItem(QObject* root, const char* name) {
  QObject* item = findByName(root, name);
  return item ? item->property("text").toString() : QString("<missing %1>").arg(name);
}

bool itemVisible(QObject* root, const char* name) {
  // An item's "visible" also turns false when an ancestor is hidden; a missing item counts as not
  // visible.
  QObject* item = findByName(root, name);
  return item && item->property("visible").toBool();
}

LoadedWindow::LoadedWindow(MainApplicationInputs inputs, std::optional<QSize> windowSize)
    : _app(std::make_unique<MainApplication>(std::move(inputs))) {
  // Connected before load(), so that warnings raised while the QML loads are caught as well.
  _trap.watch(_app->engine());
  _loaded = _app->load();
  if (_loaded.ok() && windowSize && _app->window()) _app->window()->resize(*windowSize);
  if (_loaded.ok()) _stack = findByName(_app->window(), "pageStack");
  // A window without the stack counts as not loaded, so an ok status guarantees that _stack is
  // set.
  if (_loaded.ok() && !_stack) _loaded = makeInternalError("The station window has no page stack");
}

LoadedWindow::~LoadedWindow() { _app.reset(); }

bool LoadedWindow::settle() {
  if (!_stack) return false;
  // Both conditions matter: an idle stack may still be empty, and a busy one is still in
  // transition.
  return spinUntil([this] { return !_stack->property("busy").toBool() && top() != nullptr; });
}

QQuickItem* LoadedWindow::top() const {
  return _stack ? _stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

int LoadedWindow::depth() const { return _stack ? _stack->property("depth").toInt() : 0; }

QObject* LoadedWindow::topPage() const {
  QQuickItem* item = top();
  if (item && item->objectName() == QLatin1String("droneScreenRoute")) {
    QObject* loader = findByName(item, "droneScreenLoader");
    // Null while the loader has no item yet.
    return loader ? loader->property("item").value<QObject*>() : nullptr;
  }
  return item;
}

QObject* LoadedWindow::push(const char* route) {
  _app->navigator().push(QString::fromLatin1(route));
  // This is the route's own item; for the page inside the flight screen's route, use topPage().
  return settle() ? top() : nullptr;
}

bool LoadedWindow::pop() {
  _app->navigator().pop();
  return settle();
}

MainApplicationInputs containerWindowInputs(StateContainer& container, Holder<QString>& languageCode, Clock& clock) {
  // The inputs keep the container's address, so it must outlive them. Designated initialisers must
  // follow the order in which the struct declares its fields.
  return MainApplicationInputs{
      .developerMode = container.developerModeProvider(),
      .showPerformanceOverlay = container.showPerformanceOverlayProvider(),
      .languageCode = languageCode,
      .reporter = container.reporter(),
      .clock = clock,
      .dispose = []() -> Task<> { co_return; },
      .quit = [] {},
      .systemLanguages = [] { return QStringList{QStringLiteral("en")}; },
      .container = &container,
  };
}
