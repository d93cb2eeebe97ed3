/*
 * Runs the station's start as one coroutine that ends in one of two windows. start() launches the
 * services' init, builds the window preload while that is pending, then branches on the resulting
 * status to showMain() or showStartupError(). Both emit windowCreated(), and requestExit() answers
 * according to whether _main was ever made.
 */
#include "kelvane/app/shell/station_shell.h"

#include <QCoreApplication>
#include <QPointer>

#include "common/logger/logger.h"

StationShell::StationShell(ShellServices& services, StateContainer& container, StationShellOptions options,
                           QObject* parent)
    : QObject(parent), _services(services), _container(container), _options(std::move(options)) {}

StationShell::~StationShell() {
  // The windows go before the other members: _main was built with *_localeProvider.
  _errorScreen.reset();
  _main.reset();
}

Task<Status> StationShell::start() {
  // Turns null if the shell is destroyed during the await; after that only locals such as started
  // may be touched.
  QPointer<StationShell> self(this);
  auto starting = _services.init(_container);
  // Once the services wait for the database the first time: the window's QML needs
  // nothing of them.
  _preload = std::make_unique<WindowPreload>(WindowPreload::stationWindowFiles());
  Status started = co_await std::move(starting);
  if (!self) co_return started;
  if (!started.ok()) {
    logZeError(started.error());
    _preload.reset();
    _container.dispose();
    showStartupError(started.error());
  } else {
    showMain();
  }
  co_return started;
}

void StationShell::showMain() {
  _localeProvider = std::make_unique<LocaleProvider>(_container.appConfigNotifierProvider());
  // The dispose callback captures this pointer, not the shell, so it reads no member when called.
  ShellServices* services = &_services;
  MainApplicationInputs inputs{
      .developerMode = _container.developerModeProvider(),
      .showPerformanceOverlay = _container.showPerformanceOverlayProvider(),
      .languageCode = *_localeProvider,
      .reporter = _container.reporter(),
      .clock = _container.clock(),
      .dispose = [services]() -> Task<> { return services->dispose(); },
      .quit = _options.quit,
      .systemLanguages = _options.systemLanguages,
      .container = &_container,
      .maintenance = _services.maintenanceSources(),
      .controls = _options.controls ? _options.controls() : ControlsMappingSources{},
      .flight = _services.flightSources(),
      .tellWhenNoKeyboard = _options.tellWhenNoKeyboard,
      .preload = std::move(_preload),
  };
  _main = std::make_unique<MainApplication>(std::move(inputs));
  Status loaded = _main->load();
  emit windowCreated();
  if (!loaded.ok()) {
    // Without its window the station cannot be used or closed: it shuts down.
    logZeError(loaded.error());
    // True means nothing is left to wait for, so quit is called here; on false, this code does not
    // quit.
    if (_main->exitController().requestExit()) (_options.quit ? _options.quit : [] { QCoreApplication::quit(); })();
  }
}

void StationShell::showStartupError(const ErrorPtr& error) {
  _errorScreen = std::make_unique<StartupErrorScreen>(error);
  emit windowCreated();
}

bool StationShell::requestExit() {
  if (_main) return _main->exitController().requestExit();
  // Also the answer while start() is still waiting and when the error screen is up.
  return true;
}

QObject* StationShell::startupErrorWindow() const { return _errorScreen ? _errorScreen->window() : nullptr; }
