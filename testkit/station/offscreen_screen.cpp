#include "testkit/station/offscreen_screen.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

using GetConfiguration = QJsonObject (*)(QPlatformNativeInterface*);
using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);

// The platform's functions by their names (its native interface hands them out as
// addresses, as its own tests take them).
template <typename Function>
Function platformFunction(QPlatformNativeInterface* native, const char* name) {
  return reinterpret_cast<Function>(native->nativeResourceForIntegration(name));
}

}  // namespace

bool setOffscreenScreenSize(QSize size) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return false;
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (!native) return false;
  auto get = platformFunction<GetConfiguration>(native, "configuration");
  auto set = platformFunction<SetConfiguration>(native, "setConfiguration");
  if (!get || !set) return false;
  QJsonObject configuration = get(native);
  QJsonArray screens = configuration.value(QStringLiteral("screens")).toArray();
  if (screens.isEmpty()) return false;
  // The first screen keeps its name, so that the platform changes its geometry rather
  // than replacing it by a new screen.
  QJsonObject first = screens.first().toObject();
  first.insert(QStringLiteral("width"), size.width());
  first.insert(QStringLiteral("height"), size.height());
  screens.replace(0, first);
  configuration.insert(QStringLiteral("screens"), screens);
  set(configuration, native);
  // The change is queued as the window system's own events are: delivered now.
  QWindowSystemInterface::flushWindowSystemEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->geometry().size() == size;
}

OffscreenScreenSize::OffscreenScreenSize(QSize size) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) _before = screen->geometry().size();
  _set = setOffscreenScreenSize(size);
}

OffscreenScreenSize::~OffscreenScreenSize() {
  if (_set && _before.isValid()) (void)setOffscreenScreenSize(_before);
}
