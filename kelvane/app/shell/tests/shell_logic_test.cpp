// Route table, language choice, snack bar, exit sequence, start-up error texts, log
// folder, the window-key filter and the performance overlay's figures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTemporaryDir>
#include <QWindow>

#include "testkit/http/event_loop_wait.h"
#include "kelvane/app/shell/exit_controller.h"
#include "kelvane/app/shell/frame_meter.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/log_capture.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/app/shell/key_event_filter.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/log_file_path.h"
#include "common/logger/logger.h"
#include "kelvane/app/shell/route_table.h"
#include "kelvane/app/shell/startup_error.h"
#include "kelvane/app/shell/user_report_listener.h"

// ---- routes ------------------------------------------------------------------------

struct RouteCase {
  const char* name;
  bool developerMode;
  RoutePage expected;
};

class RouteTableTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTableTest, OpensThePageOrTheHubAsGated) {
  const RouteCase& c = GetParam();
  EXPECT_EQ(pageName(resolveRoute(QString::fromLatin1(c.name), c.developerMode)), pageName(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTableTest,
    ::testing::Values(
        RouteCase{"/settings", false, RoutePage::settingsHub}, RouteCase{"/parameters", false, RoutePage::parameters},
        RouteCase{"/controls", false, RoutePage::controls}, RouteCase{"/flight-rules", false, RoutePage::flightRules},
        RouteCase{"/calibration", false, RoutePage::settingsHub}, RouteCase{"/config", false, RoutePage::settingsHub},
        RouteCase{"/registration", false, RoutePage::settingsHub}, RouteCase{"/ulg", false, RoutePage::settingsHub},
        RouteCase{"/logs", false, RoutePage::settingsHub}, RouteCase{"/calibration", true, RoutePage::calibration},
        RouteCase{"/config", true, RoutePage::config}, RouteCase{"/registration", true, RoutePage::registration},
        RouteCase{"/ulg", true, RoutePage::ulg}, RouteCase{"/logs", true, RoutePage::logs},
        RouteCase{"/settings", true, RoutePage::settingsHub}, RouteCase{"/", true, RoutePage::droneScreen},
        RouteCase{"/", false, RoutePage::droneScreen}, RouteCase{"", false, RoutePage::droneScreen},
        // Exact, case-sensitive names only.
        RouteCase{"/Settings", true, RoutePage::droneScreen}, RouteCase{"/config/", true, RoutePage::droneScreen},
        RouteCase{"settings", true, RoutePage::droneScreen}, RouteCase{"/nowhere", true, RoutePage::droneScreen}));

TEST(RouteTable, OnlyTheMainFlightScreenIsDiscardedWhileCovered) {
  std::size_t count = 0;
  const RouteEntry* table = routeTable(&count);
  ASSERT_EQ(count, 9u);
  for (std::size_t i = 0; i < count; ++i) EXPECT_TRUE(heldWhileCovered(table[i].page)) << table[i].name;
  EXPECT_FALSE(heldWhileCovered(RoutePage::droneScreen));
}

// ---- language ----------------------------------------------------------------------

struct LanguageCase {
  const char* configured;
  QStringList system;
  const char* expected;
};

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, FollowsTheSettingThenTheSystem) {
  const LanguageCase& c = GetParam();
  EXPECT_EQ(resolveLanguage(QString::fromLatin1(c.configured), c.system), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageTest,
    ::testing::Values(LanguageCase{"", {"de-DE", "es-ES"}, "es"},  // first supported of the system's list
                      LanguageCase{"", {"fr-FR"}, "ar"},           // nothing matches: the first offered
                      LanguageCase{"", {}, "ar"},                  //
                      LanguageCase{"en", {"es-ES", "ar"}, "en"},   // the setting wins over the system
                      LanguageCase{"es", {"en-US"}, "es"},         //
                      LanguageCase{"ar", {"en-US"}, "ar"},         //
                      LanguageCase{"xx", {"en-US"}, "ar"},         // a stored code of no supported language
                      LanguageCase{"", {"en_GB", "es"}, "en"},     // region and separator ignored
                      LanguageCase{"", {"ES-mx"}, "es"},           // case ignored
                      LanguageCase{"", {"iw-IL", "es"}, "es"}));   // a deprecated code is replaced, not matched

TEST(Language, DeprecatedCodesAreReplaced) {
  EXPECT_EQ(languageCodeOf("iw"), "he");
  EXPECT_EQ(languageCodeOf("in-ID"), "id");
  EXPECT_EQ(languageCodeOf("mo"), "ro");
  EXPECT_EQ(languageCodeOf("es_ES.UTF-8"), "es");
}

TEST(Language, LocalizationFollowsTheHolderAndLaysArabicOutRightToLeft) {
  ValueHolder<QString> code(QString{});
  ShellLocalization l10n(code, [] { return QStringList{"de", "es-AR"}; });
  EXPECT_EQ(l10n.language(), "es");
  EXPECT_EQ(QCoreApplication::translate("SettingsHubPage", "Settings"), "Ajustes");
  int changes = 0;
  QObject::connect(&l10n, &ShellLocalization::languageChanged, [&] { ++changes; });

  code.set("ar");
  EXPECT_TRUE(l10n.rightToLeft());
  // Numbers keep point decimals and Latin digits.
  EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), "1234.5");
  EXPECT_EQ(QLocale().toString(7), "7");
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
  EXPECT_NE(QCoreApplication::translate("SettingsHubPage", "Settings"), "Settings");

