/*
 * Compiles QML files asynchronously on an engine that is handed over once, while the component
 * objects stay tracked here.
 */
#include "kelvane/app/shell/window_preload.h"

#include "kelvane/app/shell/main_application.h"
#include "kelvane/app/shell/route_table.h"

WindowPreload::WindowPreload(const std::vector<QUrl>& files) : _engine(makeWindowEngine()) {
  for (const QUrl& file : files)
    _compiling.emplace_back(new QQmlComponent(_engine.get(), file, QQmlComponent::Asynchronous, _engine.get()));
}

WindowPreload::~WindowPreload() {
  // Deleted before the engine member. If a taken engine was destroyed first, its child components
  // went with it and these pointers are null, so delete does nothing.
  for (const QPointer<QQmlComponent>& component : _compiling) delete component.data();
}

bool WindowPreload::ready() const {
  for (const QPointer<QQmlComponent>& component : _compiling)
    if (!component || !component->isReady()) return false;
  return true;
}

std::unique_ptr<QQmlApplicationEngine> WindowPreload::takeEngine() {
  return std::move(_engine);
}

std::vector<QUrl> WindowPreload::stationWindowFiles() {
  return {MainApplication::windowUrl(), pageUrl(resolveRoute(QStringLiteral("/"), false))};
}
