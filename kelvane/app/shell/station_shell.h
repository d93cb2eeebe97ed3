#pragma once
// The shell's part of start-up and shut-down, between the entry point and the services.
//
// start() awaits the services' init with the state container. On success it builds the
// main application over the container's holders and shows the station window; on a
// failure it logs the error (logZeError), disposes the state container and shows the
// start-up error screen, which offers no action: the user closes the window and restarts
// the program. The exit request of the main application disposes the services (see
// ExitController); the state container itself is not disposed on exit.
//
// The services and the container must outlive the shell.

#include <memory>

#include <QObject>
#include <QQmlApplicationEngine>

#include "async/completer.h"
#include "errors/result.h"
#include "localization.h"
#include "main_application.h"
#include "startup_error.h"
#include "state_container.h"

class ServiceManager;
class AircraftState;
class ActiveMaintenanceAircraftProvider;
class PairingState;

// What the shell needs of the services.
class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Once. None, or the UserError that ends start-up.
  virtual Task<Status> init(StateContainer& container) = 0;
  // Once, at exit.
  virtual Task<> dispose() = 0;
  // The window lost the focus: keys held until now count as released.
  virtual void keyboardFocusLost() {}
  // After a successful init: the aircraft-side holders of the maintenance pages, alive
  // until dispose() (empty: those pages show only their frame).
  virtual MaintenanceSources maintenanceSources() { return {}; }
};

// The services of the station: the one ServiceManager, and the aircraft and pairing
// state made over it once its init has succeeded. That state is released (newest first)
// when dispose() starts, before the service manager's own disposal, or at the latest
// with this object.
class ServiceManagerShellServices : public ShellServices {
 public:
  explicit ServiceManagerShellServices(ServiceManager& manager);
  ~ServiceManagerShellServices() override;
  Task<Status> init(StateContainer& container) override;
  Task<> dispose() override;
  void keyboardFocusLost() override;
  MaintenanceSources maintenanceSources() override;

 private:
  void makeState(StateContainer& container);
  void releaseState();

  ServiceManager& _manager;
  bool _initialized = false;
  std::unique_ptr<AircraftState> _aircraft;
  std::unique_ptr<ActiveMaintenanceAircraftProvider> _maintenanceAircraft;
  std::unique_ptr<PairingState> _pairing;
};

struct StationShellOptions {
  ShellLocalization::SystemLanguages systemLanguages;  // empty: the operating system's
  ExitController::Quit quit;                           // empty: QCoreApplication::quit
};

class StationShell : public QObject {
  Q_OBJECT

 public:
  static QUrl startupErrorUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Kelvane/Shell/StartupErrorApp.qml")); }

  StationShell(ShellServices& services, StateContainer& container, StationShellOptions options = {},
               QObject* parent = nullptr);
  ~StationShell() override;

  // Once. The services' start-up result (see the header comment).
  Task<Status> start();

  // The exit request from outside the window (a signal of the operating system): true
  // when the application may end now. Without a main application it may.
  bool requestExit();

  // After start(): one of the two.
  MainApplication* mainApplication() const { return _main.get(); }
  QQmlApplicationEngine* startupErrorEngine() const { return _errorEngine.get(); }
  QObject* startupErrorWindow() const;

 signals:
  // The station window (or the start-up error screen) has been created.
  void windowCreated();

 private:
  void showMain();
  void showStartupError(const ErrorPtr& error);

  ShellServices& _services;
  StateContainer& _container;
  StationShellOptions _options;
  std::unique_ptr<LocaleProvider> _localeProvider;
  std::unique_ptr<MainApplication> _main;
  std::unique_ptr<StartupErrorModel> _startupError;
  std::unique_ptr<QQmlApplicationEngine> _errorEngine;
};