  code.set("en");
  EXPECT_FALSE(l10n.rightToLeft());
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(QCoreApplication::translate("SettingsHubPage", "Settings"), "Settings");
  // Back to the system's language: Spanish again; the same language twice is no change.
  code.set("");
  code.set("es");
  EXPECT_EQ(changes, 3);
}

// ---- snack bar ---------------------------------------------------------------------

class SnackBarTest : public ::testing::Test {
 protected:
  FakeClock clock;
  UserReporter reporter{clock};
  UserReportListener listener{reporter, clock};

  void deliver() { clock.advance(Millis(0)); }
};

TEST_F(SnackBarTest, TwoReportsInARowLeaveOnlyTheSecond) {
  reporter.reportUserErrorStr("first");
  reporter.reportUserStr("second");
  deliver();
  EXPECT_TRUE(listener.shown());
  EXPECT_EQ(listener.text(), "second");
  EXPECT_FALSE(listener.isError());
  EXPECT_EQ(listener.color().rgba(), 0xFF00AA00u);
  // Nothing of the first is queued behind it.
  clock.advance(UserReportListener::kDisplayTime);
  EXPECT_FALSE(listener.shown());
  clock.advance(UserReportListener::kDisplayTime * 2);
  EXPECT_FALSE(listener.shown());
}

TEST_F(SnackBarTest, KindDecidesTheColourNotTheText) {
  reporter.reportUserErrorStr("Saved");
  deliver();
  EXPECT_TRUE(listener.isError());
  EXPECT_EQ(listener.color().rgba(), 0xFFE84040u);

  reporter.reportUserError(makeUserError("Failed to save config", makeUserError("Timeout", makeInternalError("x"))));
  deliver();
  EXPECT_EQ(listener.text(), "Failed to save config. Reason: Timeout");

  reporter.reportUserError(makeUserError("Log export failed", makeInternalError("disk full")));
  deliver();
  EXPECT_EQ(listener.text(), "Log export failed");
}

TEST_F(SnackBarTest, ANewReportRestartsTheDisplayTime) {
  reporter.reportUserStr("one");
  deliver();
  clock.advance(UserReportListener::kDisplayTime - Millis(1));
  const int serial = listener.serial();
  reporter.reportUserStr("one");
  deliver();
  EXPECT_EQ(listener.serial(), serial + 1);
  clock.advance(Millis(2));
  EXPECT_TRUE(listener.shown());
  clock.advance(UserReportListener::kDisplayTime);
  EXPECT_FALSE(listener.shown());
}

