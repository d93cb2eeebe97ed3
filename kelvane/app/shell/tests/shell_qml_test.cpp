// The station window over real QML: every route opens its page (or the settings hub as
// gated), the main flight screen is rebuilt after the page over it closes, the snack bar
// shows only the latest report, the language follows the setting and the system, the
// start-up error screen shows its three texts, and the window's close runs the exit
// sequence. A QML warning anywhere fails the test.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/small_disk.h"
#include "testkit/station/loaded_window.h"
#include "common/logger/logger.h"
#include "kelvane/app/shell/main_application.h"
#include "testkit/station/qml_warning_trap.h"
#include "kelvane/app/station/station.h"
#include "kelvane/app/shell/station_shell.h"
#include "testkit/station/temp_settings.h"

namespace {

// The page's own top-bar title, when it has one.
QString titleOf(QObject* page) {
  // The main flight screen has no such title, so the null check makes its title an empty string,
  // which is what the "/" row of kPages expects.
  QObject* title = findByName(page, "topBarTitle");
  return title ? title->property("text").toString() : QString();
}

// Builds the window over a set of value holders, a reporter and a fake clock that the fixture
// owns. A test sets a holder, makes a report or moves the clock, then reads the QML objects by
// name to see what reached the screen.
class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<LoadedWindow>(MainApplicationInputs{
        .developerMode = developerMode,
        .showPerformanceOverlay = performanceOverlay,
        .languageCode = languageCode,
        .reporter = reporter,
        .clock = clock,
        .dispose = [this]() -> Task<> {
          // The count goes up in the plain outer lambda, when the disposal is asked for. The
          // coroutine is an inner lambda without captures: captures live in the closure, not in
          // the coroutine's frame, so the task must not depend on a closure that may be gone.
          ++disposals;
          return []() -> Task<> { co_return; }();
        },
        .quit = [this] { ++quits; },
        .systemLanguages = [this] { return systemLanguages; }});
    // A fatal failure in SetUp keeps the test body from running, so a test can use app without
    // checking it. The error is formatted only when the check fails.
    ASSERT_TRUE(window->loaded().ok()) << window->loaded().error()->format();
    app = &window->app();
    ASSERT_TRUE(settle());
  }
  // The window goes while the holders, the reporter and the clock it was built on are still alive.
  // From here on app points at nothing usable.
  void TearDown() override { window.reset(); }

  bool settle() { return window->settle(); }
  QQuickItem* top() const { return window->top(); }
  int depth() const { return window->depth(); }
  QObject* topPage() const { return window->topPage(); }
  // The fatal checks need helpers that return void, and a failure here leaves the helper alone:
  // the test body runs on, so a test checks depth() or topPage() itself where it relies on them.
  void push(const char* route) { ASSERT_NE(window->push(route), nullptr); }
  void pop() { ASSERT_TRUE(window->pop()); }

  // Declared before the reporter, which is built from it. Time stands still until a test advances
  // it.
  FakeClock clock;
  UserReporter reporter{clock};
  ValueHolder<bool> developerMode{false};
  ValueHolder<bool> performanceOverlay{false};
  // Empty means no language is set, so the system's list decides; with "en-US" below, the tests
  // start in English.
  ValueHolder<QString> languageCode{QString()};
  QStringList systemLanguages{"en-US"};
  int disposals = 0;
  int quits = 0;
  std::unique_ptr<LoadedWindow> window;
  // Points into window; valid between SetUp and TearDown.
  MainApplication* app = nullptr;
};

// A route, the switch it is opened under, and the object name and top-bar title of the page that
// must come up.
struct PageCase {
  const char* route;
  bool developerMode;
  const char* page;
  const char* title;
};

// The gated routes stand here twice: "/config" gives the settings hub with developer mode off and
// appConfigPage with it on. A name that is no route, such as "/unknown", gives the main flight
// screen and not the hub.
const PageCase kPages[] = {
    {"/settings", false, "settingsHubPage", "Settings"},
    {"/parameters", false, "parametersPage", "Parameters"},
    {"/controls", false, "controlsMappingPage", "Controls Mapping"},
    {"/flight-rules", false, "flightRulesPage", "Flight rules"},
    {"/calibration", false, "settingsHubPage", "Settings"},
    {"/config", false, "settingsHubPage", "Settings"},
    {"/registration", false, "settingsHubPage", "Settings"},
    {"/ulg", false, "settingsHubPage", "Settings"},
    {"/logs", false, "settingsHubPage", "Settings"},
    {"/calibration", true, "calibrationPage", "Calibrations"},
    {"/config", true, "appConfigPage", "App Config"},
    {"/registration", true, "registrationPage", "Registration"},
    {"/ulg", true, "transportLogPage", "Transport Log"},
    {"/logs", true, "logsPage", "Logs"},
    {"/settings", true, "settingsHubPage", "Settings"},
    {"/", true, "droneScreen", ""},
    {"/unknown", false, "droneScreen", ""},
};

}  // namespace

