#pragma once
// The main application: the station window with its page navigator, its language, its
// snack bar of user reports and its answer to the exit request.
//
// Built once the services have started, over the state container's holders (or any
// holders of the same kinds, in tests). The QML reaches its C++ side through the typed
// singleton `Station` of the module Kelvane.Station (StationUi, station_ui.h): `shell`
// (AppShell), `navigator` (Navigator), `snackBar` (UserReportListener), `settings`
// (SettingsScreens: the state of the settings pages), `maintenance` (MaintenanceScreens:
// the state of the parameter, calibration, registration and flight-data log pages),
// `controls` (ControlsMappingScreen: the controls mapping page's state), `flight`
// (FlightScreen: the main flight screen's state). The exit sequence first releases the
// pages' state (the settings, maintenance, controls and flight screens' release()), then
// runs the given dispose.
//
// Errors that the QML engine reports are printed to the console in the engine's own form
// and logged at error level as unhandled errors of the user interface; the program goes
// on. Every change of the application's state is logged at info level.

#include <memory>

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/settings/controls_mapping/controls_mapping_screen.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "common/errors/result.h"
#include "kelvane/app/shell/exit_controller.h"
#include "kelvane/app/shell/localization.h"
#include "kelvane/app/maintenance/maintenance_screens.h"
#include "kelvane/app/shell/navigator.h"
#include "kelvane/app/settings/settings_screens.h"
#include "kelvane/providers/state_holder.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/app/shell/station_font.h"
#include "kelvane/app/shell/user_report_listener.h"
#include "kelvane/app/shell/window_fit.h"
#include "kelvane/app/shell/window_preload.h"

// What the window's QML reads of the shell.
class AppShell : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The station's shell comes with its window.")
  Q_PROPERTY(bool developerMode READ developerMode NOTIFY developerModeChanged)
  Q_PROPERTY(bool showPerformanceOverlay READ showPerformanceOverlay NOTIFY showPerformanceOverlayChanged)
  Q_PROPERTY(QString language READ language NOTIFY languageChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY languageChanged)
  Q_PROPERTY(bool shuttingDown READ shuttingDown NOTIFY shuttingDownChanged)
  Q_PROPERTY(bool onscreenKeyboardHosted READ onscreenKeyboardHosted CONSTANT)
  Q_PROPERTY(bool onscreenKeyboardEnabled READ onscreenKeyboardEnabled NOTIFY onscreenKeyboardEnabledChanged)
  Q_PROPERTY(QString onscreenKeyboardLocale READ onscreenKeyboardLocale NOTIFY languageChanged)
  Q_PROPERTY(bool onscreenKeyboardPanelMade READ onscreenKeyboardPanelMade NOTIFY onscreenKeyboardPanelMadeChanged)
  Q_PROPERTY(bool windowShown READ windowShown NOTIFY windowShownChanged)
  Q_PROPERTY(QFont font READ font CONSTANT)

 public:
  // onscreenKeyboard: the stored on-screen keyboard flag (none: off).
  AppShell(Holder<bool>& developerMode, Holder<bool>& showPerformanceOverlay, ShellLocalization& localization,
           ExitController& exitController, Holder<bool>* onscreenKeyboard = nullptr, QObject* parent = nullptr);

  bool developerMode() const { return _developerMode.value(); }
  bool showPerformanceOverlay() const { return _showPerformanceOverlay.value(); }
  QString language() const { return _localization.language(); }
  bool rightToLeft() const { return _localization.rightToLeft(); }
  bool shuttingDown() const { return _exitController.shuttingDown(); }
  // The process runs the on-screen keyboard's input method (chosen before the application
  // was made, see onscreen_keyboard.h): the window hosts the keyboard's panel.
  bool onscreenKeyboardHosted() const;
  // The pilot's switch: while off the panel never shows.
  bool onscreenKeyboardEnabled() const { return _onscreenKeyboard && _onscreenKeyboard->value(); }
  // The keyboard's layout follows the station's language.
  QString onscreenKeyboardLocale() const;
  // Whether the window has made the keyboard's panel. Making it costs a noticeable part
  // of a start, so it is made when first needed: the first time a text input has the
  // focus while the process hosts the keyboard and the switch is on. Once made it stays
  // (hidden while not wanted), so the second field costs nothing.
  bool onscreenKeyboardPanelMade() const { return _panelMade; }
  // Whether the window has swapped its first frame; from false to true once. What the
  // first screen shows no different without (the video's surface, whose making starts the
  // platform's media layer) is made after it, so that the first frame does not wait.
  bool windowShown() const { return _windowShown; }
  // The station's typeface (station_font.h), which the window's controls inherit.
  QFont font() const { return stationFont(); }
  // Watches the window for its first swapped frame.
  void watchFirstFrame(QQuickWindow& window);

  // The window has loaded the keyboard's panel, and with it Qt Virtual Keyboard's input
  // context, which did not exist when the field that asked for the panel took the focus:
  // the focused object is handed to the input method again, for the panel to rise for it.
  Q_INVOKABLE void onscreenKeyboardPanelLoaded();

  // The window's close request: true when it may close now.
  Q_INVOKABLE bool requestExit() { return _exitController.requestExit(); }

 signals:
  void developerModeChanged();
  void showPerformanceOverlayChanged();
  void languageChanged();
  void shuttingDownChanged();
  void onscreenKeyboardEnabledChanged();
  void onscreenKeyboardPanelMadeChanged();
  void windowShownChanged();

 private:
  void updateOnscreenKeyboardPanel();

  Holder<bool>& _developerMode;
  Holder<bool>& _showPerformanceOverlay;
  ShellLocalization& _localization;
  ExitController& _exitController;
  Holder<bool>* _onscreenKeyboard;
  bool _panelMade = false;
  bool _windowShown = false;
};