// The C locale names no language of the station's, so the screens take Arabic; what a
// service reports is shown in it from the catalogue, and logged in English as written.
TEST_F(SnackBarTest, AServicesReportIsShownInTheScreensLanguageAndLoggedInEnglish) {
  LogCapture log;
  ValueHolder<QString> code(QString{});
  ShellLocalization l10n(code, [] { return QLocale::c().uiLanguages(); });
  ASSERT_EQ(l10n.language(), "ar");
  const QString down = QCoreApplication::translate("ServiceManager", "Network is down");
  const QString up = QCoreApplication::translate("ServiceManager", "Network is up: %1");
  ASSERT_NE(down, "Network is down");
  ASSERT_NE(up, "Network is up: %1");

  reporter.reportUserError(ReportText{"ServiceManager", "Network is down"}, makeInternalError("interface gone"));
  deliver();
  EXPECT_EQ(listener.text(), down);
  reporter.reportUserStr(ReportText{"ServiceManager", "Network is up: %1", {"10.0.0.5"}});
  deliver();
  EXPECT_EQ(listener.text(), QString(up).replace(QStringLiteral("%1"), QStringLiteral("10.0.0.5")));

  EXPECT_TRUE(log.contains("[SEVERE] [app] Network is down\n")) << log.text();
  EXPECT_TRUE(log.contains("[INFO] [app] Network is up: 10.0.0.5\n")) << log.text();
  EXPECT_FALSE(log.contains(down.toStdString())) << log.text();
  code.set("en");  // the process's layout left to right again, as the later tests expect it
}

// Start-up reports come before the window's snack bar exists: it shows them once it does,
// for the display time like any other.
TEST(SnackBar, AReportMadeBeforeTheListenerIsShownOnceItListens) {
  FakeClock clock;
  UserReporter reporter(clock);
  reporter.reportUserErrorStr("early");
  clock.advance(Millis(0));
  UserReportListener listener(reporter, clock);
  EXPECT_FALSE(listener.shown());
  clock.advance(Millis(0));
  EXPECT_TRUE(listener.shown());
  EXPECT_EQ(listener.text(), "early");
  EXPECT_TRUE(listener.isError());
  clock.advance(UserReportListener::kDisplayTime);
  EXPECT_FALSE(listener.shown());
}

// ---- exit ----------------------------------------------------------------------------

namespace {

QString readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

// The exit's tests run on a fresh log file, which the exit shuts down, and a fake clock.
class ExitControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shutdownLogger();
    initLogger(logPath.toStdString());
  }
  QTemporaryDir dir;
  const QString logPath = dir.filePath("app.log");
  FakeClock clock;
};
TEST_F(ExitControllerTest, ShutsDownInOrderOnceAndThenLetsTheWindowClose) {
  auto release = std::make_shared<Completer<Unit>>();
  int disposals = 0;
  int quits = 0;
  ExitController exit(
      [release, &disposals]() -> Task<> {
        ++disposals;
        return [](std::shared_ptr<Completer<Unit>> r) -> Task<> {
          logInfo("services disposed");
          auto waiting = r->wait();
          (void)co_await std::move(waiting);
          logInfo("after the disposal");
        }(release);
      },
      clock, [&quits] { ++quits; });

  EXPECT_FALSE(exit.requestExit());
  EXPECT_TRUE(exit.shuttingDown());
  // A second request while it runs starts nothing.
  EXPECT_FALSE(exit.requestExit());
  EXPECT_EQ(disposals, 1);
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(getCurrentLogFilePath().has_value());  // the logger waits for the disposal

  release->complete(Unit{});
  ASSERT_TRUE(spinUntil([&] { return exit.finished(); }));
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(getCurrentLogFilePath().has_value());
  EXPECT_TRUE(exit.requestExit());

  const QStringList lines = readFile(logPath).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith("[INFO] [app] Shutdown sequence initiated...")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith("services disposed"));
  EXPECT_TRUE(lines[2].endsWith("after the disposal"));
}

