// Finding the on-screen keyboard's input context plugin as Qt's factory finds it (by the
// metadata of the files in the plugin folders, not by a file name at one path), the
// folders Qt will search, and the one notice to the pilot when the keyboard switch is on
// but no keyboard can be shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <vector>

#include "kelvane/app/shell/onscreen_keyboard.h"
#include "testkit/src/fake_clock.h"

namespace {

QString installedPlugin(const char* file) {
  return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforminputcontexts/") +
         QString::fromLatin1(file);
}

class InputContextPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyboard = installedPlugin("libqtvirtualkeyboardplugin.so");
    other = installedPlugin("libcomposeplatforminputcontextplugin.so");
    if (!QFile::exists(keyboard) || !QFile::exists(other))
      GTEST_SKIP() << "needs Qt's virtual keyboard and compose input context plugins as files to copy";
    ASSERT_TRUE(dir.isValid());
  }
  // A plugin folder of the temporary folder, with the files given as (name, copied from;
  // empty: a file that is no plugin).
  QString folder(const char* name, const std::vector<std::pair<const char*, QString>>& files) {
    const QString root = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(QDir().mkpath(root + "/platforminputcontexts"));
    for (const auto& [file, from] : files) {
      const QString to = root + "/platforminputcontexts/" + QString::fromLatin1(file);
      if (from.isEmpty()) {
        QFile f(to);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a plugin");
      } else {
        EXPECT_TRUE(QFile::copy(from, to));
      }
    }
    return root;
  }

  QTemporaryDir dir;
  QString keyboard;
  QString other;
};

TEST_F(InputContextPluginTest, FindsTheKeyboardByItsMetadataInTheFoldersInOrder) {
  const QString key = QString::fromLatin1(kOnscreenKeyboardInputMethod);
  const QString empty = folder("empty", {});
  const QString named = folder("named", {{"libqtvirtualkeyboardplugin.so", keyboard}});
  const QString renamed = folder("renamed", {{"libmykeyboard.so", keyboard}});
  const QString impostor = folder("impostor", {{"libqtvirtualkeyboardplugin.so", other}});
  const QString garbage = folder("garbage", {{"libqtvirtualkeyboardplugin.so", QString()}});
  struct Case {
    const char* name;
    QStringList folders;
    std::optional<QString> found;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"by its own file name", {named}, named + "/platforminputcontexts/libqtvirtualkeyboardplugin.so"},
      {"under another file name", {renamed}, renamed + "/platforminputcontexts/libmykeyboard.so"},
      {"another input context under its name", {impostor}, std::nullopt},
      {"a file that is no plugin", {garbage}, std::nullopt},
      {"in a later folder", {empty, impostor, renamed}, renamed + "/platforminputcontexts/libmykeyboard.so"},
      {"the first folder first", {named, renamed}, named + "/platforminputcontexts/libqtvirtualkeyboardplugin.so"},
      {"a folder that does not exist", {dir.filePath("missing")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QString> found = findInputContextPlugin(key, c.folders);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << found.value_or("none").toStdString();
    if (found) {
      EXPECT_EQ(found->toStdString(), c.found->toStdString());
    }
  }
  EXPECT_TRUE(findInputContextPlugin("QtVirtualKeyboard", {named}));  // keys compare without case
  EXPECT_FALSE(findInputContextPlugin("compose", {named}));
}

TEST(PluginFolders, AreThoseOfThePluginPathThenQtsThenTheApplications) {
  const QByteArray saved = qgetenv("QT_PLUGIN_PATH");
  const QString qt = QLibraryInfo::path(QLibraryInfo::PluginsPath);
  qputenv("QT_PLUGIN_PATH", QStringLiteral("/opt/a%1/opt/b").arg(QDir::listSeparator()).toLocal8Bit());
  EXPECT_EQ(pluginFolders("/app"), QStringList({"/opt/a", "/opt/b", qt, "/app"}));
  qunsetenv("QT_PLUGIN_PATH");
  EXPECT_EQ(pluginFolders(QString()), QStringList({qt}));
  if (!saved.isEmpty()) qputenv("QT_PLUGIN_PATH", saved);
}

// The notice over the switch: (keyboard hosted, switch at start, the switch's later
// values) and whether the one report was made.
TEST(OnscreenKeyboardNotice, TellsOnceWhenTheSwitchIsOnWithoutAKeyboard) {
  struct Case {
    const char* name;
    bool hosted;
    bool onAtStart;
    std::vector<bool> later;
    int reports;
  };
  const Case cases[] = {
      {"a keyboard, the switch on", true, true, {false, true}, 0},
      {"no keyboard, the switch off", false, false, {}, 0},
      {"no keyboard, the switch on at start", false, true, {}, 1},
      {"no keyboard, the switch turned on, off and on", false, false, {true, false, true}, 1},
      {"no keyboard, the switch on and switched again", false, true, {false, true}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    UserReporter reporter(clock);
    std::vector<UserErrorReport> reports;
    Subscription listening = reporter.listen([&](const UserErrorReport& r) { reports.push_back(r); });
    ValueHolder<bool> keyboardSwitch(c.onAtStart);
    OnscreenKeyboardNotice notice(c.hosted, keyboardSwitch, reporter);
    for (bool on : c.later) keyboardSwitch.set(on);
    clock.advance(Millis(0));
    ASSERT_EQ(int(reports.size()), c.reports);
    if (c.reports) {
      EXPECT_EQ(reports[0].kind, UserReportKind::error);
      EXPECT_EQ(reports[0].message, OnscreenKeyboardNotice::text());
    }
  }
}

}  // namespace