// Given by name (designated initialisers): the holders are references, the rest optional.
struct MainApplicationInputs {
  Holder<bool>& developerMode;
  Holder<bool>& showPerformanceOverlay;
  // The configured language code (empty: follow the system).
  Holder<QString>& languageCode;
  UserReporter& reporter;
  Clock& clock;
  ExitController::Dispose dispose;
  ExitController::Quit quit;  // empty: QCoreApplication::quit
  ShellLocalization::SystemLanguages systemLanguages;  // empty: the operating system's
  // The holders the settings pages work on (none: those pages show only their frame).
  StateContainer* container = nullptr;
  // The aircraft-side holders the maintenance pages read (empty: those pages show only
  // their frame).
  MaintenanceSources maintenance = {};
  // The gamepad events and the window's keys of the controls mapping page's waits (empty:
  // the page detects nothing and captures no key).
  ControlsMappingSources controls = {};
  // What the main flight screen reads of the running station (empty: the screen shows
  // its frame without the aircraft's state).
  FlightSources flight = {};
  // The origin of the base-map tile server (empty: the station's).
  QString tileServerOrigin = {};
  // Tell the pilot once when the on-screen keyboard switch is on but this process runs
  // no keyboard (the station's executable does; a window that never needs its keyboard
  // need not).
  bool tellWhenNoKeyboard = false;
  // The window's engine, made ahead with the window's QML compiling (none: made here).
  std::unique_ptr<WindowPreload> preload = {};
};

class StationUi;
class OnscreenKeyboardNotice;

class MainApplication : public QObject {
  Q_OBJECT

 public:
  static QUrl windowUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Kelvane/Shell/App.qml")); }
  // The station window's size where the screen has room for it (window_fit.h).
  static constexpr QSize kWindowSize{1280, 800};

  explicit MainApplication(MainApplicationInputs inputs, QObject* parent = nullptr);
  ~MainApplication() override;

  // Creates the window. None, or an InternalError with the engine's errors.
  Status load();

  QQmlApplicationEngine& engine() { return *_engine; }
  QQuickWindow* window() const;
  AppShell& shell() { return *_shell; }
  Navigator& navigator() { return *_navigator; }
  UserReportListener& snackBar() { return *_snackBar; }
  ExitController& exitController() { return *_exitController; }
  ShellLocalization& localization() { return *_localization; }
  SettingsScreens& settingsScreens() { return *_settingsScreens; }
  MaintenanceScreens& maintenanceScreens() { return *_maintenanceScreens; }
  ControlsMappingScreen& controlsScreen() { return *_controlsScreen; }
  FlightScreen& flightScreen() { return *_flightScreen; }

 private:
  std::unique_ptr<ShellLocalization> _localization;
  std::unique_ptr<ExitController> _exitController;
  std::unique_ptr<AppShell> _shell;
  std::unique_ptr<Navigator> _navigator;
  std::unique_ptr<UserReportListener> _snackBar;
  std::unique_ptr<OnscreenKeyboardNotice> _keyboardNotice;
  std::unique_ptr<SettingsScreens> _settingsScreens;
  std::unique_ptr<MaintenanceScreens> _maintenanceScreens;
  std::unique_ptr<ControlsMappingScreen> _controlsScreen;
  std::unique_ptr<FlightScreen> _flightScreen;
  std::unique_ptr<StationUi> _station;
  std::unique_ptr<QQmlApplicationEngine> _engine;
  std::unique_ptr<WindowPreload> _preload;
  std::unique_ptr<WindowScreenFit> _screenFit;
  std::vector<Subscription> _subscriptions;
};

// The station window's engine: the station's locale made the default first, then the
// engine with its error hook and the screens' modules.
std::unique_ptr<QQmlApplicationEngine> makeWindowEngine();
// The engine's error hook (see the header comment); also used by the start-up error
// screen's engine.
void installUiErrorHook(QQmlEngine& engine);
// The QML import path of the screen areas' modules.
void addScreenModules(QQmlEngine& engine);