// A disposal stuck on a worker that never answers holds the exit for no longer than
// the limit on the clock: then the logger is shut down and the application quits, the
// log saying what was left.
TEST_F(ExitControllerTest, ADisposalThatNeverEndsHoldsTheExitOnlyForItsLimit) {
  Completer<Unit> never;
  int quits = 0;
  ExitController exit(
      [never]() -> Task<> {
        return [](Completer<Unit> c) -> Task<> {
          auto waiting = c.wait();
          (void)co_await std::move(waiting);
        }(never);
      },
      clock, [&quits] { ++quits; });

  EXPECT_FALSE(exit.requestExit());
  clock.advance(kDisposeLimit - Millis(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(exit.shuttingDown());
  clock.advance(Millis(1));
  ASSERT_TRUE(spinUntil([&] { return exit.finished(); }));
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(getCurrentLogFilePath().has_value());
  EXPECT_TRUE(exit.requestExit());

  const QStringList lines = readFile(logPath).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << readFile(logPath).toStdString();
  EXPECT_TRUE(lines[1].contains("[SEVERE] [app] The services' disposal is left unfinished to let the station exit"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("not finished after 3000 ms")) << lines[1].toStdString();

  // The worker answers at last: the disposal left behind ends, and nothing of it stays.
  never.complete(Unit{});
  QCoreApplication::processEvents();
  EXPECT_EQ(quits, 1);
}

TEST(Lifecycle, EveryStateHasItsLine) {
  EXPECT_STREQ(lifecycleLogText(Qt::ApplicationActive), "Application resumed");
  EXPECT_STREQ(lifecycleLogText(Qt::ApplicationInactive), "Application inactive");
  EXPECT_STREQ(lifecycleLogText(Qt::ApplicationHidden), "Application hidden");
  EXPECT_STREQ(lifecycleLogText(Qt::ApplicationSuspended), "Application paused");
}

// ---- start-up error texts ------------------------------------------------------------

TEST(StartupError, OwnMessageUnderTheTitleAndTheFullFormatInTheBox) {
  ErrorPtr error = makeUserError("Failed to initialize video controller",
                                 makeUserError("Decoder missing", makeInternalError("no H.264", "#0 main")));
  StartupErrorModel model(error);
  EXPECT_EQ(model.title(), "Application failed to start");
  EXPECT_EQ(model.message(), "Failed to initialize video controller");
  EXPECT_EQ(model.details().toStdString(), error->format());
  EXPECT_TRUE(model.details().contains(" Reason: Decoder missing"));
  EXPECT_TRUE(model.details().contains("#0 main"));
}

// ---- log folder ----------------------------------------------------------------------

TEST(LogFilePath, MadeWithItsParentsInTheSupportFolder) {
  QTemporaryDir dir;
  const QString support = dir.filePath("a/b/kelvane");
  Result<QString> path = resolveLogFilePath(support);
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), QDir(support).filePath("logs/app.log"));
  EXPECT_TRUE(QDir(QDir(support).filePath("logs")).exists());
}

TEST(LogFilePath, AFolderThatCannotBeMadeIsAnError) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("support"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  EXPECT_FALSE(resolveLogFilePath(dir.filePath("support")).ok());
  EXPECT_FALSE(resolveLogFilePath(QString()).ok());
}

// ---- window keys ---------------------------------------------------------------------

namespace {

class KeyWindow : public QWindow {
 public:
  int pressed = 0;
  int released = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++pressed; }
  void keyReleaseEvent(QKeyEvent*) override { ++released; }
};

}  // namespace

TEST(KeyEventFilter, FeedsTheHubOncePerKeyAndConsumesNothing) {
  FakeClock clock;
  KeyEventHub hub{clock};
  std::vector<KeyEvent> seen;
  Subscription sub = hub.addHandler([&](const KeyEvent& e) {
    seen.push_back(e);
    return true;  // handled: the window must still get the event
  });
  int focusLost = 0;
  HardwareKeyEventFilter filter(hub, [&] { ++focusLost; });
  qApp->installEventFilter(&filter);

  KeyWindow window;
  QObject item;  // what the window forwards to is not a window: not counted again
  QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, 0x11, 0x77, 0, "w");
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, 0x11, 0x77, 0, "w", true);
  QKeyEvent autoRelease(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, 0x11, 0x77, 0, "w", true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, 0x11, 0x77, 0, "w");
  QCoreApplication::sendEvent(&window, &press);
  QCoreApplication::sendEvent(&item, &press);
  QCoreApplication::sendEvent(&window, &autoRelease);
  QCoreApplication::sendEvent(&window, &repeat);
  QCoreApplication::sendEvent(&window, &release);
  clock.advance(HeldBackReleases::kRepeatPairWithin);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, KeyEventKind::down);
  EXPECT_EQ(seen[0].logicalKey, 'w');
  EXPECT_EQ(seen[1].kind, KeyEventKind::repeat);
  EXPECT_EQ(seen[2].kind, KeyEventKind::up);
  EXPECT_EQ(window.pressed, 2);
  EXPECT_EQ(window.released, 2);

  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &inactive);
  QApplicationStateChangeEvent active(Qt::ApplicationActive);
  QCoreApplication::sendEvent(qApp, &active);
  EXPECT_EQ(focusLost, 1);
  qApp->removeEventFilter(&filter);
}

