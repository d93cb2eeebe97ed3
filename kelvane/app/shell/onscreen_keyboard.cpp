/*
 * Looks for an input context plugin that can serve the on-screen keyboard and records the choice
 * in QT_IM_MODULE. The choice must come before the QGuiApplication is made, because Qt reads that
 * variable while starting up. Later questions are answered from the variable alone, so a value
 * already set in the environment counts as chosen too. The notice at the end covers the case where
 * the switch is on but no keyboard is hosted.
 */
#include "kelvane/app/shell/onscreen_keyboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

namespace {

// The interface id of Qt's input context plugins (QPlatformInputContextFactoryInterface).
constexpr char kInputContextInterface[] = "org.qt-project.Qt.QPlatformInputContextFactoryInterface.5.1";

// Absent JSON fields read as empty, so a file without plugin metadata answers false.
bool answersTo(const QJsonObject& metaData, const QString& key) {
  if (metaData.value(QLatin1String("IID")).toString() != QLatin1String(kInputContextInterface)) return false;
  const QJsonArray keys = metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
  for (const QJsonValue& k : keys)
    if (k.toString().compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// Plugins linked into the program come first and have no path, hence the word "static". Then the
// folders are tried in the given order and the first match wins.
std::optional<QString> findInputContextPlugin(const QString& key, const QStringList& folders) {
  for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins())
    if (answersTo(plugin.metaData(), key)) return QStringLiteral("static");
  for (const QString& folder : folders) {
    const QDir dir(folder + QStringLiteral("/platforminputcontexts"));
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
      // Reads the plugin's metadata without loading it; a file that is no plugin has none.
      if (!QLibrary::isLibrary(file.fileName())) continue;
      QPluginLoader loader(file.absoluteFilePath());
      if (answersTo(loader.metaData(), key)) return file.absoluteFilePath();
    }
  }
  return std::nullopt;
}

// With QT_PLUGIN_PATH "/a:/b" on Linux the order is /a, /b, Qt's own plugin folder, then the
// application's.
QStringList pluginFolders(const QString& applicationFolder) {
  QStringList folders;
  for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts))
    folders << folder;
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  if (!applicationFolder.isEmpty()) folders << applicationFolder;
  return folders;
}

QString executableFolder(const char* argv0) {
  // Where /proc exists this gives the real executable, links resolved. Elsewhere a relative argv0
  // is resolved against the current directory.
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  if (self.exists()) return QFileInfo(self.canonicalFilePath()).absolutePath();
  return argv0 ? QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath() : QString();
}

bool chooseOnscreenKeyboardInputMethod(const QString& applicationFolder) {
  const QString key = QString::fromLatin1(kOnscreenKeyboardInputMethod);
  // Without a plugin the environment stays untouched.
  if (!findInputContextPlugin(key, pluginFolders(applicationFolder))) return false;
  // The panel is the window's own (made when a field first needs it): the input method
  // must never open a panel window of its own meanwhile.
  qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
  return qputenv("QT_IM_MODULE", kOnscreenKeyboardInputMethod);
}

bool onscreenKeyboardInputMethodChosen() { return qgetenv("QT_IM_MODULE") == kOnscreenKeyboardInputMethod; }

// The whole code is compared: "es" gives es_ES, while "es_MX" or an empty code gives en_US.
QString onscreenKeyboardLocale(const QString& languageCode) {
  if (languageCode == QLatin1String("ar")) return QStringLiteral("ar_AR");
  if (languageCode == QLatin1String("es")) return QStringLiteral("es_ES");
  return QStringLiteral("en_US");
}

OnscreenKeyboardNotice::OnscreenKeyboardNotice(bool keyboardHosted, Holder<bool>& keyboardSwitch,
                                               UserReporter& reporter, QObject* parent)
    : QObject(parent), _hosted(keyboardHosted), _switch(keyboardSwitch), _reporter(reporter) {
  connect(&_switch, &StateHolder::changed, this, &OnscreenKeyboardNotice::check);
  // The switch may already be on, and no change signal would tell of that.
  check();
}

QString OnscreenKeyboardNotice::text() {
  return QCoreApplication::translate(
      "OnscreenKeyboard", "The on-screen keyboard cannot be shown: Qt Virtual Keyboard is not installed.");
}

void OnscreenKeyboardNotice::check() {
  if (_hosted || _told || !_switch.value()) return;
  // Set before reporting and never cleared, so turning the switch off and on again does not repeat
  // the notice.
  _told = true;
  _reporter.reportUserErrorStr(text());
}