TEST_F(StationWindowTest, StartsOnTheMainFlightScreen) {
  EXPECT_EQ(depth(), 1);
  ASSERT_NE(topPage(), nullptr);
  EXPECT_EQ(topPage()->objectName(), "droneScreen");
  // QColor made from a QRgb value ignores the alpha byte, so this compares with the opaque grey
  // 14, 14, 14.
  EXPECT_EQ(app->window()->color(), QColor(0xFF0E0E0E));
  EXPECT_EQ(app->window()->title(), "");
}

// Runs the whole table in one window. Each row pushes one page over the main flight screen and
// pops it again, so the next row starts from depth 1.
TEST_F(StationWindowTest, EveryRouteOpensItsPageOrTheSettingsHubAsGated) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(std::string(c.route) + (c.developerMode ? " (developer mode)" : ""));
    // Set before the push, because the gate is decided when the route is opened and not
    // afterwards.
    developerMode.set(c.developerMode);
    push(c.route);
    // The "/" rows reach 2 as well: they put a second main flight screen over the first rather
    // than going back to it.
    ASSERT_EQ(depth(), 2);
    ASSERT_NE(topPage(), nullptr);
    EXPECT_EQ(topPage()->objectName(), c.page);
    EXPECT_EQ(titleOf(topPage()), c.title);
    pop();
    EXPECT_EQ(depth(), 1);
  }
}

TEST_F(StationWindowTest, ADeveloperModeChangeAppliesToLaterPushesOnly) {
  push("/config");
  // A QPointer turns null when its object is destroyed, so it can tell later whether the hub was
  // kept while covered.
  QPointer<QObject> hub = topPage();
  EXPECT_EQ(hub->objectName(), "settingsHubPage");
  developerMode.set(true);
  EXPECT_EQ(topPage(), hub.data());  // the page on the stack is not replaced
  push("/config");
  EXPECT_EQ(topPage()->objectName(), "appConfigPage");
  // The main flight screen, the hub opened while the mode was off, and the configuration page
  // opened after it came on.
  EXPECT_EQ(depth(), 3);
  // The hub is held while covered; the back arrow closes the top page.
  EXPECT_FALSE(hub.isNull());
  QObject* back = findByName(topPage(), "backButton");
  ASSERT_NE(back, nullptr);
  // Emits the button's signal directly, so the page's own handler runs without a mouse event or a
  // position to click at.
  QMetaObject::invokeMethod(back, "clicked");
  // The page leaves through a transition, so the stack must come to rest before its top page is
  // read.
  ASSERT_TRUE(settle());
  EXPECT_EQ(topPage(), hub.data());
}

TEST_F(StationWindowTest, TheMainFlightScreenIsDiscardedWhileCoveredAndBuiltAnew) {
  QPointer<QObject> first = topPage();
  ASSERT_FALSE(first.isNull());
  push("/settings");
  // The page's destruction may need turns of the event loop, so the test waits for the pointer to
  // clear instead of checking it at once.
  ASSERT_TRUE(spinUntil([&] { return first.isNull(); }));
  pop();
  // The first screen is already destroyed here, so what the pop brings up can't be the same
  // object.
  QPointer<QObject> second = topPage();
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second->objectName(), "droneScreen");

  // "/" opens another main flight screen on top; the one below goes.
  push("/");
  EXPECT_EQ(depth(), 2);
  EXPECT_EQ(topPage()->objectName(), "droneScreen");
  EXPECT_TRUE(spinUntil([&] { return second.isNull(); }));
}

