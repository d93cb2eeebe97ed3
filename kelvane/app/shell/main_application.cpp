#include "kelvane/app/shell/main_application.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QQuickWindow>
#include <QThread>
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include "common/logger/logger.h"
#include "kelvane/app/shell/onscreen_keyboard.h"
#include "kelvane/app/shell/station_ui.h"

AppShell::AppShell(Holder<bool>& developerMode, Holder<bool>& showPerformanceOverlay, ShellLocalization& localization,
                   ExitController& exitController, Holder<bool>* onscreenKeyboard, QObject* parent)
    : QObject(parent),
      _developerMode(developerMode),
      _showPerformanceOverlay(showPerformanceOverlay),
      _localization(localization),
      _exitController(exitController),
      _onscreenKeyboard(onscreenKeyboard) {
  connect(&_developerMode, &StateHolder::changed, this, &AppShell::developerModeChanged);
  connect(&_showPerformanceOverlay, &StateHolder::changed, this, &AppShell::showPerformanceOverlayChanged);
  connect(&_localization, &ShellLocalization::languageChanged, this, &AppShell::languageChanged);
  connect(&_exitController, &ExitController::stateChanged, this, &AppShell::shuttingDownChanged);
  if (_onscreenKeyboard) {
    connect(_onscreenKeyboard, &StateHolder::changed, this, &AppShell::onscreenKeyboardEnabledChanged);
    connect(_onscreenKeyboard, &StateHolder::changed, this, &AppShell::updateOnscreenKeyboardPanel);
  }
  if (onscreenKeyboardHosted())
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &AppShell::updateOnscreenKeyboardPanel);
}

namespace {

// The object takes text through the input method, as Qt itself asks before it shows one.
bool acceptsTextInput(QObject* object) {
  if (!object) return false;
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(object, &query);
  return query.value(Qt::ImEnabled).toBool();
}

}  // namespace

void AppShell::updateOnscreenKeyboardPanel() {
  if (_panelMade || !onscreenKeyboardHosted() || !onscreenKeyboardEnabled()) return;
  if (!acceptsTextInput(QGuiApplication::focusObject())) return;
  _panelMade = true;
  emit onscreenKeyboardPanelMadeChanged();
}

void AppShell::onscreenKeyboardPanelLoaded() {
  QPlatformInputContext* inputMethod = QGuiApplicationPrivate::platformIntegration()->inputContext();
  if (inputMethod) inputMethod->setFocusObject(QGuiApplication::focusObject());
}

void AppShell::watchFirstFrame(QQuickWindow& window) {
  if (_windowShown) return;
  // frameSwapped may come from the render thread: the change is made on this object's
  // thread, once, however many frames were queued meanwhile.
  // What is made at the change waits one more turn of the event loop, so that whatever else
  // was told of that frame (the start-up's "window shown" line, the codec libraries'
  // loading) has heard of it first, not only after the video's surface has started the
  // platform's media layer.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(&window, &QQuickWindow::frameSwapped, this, [this, connection] {
    disconnect(*connection);
    QMetaObject::invokeMethod(this, [this] {
      if (std::exchange(_windowShown, true)) return;
      emit windowShownChanged();
    }, Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

bool AppShell::onscreenKeyboardHosted() const { return onscreenKeyboardInputMethodChosen(); }
QString AppShell::onscreenKeyboardLocale() const { return ::onscreenKeyboardLocale(language()); }

void installUiErrorHook(QQmlEngine& engine) {
  engine.setOutputWarningsToStandardError(false);
  QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors) {
      const std::string text = error.toString().toStdString();
      std::fprintf(stderr, "%s\n", text.c_str());
      logError("Unhandled error in the user interface", text);
    }
  });
}

