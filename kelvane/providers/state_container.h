#pragma once
// StateContainer: the one owner of the application's state holders.
//
// Made once by the entry point before ServiceManager::init, handed by reference to the
// service manager and to the screens, and destroyed (or dispose()d) after the service
// manager has been disposed. Nothing reaches it through a global.
//
// Life of the holders:
//   - reporter() and the interface switches: from construction to destruction (destroyed last, as everything that
//     reports holds a UserReporter&). Pass it to services by constructor.
//   - the settings holders (appConfigNotifierProvider() ...): installed once by the
//     service manager, after it loaded or seeded the three records, with the storage
//     services they save through (installSettings). Reading them before that is a
//     programming error (std::logic_error).
//   - networkInterfacesProvider(): made on first read; polls from then on.
//   - ulgLogServiceProvider(): made on first read (the service manager's last start-up
//     step); needs the settings and the active-aircraft holder (bindActiveAircraft).
//   - dispose(): releases the holders in the reverse order of their making (the flight-
//     data log provider stops its service first); the reporter stays. Idempotent.
//
// The service manager, in init:
//   1. loads the records, then container.installSettings({config, mapping, rules,
//      &appConfigDb, &controlsMappingDb, &flightRulesDb});
//   2. listens to appConfigNotifierProvider(), flightRulesNotifierProvider(),
//      controlsMappingNotifierProvider() and networkInterfacesProvider() with
//      listen((previous, next)), keeping the Subscriptions, and reports through
//      container.reporter();
//   3. container.bindActiveAircraft(streamsHolder), then reads ulgLogServiceProvider().
// Screens: read or bind to the holders' values and changed() signals, call the
// notifiers' operations (holder.notifier().updateConfig(...)), listen to reporter().

#include <memory>
#include <vector>

#include <QObject>

#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/providers/flag_notifiers.h"
#include "kelvane/providers/log_providers.h"
#include "kelvane/providers/network_interfaces_provider.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"
#include "common/time/monotonic_clock.h"

// The records loaded at start-up and the services the notifiers save through (owned by
// the service manager; they must outlive the container's settings holders).
struct SettingsSeed {
  AppConfig config;
  ControlsMapping controlsMapping;
  FlightRules flightRules;
  AppConfigDbService* appConfigDbService = nullptr;
  ControlsMappingDbService* controlsMappingDbService = nullptr;
  FlightRulesDbService* flightRulesDbService = nullptr;
};

struct StateContainerOptions {
  // Empty: the system's interface listing.
  NetworkAddressLister networkAddressLister;
  // Empty: the real flight-data log service.
  UlgLogServiceFactory ulgLogServiceFactory;
};

class StateContainer : public QObject {
  Q_OBJECT

 public:
  explicit StateContainer(Clock& clock, StateContainerOptions options = {},
                          QObject* parent = nullptr);
  ~StateContainer() override;

  Clock& clock() { return _clock; }
  UserReporter& reporter() { return _reporter; }
  // Made on first read, by the main application's report listener.
  UserErrorEventsProvider& userErrorEventsProvider();

  // Once, with all three services given; a second call or a missing service throws
  // std::logic_error.
  void installSettings(SettingsSeed seed);
  bool hasSettings() const { return bool(_appConfig); }

  AppConfigNotifierProvider& appConfigNotifierProvider();
  ControlsMappingNotifierProvider& controlsMappingNotifierProvider();
  FlightRulesNotifierProvider& flightRulesNotifierProvider();
  BoolSelection& developerModeProvider();
  BoolSelection& enableOnscreenKeyboardProvider();
  FlightRulesValue& flightRulesProvider();
  BoolSelection& flightRulesEnableGeofenceProvider();
  RealSelection& flightRulesWarningDistanceMetersProvider();

  NetworkInterfacesProvider& networkInterfacesProvider();

  // The interface switches, false at every start.
  FlagNotifierProvider& showPerformanceOverlayProvider() { return _showPerformanceOverlay; }
  FlagNotifierProvider& gotoModeActiveProvider() { return _gotoModeActive; }
  FlagNotifierProvider& allTelemetryPanelOpenProvider() { return _allTelemetryPanelOpen; }

  // The holder of the active aircraft's message streams; it must outlive the
  // container's use of it (until dispose()). Rebinding throws std::logic_error.
  void bindActiveAircraft(ActiveAircraftHolder& holder);
  UlgLogServiceProvider& ulgLogServiceProvider();

  void dispose();

 private:
  void requireSettings() const;

  Clock& _clock;
  StateContainerOptions _options;
  UserReporter _reporter;  // first member: destroyed last
  bool _disposed = false;
  FlagNotifierProvider _showPerformanceOverlay{std::make_unique<ShowPerformanceOverlayNotifier>()};
  FlagNotifierProvider _gotoModeActive{std::make_unique<GotoModeNotifier>()};
  FlagNotifierProvider _allTelemetryPanelOpen{std::make_unique<AllTelemetryPanelNotifier>()};

  std::unique_ptr<UserErrorEventsProvider> _userErrorEvents;
  std::unique_ptr<AppConfigNotifierProvider> _appConfig;
  std::unique_ptr<ControlsMappingNotifierProvider> _controlsMapping;
  std::unique_ptr<FlightRulesNotifierProvider> _flightRules;
  std::unique_ptr<BoolSelection> _developerMode;
  std::unique_ptr<BoolSelection> _onscreenKeyboard;
  std::unique_ptr<FlightRulesValue> _flightRulesValue;
  std::unique_ptr<BoolSelection> _enableGeofence;
  std::unique_ptr<RealSelection> _warningDistance;
  std::unique_ptr<NetworkInterfacesProvider> _networkInterfaces;
  ActiveAircraftHolder* _activeAircraft = nullptr;
  std::unique_ptr<UlgLogServiceProvider> _ulgLogService;
};