// Switched off, nothing of the overlay is made (the window's first frame has none of it);
// the first switch on makes it, and it follows the switch from then on.
TEST_F(StationWindowTest, ThePerformanceOverlayFollowsItsSwitch) {
  EXPECT_EQ(findByName(app->window(), "performanceOverlay"), nullptr);
  performanceOverlay.set(true);
  // This one pointer is used for the rest of the test: switching off hides the overlay but must
  // not destroy it, or the later reads would touch a dead object.
  QObject* overlay = findByName(app->window(), "performanceOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->property("visible").toBool());
  performanceOverlay.set(false);
  EXPECT_FALSE(overlay->property("visible").toBool());
  performanceOverlay.set(true);
  EXPECT_TRUE(overlay->property("visible").toBool());
}

TEST_F(StationWindowTest, TwoReportsInARowLeaveOnlyTheSecondSnackBar) {
  QObject* bar = findByName(app->window(), "snackBar");
  QObject* text = findByName(app->window(), "snackBarText");
  QObject* box = findByName(app->window(), "snackBarBox");
  ASSERT_TRUE(bar && text && box);
  EXPECT_FALSE(bar->property("visible").toBool());

  // Both reports are made before the clock moves. Delivery waits for a timer of zero delay, which
  // the fake clock runs on advance(0), so the bar goes straight to the second one.
  reporter.reportUserErrorStr("Failed to arm drone");
  reporter.reportUserStr("Network is up: 10.0.0.2");
  clock.advance(Millis(0));
  EXPECT_TRUE(bar->property("visible").toBool());
  EXPECT_EQ(text->property("text").toString(), "Network is up: 10.0.0.2");
  EXPECT_EQ(box->property("color").value<QColor>(), QColor(0xFF00AA00));
  // One box in the whole window: a new report changes the bar that is there and does not stack
  // another on it.
  EXPECT_EQ(app->window()->findChildren<QQuickItem*>("snackBarBox").size(), 1);

  reporter.reportUserErrorStr("No drone registered");
  clock.advance(Millis(0));
  EXPECT_EQ(box->property("color").value<QColor>(), QColor(0xFFE84040));
  // The bar was shown at the clock's present time, so advancing by exactly the display time is
  // enough to hide it.
  clock.advance(UserReportListener::kDisplayTime);
  EXPECT_FALSE(bar->property("visible").toBool());
}

// A log file that cannot be written: the pilot learns it from the report bar, once
// however many lines go elsewhere.
TEST_F(StationWindowTest, ALogFileThatCannotBeWrittenIsShownOnce) {
  QObject* text = findByName(app->window(), "snackBarText");
  ASSERT_NE(text, nullptr);
  QTemporaryDir dir;
  // The logger is shut down first so that initLogger below starts afresh on the bad path.
  shutdownLogger();
  // Keeps what the logger prints without its file out of the test's output. GoogleTest allows one
  // capture of a stream at a time, so each must be ended by its Get call below before another test
  // starts one.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // The folder does not exist, so the file can't be opened.
  initLogger(dir.filePath("no-such-folder/app.log").toStdString());
  for (int i = 0; i < 20; ++i) logError("a failure " + std::to_string(i));
  clock.advance(Millis(0));
  const QString shown = text->property("text").toString();
  EXPECT_TRUE(shown.startsWith("Failed to write the log file")) << shown.toStdString();
  reporter.reportUserStr("Network is up: 10.0.0.2");
  // Twenty more failed lines after another report: had the problem been reported again, its text
  // would have replaced the network message checked below.
  for (int i = 0; i < 20; ++i) logError("a failure " + std::to_string(i));
  clock.advance(Millis(0));
  EXPECT_EQ(text->property("text").toString(), "Network is up: 10.0.0.2");
  shutdownLogger();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

// A log file on a full disk (a real tmpfs, filled): the report bar says why, its
// headline and joiner in the pilot's language and the logger's reason as it wrote it.
// The log, once the disk has room again, has the report in English whatever the pilot's
// language.
TEST_F(StationWindowTest, ALogFileOnAFullDiskSaysTheDiskIsFullInEachLanguage) {
  QObject* text = findByName(app->window(), "snackBarText");
  ASSERT_NE(text, nullptr);
  // The reason stays "the disk is full" in each row; the headline and the word before the reason
  // are what change with the language.
  const struct {
    const char* language;
    QString shown;
  } cases[] = {
      {"en", "Failed to write the log file. Reason: the disk is full"},
      {"es", "No se pudo escribir el archivo de registro. Motivo: the disk is full"},
      {"ar", QString::fromUtf8("تعذرت كتابة ملف السجل. السبب: the disk is full")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // A new disk for each language, so a file or a full state left by one case can't decide the
    // next.
    SmallDisk disk;
    // Where such a disk can't be set up the test is skipped with the reason, not failed.
    if (!disk.ready()) GTEST_SKIP() << disk.why();
    languageCode.set(c.language);
    shutdownLogger();
    testing::internal::CaptureStderr();
    initLogger(disk.filePath("app.log"));
    // Written while there is room, so the problem that follows comes from the full disk and not
    // from opening the file.
    logInfo("before");
    ASSERT_TRUE(disk.fill());
    // A short line might still fit in the last page the file already holds. With pages of 4096
    // bytes, a line of more than 8192 can't.
    logError("a line the disk cannot take " + std::string(8192, '.'));
    clock.advance(Millis(0));
    EXPECT_EQ(text->property("text").toString().toStdString(), c.shown.toStdString());
    disk.makeRoom();
    // One more line and the shutdown give the logger its chance to write once there is room; the
    // file is read only after that.
    logInfo("after");
    shutdownLogger();
    testing::internal::GetCapturedStderr();
    QFile log(QString::fromStdString(disk.filePath("app.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string logged = log.readAll().toStdString();
    // The English text is looked for in the Spanish and Arabic cases too: the screen's language
    // must not reach the log.
    EXPECT_NE(logged.find("[SEVERE] [app] Failed to write the log file. Reason: the disk is full\n"), std::string::npos) << logged;
  }
  // The last case leaves Arabic and its right-to-left layout, which is set for the whole
  // application; the empty setting goes back to the system's English.
  languageCode.set("");
}

// The log file's problem met on another thread (a video decoder's warning on a full
// disk): the report is made on the event loop, whose reporter and timers the station's
// own clock serves, and reaches the screen.
TEST(StationWindowLogProblem, AProblemMetOnAnotherThreadReachesTheScreenFromTheEventLoop) {
  // The system clock and not a fake one: nobody advances the time here, so the delivery has to
  // come from timers the event loop really runs.
  UserReporter reporter{Clock::system()};
  ValueHolder<bool> off{false};
  ValueHolder<QString> languageCode{QString()};
  LoadedWindow window(MainApplicationInputs{.developerMode = off,
                                            .showPerformanceOverlay = off,
                                            .languageCode = languageCode,
                                            .reporter = reporter,
                                            .clock = Clock::system(),
                                            .dispose = {},
                                            .quit = [] {},
                                            .systemLanguages = [] { return QStringList{"en-US"}; }});
  ASSERT_TRUE(window.loaded().ok()) << window.loaded().error()->format();
  QObject* text = findByName(window.window(), "snackBarText");
  ASSERT_NE(text, nullptr);
  // Declared before the subscription whose handler fills it, so it is destroyed after that
  // subscription.
  std::vector<std::thread::id> deliveredOn;
  const Subscription listening = reporter.listen([&](const UserErrorReport&) {
    deliveredOn.push_back(std::this_thread::get_id());
  });
  SmallDisk disk;
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  shutdownLogger();
  testing::internal::CaptureStderr();
  initLogger(disk.filePath("app.log"));
  logInfo("before");
  ASSERT_TRUE(disk.fill());
  std::thread decoder([] { logError("Video decoder: a frame was dropped " + std::string(8192, '.')); });
  // The logging call has returned and its thread has ended before the wait begins, so the report
  // can't depend on that thread any more.
  decoder.join();
  EXPECT_TRUE(spinUntil([&] { return text->property("text").toString().startsWith("Failed to write the log file"); },
                        3000))
      << text->property("text").toString().toStdString();
  // Comparing the whole list checks two things at once: there was exactly one delivery, and it
  // came on this thread, which runs the event loop.
  EXPECT_EQ(deliveredOn, std::vector<std::thread::id>{std::this_thread::get_id()});
  shutdownLogger();
  testing::internal::GetCapturedStderr();
}

TEST_F(StationWindowTest, TheLanguageFollowsTheSettingAndArabicIsRightToLeft) {
  push("/settings");
  QObject* hub = topPage();
  EXPECT_EQ(titleOf(hub), "Settings");

  // The hub stays open through the changes below. Its title is read from the same object right
  // after each set, so an open page must translate itself in place.
  languageCode.set("es");
  EXPECT_EQ(titleOf(hub), "Ajustes");
  EXPECT_FALSE(app->shell().rightToLeft());

  languageCode.set("ar");
  EXPECT_EQ(titleOf(hub), QString::fromUtf8("الإعدادات"));
  EXPECT_TRUE(app->shell().rightToLeft());
  auto* back = qobject_cast<QQuickItem*>(findByName(hub, "backButton"));
  ASSERT_NE(back, nullptr);
  // The mirrored position comes from a later layout pass, so it is waited for, unlike the title.
  ASSERT_TRUE(spinUntil([&] { return back->x() > app->window()->width() / 2; }, 2000))
      << "the back arrow sits at the right end in Arabic";

  // The version label is the same in every language.
  EXPECT_EQ(findByName(hub, "versionLabel")->property("text").toString(), "v0.0.2-g4dad2a47");

  languageCode.set("");  // the system's language (English here)
  EXPECT_EQ(titleOf(hub), "Settings");
  EXPECT_LT(back->x(), app->window()->width() / 2);
}

// The system's list is German, then Spanish. German is not offered, so the first entry is passed
// over and "/flight-rules" opens with its Spanish title.
TEST(StationWindowSystemLanguage, AnEmptySettingFollowsTheSystemsFirstSupportedLanguage) {
  FakeClock clock;
  UserReporter reporter(clock);
  ValueHolder<bool> off(false);
  ValueHolder<QString> code{QString()};
  LoadedWindow window(MainApplicationInputs{.developerMode = off,
                                            .showPerformanceOverlay = off,
                                            .languageCode = code,
                                            .reporter = reporter,
                                            .clock = clock,
                                            .dispose = {},
                                            .quit = [] {},
                                            .systemLanguages = [] { return QStringList{"de-DE", "es-ES"}; }});
  ASSERT_TRUE(window.loaded().ok());
  EXPECT_EQ(titleOf(window.push("/flight-rules")), QString::fromUtf8("Reglas de vuelo"));
}

// ---- start-up through the shell ------------------------------------------------------

namespace {

// Stands in for the station's services: init installs the test's settings and then succeeds or
// fails as initError says, and the counters show how often the shell called in.
class FakeServices : public ShellServices {
 public:
  explicit FakeServices(TempSettings* settings) : _settings(settings) {}
  Task<Status> init(StateContainer& container) override {
    ++inits;
    // Done before the error is returned, so even a failed start leaves settings in the container
    // for the shell to clear. A null pointer installs none.
    if (_settings) container.installSettings(_settings->seed);
    ErrorPtr failure = initError;
    co_return failure ? Status(failure) : Status();
  }
  Task<> dispose() override {
    ++disposals;
    co_return;
  }

  // Null lets the start succeed. It is read when init runs, so a test sets it before calling
  // start().
  ErrorPtr initError;
  int inits = 0;
  int disposals = 0;

 private:
  // Not owned; it must outlive this object, as the fixture's declaration order ensures.
  TempSettings* _settings;
};

}  // namespace

// Holds what a StationShell is built on. The shell itself is made in the test body, so it is
// destroyed before these members.
class StationShellTest : public ::testing::Test {
 protected:
  // Called once the shell has started, since the engine to watch exists only then.
  void watch(QQmlEngine& engine) { trap.watch(engine); }

  // Declared first: it outlives the shell made in the test body.
  QmlWarningTrap trap;
  FakeClock clock;
  TempSettings settings{clock};
  StateContainer container{clock};
  FakeServices services{&settings};
  int quits = 0;
};

TEST_F(StationShellTest, AFailedStartShowsTheStartupErrorScreenWithItsThreeTexts) {
  services.initError = makeUserError("Failed to initialize video controller", makeInternalError("decoder missing"));
  StationShell shell(services, container, StationShellOptions{{}, [this] { ++quits; }});
  SpunTask<Status> started = spinTask(shell.start());
  // Fatal, because the value is read next and is there only when the task has finished.
  ASSERT_TRUE(started.finished);
  ASSERT_FALSE(started.value->ok());
  EXPECT_EQ(shell.mainApplication(), nullptr);
  // The fake services installed settings before failing, so their absence now shows that the shell
  // cleared the container.
  EXPECT_FALSE(container.hasSettings()) << "the state container is disposed";

  QObject* window = shell.startupErrorWindow();
  ASSERT_NE(window, nullptr);
  watch(*shell.startupErrorEngine());
  EXPECT_EQ(findByName(window, "startupErrorTitle")->property("text").toString(), "Application failed to start");
  EXPECT_EQ(findByName(window, "startupErrorMessage")->property("text").toString(),
            "Failed to initialize video controller");
  // The box has the whole error chain, including the internal "decoder missing" that the message
  // above leaves out.
  EXPECT_EQ(findByName(window, "startupErrorDetails")->property("text").toString().toStdString(),
            services.initError->format());
  // There is no exit sequence to run: the window may close at once.
  EXPECT_TRUE(shell.requestExit());
  // Neither the failed start nor the close request after it disposes of the services.
  EXPECT_EQ(services.disposals, 0);
}

TEST_F(StationShellTest, AStartedShellFollowsTheStoredLanguageAndShutsDownOnClose) {
  StationShell shell(services, container, StationShellOptions{[] { return QStringList{"en"}; }, [this] { ++quits; }});
  SpunTask<Status> started = spinTask(shell.start());
  ASSERT_TRUE(started.finished && started.value->ok());
  MainApplication* app = shell.mainApplication();
  ASSERT_NE(app, nullptr);
  watch(app->engine());
  QQuickWindow* window = app->window();
  ASSERT_NE(window, nullptr);

  app->navigator().push("/settings");
  QObject* stack = findByName(window, "pageStack");
  // The stack is busy while a page moves in; the current page is read once it has come to rest.
  ASSERT_TRUE(spinUntil([&] { return !stack->property("busy").toBool(); }));
  QObject* hub = stack->property("currentItem").value<QObject*>();
  EXPECT_EQ(titleOf(hub), "Settings");

  int languageChanges = 0;
  QObject::connect(&app->localization(), &ShellLocalization::languageChanged, [&] { ++languageChanges; });
  // Goes through the stored configuration and not a holder, so it covers the path from a saved
  // setting to the text on an open page.
  SpunTask<Status> saved = spinTask(container.appConfigNotifierProvider().notifier().updateLanguageCode("es"));
  ASSERT_TRUE(saved.finished && saved.value->ok());
  EXPECT_EQ(titleOf(hub), "Ajustes");
  // Another field of the configuration leaves the language alone.
  saved = spinTask(container.appConfigNotifierProvider().notifier().disableDeveloperMode());
  ASSERT_TRUE(saved.finished && saved.value->ok());
  // Two saves but one change: the first set "es", and the second touched developer mode alone.
  EXPECT_EQ(languageChanges, 1);

  // The window's close is refused until the services are disposed, then the app quits.
  window->close();
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(spinUntil([&] { return quits == 1; }));
  EXPECT_EQ(services.disposals, 1);
  // The sequence has already run, so a further close must not dispose of the services a second
  // time.
  window->close();
  EXPECT_EQ(services.disposals, 1);
}

// The real station, failing one of its start-up steps.
TEST(StationShellWithServiceManager, AFailingStartUpStepShowsItsOwnMessage) {
  QmlWarningTrap trap;
  QTemporaryDir folder;
  StationOptions options;
  options.services.appSupportFolder = folder.path();
  // A null channel: the start runs without a gamepad.
  options.services.gamepadChannelFactory = [] { return std::unique_ptr<GamepadChannel>(); };
  // Asked with a step; an error returned makes that step fail, and null lets it go on. Here the
  // video controller's step alone fails.
  options.services.failStep = [](StartupStep step) -> ErrorPtr {
    return step == StartupStep::videoController ? makeInternalError("no decoder") : nullptr;
  };
  Station station(options);
  StationShell shell(station, station.container(), StationShellOptions{{}, [] {}});
  SpunTask<Status> started = spinTask(shell.start(), 20000);
  ASSERT_TRUE(started.finished);
  ASSERT_FALSE(started.value->ok());
  QObject* window = shell.startupErrorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(findByName(window, "startupErrorMessage")->property("text").toString(),
            "Failed to initialize video controller");
  // The internal "no decoder" belongs in the details; the message above must equal the headline
  // exactly, with nothing of the cause in it.
  const QString details = findByName(window, "startupErrorDetails")->property("text").toString();
  EXPECT_TRUE(details.startsWith("Failed to initialize video controller")) << details.toStdString();
  EXPECT_TRUE(details.contains("no decoder")) << details.toStdString();
  station.keyboardFocusLost();  // nothing to reset after a failed start
  trap.watch(*shell.startupErrorEngine());
  (void)spinTask(station.stop(), 20000);
}
