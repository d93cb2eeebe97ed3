#pragma once
// The on-screen keyboard's input method (Qt Virtual Keyboard).
//
// Qt picks a process's input method once, when the QGuiApplication is made, from
// QT_IM_MODULE. The stored on-screen keyboard flag is read from app.db only later, during
// the services' start-up, and the pilot can switch it at any time on the controls mapping
// page, so the choice cannot wait for the flag: the station always runs the keyboard's
// input method when Qt can load it, and the window shows the keyboard's panel only while
// the flag is on (the physical keyboard types through the same input method either way).
//
// Whether Qt can load it is asked the way Qt's input context factory finds its plugins:
// the plugins linked into the program, then every file of "platforminputcontexts" in
// the plugin folders, whose metadata names the input context interface and the key
// "qtvirtualkeyboard" (file names do not count). When the flag is on but no keyboard can
// be shown, the pilot is told once (OnscreenKeyboardNotice).

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/state_holder.h"

// The input method's key among the input context plugins.
inline constexpr char kOnscreenKeyboardInputMethod[] = "qtvirtualkeyboard";

// The input context plugin that answers to key (compared without case): the file found
// in "<folder>/platforminputcontexts" of the folders in their order, or "static" for a
// plugin linked into the program; none when there is none.
std::optional<QString> findInputContextPlugin(const QString& key, const QStringList& folders);
// The plugin folders that the application made next will search, in Qt's order:
// QT_PLUGIN_PATH's folders, Qt's own plugin folder, then the application's folder.
QStringList pluginFolders(const QString& applicationFolder);
// The folder of the running executable (argv0 where the system does not say).
QString executableFolder(const char* argv0);

// Before the QGuiApplication is made: selects the keyboard's input method when Qt can
// load its plugin. Whether it was selected.
bool chooseOnscreenKeyboardInputMethod(const QString& applicationFolder);
// The process's input method is the on-screen keyboard's.
bool onscreenKeyboardInputMethodChosen();
// The keyboard layout of a station language code: "ar" Arabic, "es" Spanish, English
// for every other code.
QString onscreenKeyboardLocale(const QString& languageCode);

// Tells the pilot, once per run, with an error report, that the on-screen keyboard
// cannot be shown: when the switch is on (at construction or later) and the process has
// no keyboard to show. The switch and the reporter must outlive it. Event loop only.
class OnscreenKeyboardNotice : public QObject {
  Q_OBJECT

 public:
  OnscreenKeyboardNotice(bool keyboardHosted, Holder<bool>& keyboardSwitch, UserReporter& reporter,
                         QObject* parent = nullptr);
  static QString text();
  bool told() const { return _told; }

 private:
  void check();

  const bool _hosted;
  Holder<bool>& _switch;
  UserReporter& _reporter;
  bool _told = false;
};