// A switch to another application while keys are held: the releases happen elsewhere, so
// the filter releases every held key through the hub before the keyboard control resets.
TEST(KeyEventFilter, FocusLossReleasesEveryHeldKey) {
  FakeClock clock;
  KeyEventHub hub{clock};
  GamepadEventsService gamepad(nullptr, &hub);
  ASSERT_TRUE(gamepad.initialize().ok());
  std::vector<GamepadEvent> buttons;
  Subscription sub = gamepad.events().listen([&](const GamepadEvent& e) { buttons.push_back(e); });
  bool shiftAtFocusLost = true;
  HardwareKeyEventFilter filter(hub, [&] { shiftAtFocusLost = hub.isShiftPressed(); });
  qApp->installEventFilter(&filter);

  KeyWindow window;
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0);
  QKeyEvent zoom(QEvent::KeyPress, Qt::Key_H, Qt::ShiftModifier, 43, 0x68, 0, "H");
  QCoreApplication::sendEvent(&window, &shift);
  QCoreApplication::sendEvent(&window, &zoom);
  ASSERT_TRUE(hub.isShiftPressed());
  ASSERT_EQ(buttons.size(), 2u);

  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &inactive);
  EXPECT_FALSE(hub.isShiftPressed());
  EXPECT_FALSE(shiftAtFocusLost);
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons[2].key, 'h');
  EXPECT_EQ(buttons[2].value, 0.0);
  EXPECT_EQ(buttons[3].key, KeyEvent::kShiftLeft);
  EXPECT_EQ(buttons[3].value, 0.0);
  qApp->removeEventFilter(&filter);
}

// ---- performance overlay ------------------------------------------------------------

// Frames at the given times (ms) with the given frame times; the figures after each.
TEST(FrameRateFiguresTest, CountTheLastSecondsFramesOnceASecondAndSkipTheirOwnRedraw) {
  FrameRateFigures f;
  // The first frame shows at once: one frame in its second.
  EXPECT_TRUE(f.frameDrawn(0, 4));
  EXPECT_EQ(f.framesPerSecond(), 1);
  EXPECT_DOUBLE_EQ(f.frameMs(), 4);
  f.ownFrameAhead();
  EXPECT_FALSE(f.frameDrawn(16, 2)) << "the overlay's own redraw is not a frame drawn";
  // 30 frames in the next second: no change until a second after the last one shown.
  bool changed = false;
  for (int i = 1; i <= 30; ++i) changed = f.frameDrawn(33.0 * i, 6) || changed;
  EXPECT_FALSE(changed) << "the figures changed within a second";
  EXPECT_TRUE(f.frameDrawn(1000, 6));
  EXPECT_EQ(f.framesPerSecond(), 31) << "the frames of (0, 1000] ms";
  EXPECT_DOUBLE_EQ(f.frameMs(), 6);
  f.ownFrameAhead();
  EXPECT_FALSE(f.frameDrawn(1010, 9));
  // A still spell and one frame: shown at once, the second before it held one frame.
  EXPECT_TRUE(f.frameDrawn(60000, 3));
  EXPECT_EQ(f.framesPerSecond(), 1);
  EXPECT_DOUBLE_EQ(f.frameMs(), 3);
  // Figures that come out the same change nothing, and ask for no redraw.
  EXPECT_FALSE(f.frameDrawn(61001, 3));
}
