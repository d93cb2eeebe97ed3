#pragma once
// The shell's part of start-up and shut-down, between the entry point and the services.
//
// start() awaits the services' init with the state container; meanwhile the station
// window's engine is made and its QML compiled (WindowPreload). On success it builds the
// main application over the container's holders and shows the station window; on a
// failure it logs the error (logZeError), disposes the state container and shows the
// start-up error screen, which offers no action: the user closes the window and restarts
// the program. The exit request of the main application disposes the services (see
// ExitController); the state container's holders stay until the station is destroyed,
// after the window.
//
// The services and the container must outlive the shell.

#include <functional>
#include <memory>

#include <QObject>
#include <QQmlApplicationEngine>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/shell/main_application.h"
#include "kelvane/app/station/shell_services.h"
#include "kelvane/app/shell/startup_error.h"
#include "kelvane/providers/state_container.h"

struct StationShellOptions {
  ShellLocalization::SystemLanguages systemLanguages;  // empty: the operating system's
  ExitController::Quit quit;                           // empty: QCoreApplication::quit
  // Asked once the services have started: the gamepad events and the window's keys of
  // the controls mapping page (empty: none).
  std::function<ControlsMappingSources()> controls = {};
  // See MainApplicationInputs::tellWhenNoKeyboard.
  bool tellWhenNoKeyboard = false;
};

class StationShell : public QObject {
  Q_OBJECT

 public:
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
  QQmlApplicationEngine* startupErrorEngine() const { return _errorScreen ? &_errorScreen->engine() : nullptr; }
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
  // The window's engine, made while the services start; dropped unused when they fail.
  std::unique_ptr<WindowPreload> _preload;
  std::unique_ptr<MainApplication> _main;
  std::unique_ptr<StartupErrorScreen> _errorScreen;
};