void addScreenModules(QQmlEngine& engine) {
  registerStationTypes();
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

std::unique_ptr<QQmlApplicationEngine> makeWindowEngine() {
  // Before the engine, whose making installs Qt's own translation of the default locale.
  useStationLocale();
  auto engine = std::make_unique<QQmlApplicationEngine>();
  installUiErrorHook(*engine);
  addScreenModules(*engine);
  return engine;
}

MainApplication::MainApplication(MainApplicationInputs inputs, QObject* parent) : QObject(parent) {
  _localization = std::make_unique<ShellLocalization>(inputs.languageCode, std::move(inputs.systemLanguages));
  _maintenanceScreens = std::make_unique<MaintenanceScreens>(inputs.container, inputs.maintenance);
  _controlsScreen =
      std::make_unique<ControlsMappingScreen>(inputs.container, inputs.controls.gamepad, inputs.controls.keyboard);
  _flightScreen = std::make_unique<FlightScreen>(FlightScreen::Inputs{
      inputs.container, inputs.flight, inputs.clock, inputs.reporter, inputs.tileServerOrigin});
  _settingsScreens = std::make_unique<SettingsScreens>(inputs.container);
  // The pages' state goes before the services and holders it reads, which the services'
  // disposal releases.
  SettingsScreens* settings = _settingsScreens.get();
  MaintenanceScreens* maintenance = _maintenanceScreens.get();
  ControlsMappingScreen* controls = _controlsScreen.get();
  FlightScreen* flight = _flightScreen.get();
  ExitController::Dispose releaseThenDispose = [settings, maintenance, controls, flight,
                                                services = std::move(inputs.dispose)]() -> Task<> {
    settings->release();
    maintenance->release();
    controls->release();
    flight->release();
    if (services) return services();
    return []() -> Task<> { co_return; }();
  };
  _exitController =
      std::make_unique<ExitController>(std::move(releaseThenDispose), inputs.clock, std::move(inputs.quit));
  Holder<bool>* onscreenKeyboard = inputs.container && inputs.container->hasSettings()
                                        ? &inputs.container->enableOnscreenKeyboardProvider()
                                        : nullptr;
  _shell = std::make_unique<AppShell>(inputs.developerMode, inputs.showPerformanceOverlay, *_localization,
                                      *_exitController, onscreenKeyboard);
  _navigator = std::make_unique<Navigator>(inputs.developerMode);
  _snackBar = std::make_unique<UserReportListener>(inputs.reporter, inputs.clock);
  if (inputs.tellWhenNoKeyboard && onscreenKeyboard)
    _keyboardNotice = std::make_unique<OnscreenKeyboardNotice>(onscreenKeyboardInputMethodChosen(), *onscreenKeyboard,
                                                               inputs.reporter);
  // A log file that is not being written (a full disk, a folder that cannot be written)
  // is shown in the report bar, once per run of the logger: the log is where every
  // other failure is said, so the pilot must know when it is not there. The reason the
  // logger knows ("the disk is full") follows the headline as a service's reason does.
  // The logger calls this on the thread that logged (a video decoder's, Qt's own); the
  // reporter, its queue and its timers belong to the event loop, so a problem met on
  // another thread is posted there. Posted to this object: one still queued when it is
  // destroyed goes with it (the destructor removes the listener first).
  UserReporter* reporter = &inputs.reporter;
  auto report = [reporter](const LogFileProblem& problem) {
    ErrorPtr cause = makeInternalError(problem.text);
    if (!problem.reason.empty()) cause = makeUserError(problem.reason, std::move(cause));
    reporter->reportUserError(
        ReportText{"MainApplication", QT_TRANSLATE_NOOP("MainApplication", "Failed to write the log file")},
        std::move(cause));
  };
  setLogFileProblemListener([this, report](const LogFileProblem& problem) {
    if (QThread::currentThread() == thread()) {
      report(problem);
      return;
    }
    QMetaObject::invokeMethod(this, [report, problem] { report(problem); }, Qt::QueuedConnection);
  });
  installStationFont();
  _preload = std::move(inputs.preload);
  _engine = _preload ? _preload->takeEngine() : makeWindowEngine();
  _localization->setEngine(_engine.get());
  _station = std::make_unique<StationUi>(StationUi::Areas{_shell.get(), _navigator.get(), _snackBar.get(),
                                                          _settingsScreens.get(), _maintenanceScreens.get(),
                                                          _controlsScreen.get(), _flightScreen.get()});
  _station->attachTo(*_engine);
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [](Qt::ApplicationState state) { logInfo(lifecycleLogText(state)); });
  }
}

MainApplication::~MainApplication() {
  setLogFileProblemListener({});
  // The window goes before the objects its bindings read.
  _engine.reset();
  _station.reset();
  _settingsScreens->release();
  _maintenanceScreens->release();
  _controlsScreen->release();
  _flightScreen->release();
}

Status MainApplication::load() {
  QStringList problems;
  auto collect = connect(_engine.get(), &QQmlApplicationEngine::warnings, this, [&](const QList<QQmlError>& errors) {
    for (const QQmlError& error : errors) problems << error.toString();
  });
  // Opened at the size that fits its screen (window_fit.h), and fitted again whenever
  // that screen changes.
  _engine->setInitialProperties(openingWindowProperties(kWindowSize));
  _engine->load(windowUrl());
  disconnect(collect);
  // What was compiled ahead is the type cache's now, as a load of its own leaves it.
  _preload.reset();
  if (_engine->rootObjects().isEmpty()) {
    return makeInternalError("Failed to load the station window: " + problems.join(QStringLiteral("; ")).toStdString());
  }
  if (QQuickWindow* shown = window()) {
    _shell->watchFirstFrame(*shown);
    _screenFit = std::make_unique<WindowScreenFit>(*shown, kWindowSize);
  }
  return {};
}

QQuickWindow* MainApplication::window() const {
  const auto roots = _engine->rootObjects();
  return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
}
