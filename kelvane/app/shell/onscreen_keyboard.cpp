#include "kelvane/app/shell/onscreen_keyboard.h"

#include <QFileInfo>
#include <QLibraryInfo>

namespace {
constexpr char kInputMethod[] = "qtvirtualkeyboard";
}

bool chooseOnscreenKeyboardInputMethod() {
  const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforminputcontexts/libqtvirtualkeyboardplugin.so");
  if (!QFileInfo::exists(plugin)) return false;
  // The panel is the window's own (made when a field first needs it): the input method
  // must never open a panel window of its own meanwhile.
  qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
  return qputenv("QT_IM_MODULE", kInputMethod);
}

bool onscreenKeyboardInputMethodChosen() { return qgetenv("QT_IM_MODULE") == kInputMethod; }

QString onscreenKeyboardLocale(const QString& languageCode) {
  if (languageCode == QLatin1String("ar")) return QStringLiteral("ar_AR");
  if (languageCode == QLatin1String("es")) return QStringLiteral("es_ES");
  return QStringLiteral("en_US");
}
