#pragma once
// ServiceManager: the composition root of the station. The shell makes the one instance
// before the first frame, awaits init() with the state container, and awaits dispose()
// when the operating system asks the application to exit:
//
//   StateContainer container(clock);
//   ServiceManager serviceManager(ServiceManagerOptions{...});
//   Status started = co_await serviceManager.init(container);   // a UserError or none
//   ... screens read serviceManager's accessors and the container's holders ...
//   co_await serviceManager.dispose();
//   container.dispose();           // then destroy the service manager, then the container
//
// init builds every service in a fixed order; each of its nine failing steps ends it
// with a UserError of its own (the database ones name the database file), and nothing
// made before is released (dispose() still releases it). It then applies the
// configuration, restores the stored aircraft, and follows the configuration, flight
// rules, controls mapping and network-address holders of the container.
//
// Applying a configuration sets the log level, hands the registrator its settings and
// (re)starts the main router on network_interface_ip:telemetry_listen_port and the video
// gate on video_gate_port; the router and the gate are restarted only when their address
// or port changed (or they are not running), so a change of language or developer mode
// does not drop the link. A configuration whose ports are refused (AppConfig::portFault)
// binds none of them: the router and the gate are stopped, pairing refuses to start, and
// the pilot is told why ("Failed to initialize"). One application runs at a time; a
// configuration that arrives meanwhile is applied when the running one ends (the newest
// one wins).
//
// The aircraft: at most one is active (activeDroneManager). Restoring at start-up,
// registering a newly paired aircraft and unpairing run one at a time, so the stored and
// the active aircraft always agree: a new aircraft is stored (replacing the old one in one
// transaction) before it is activated, and forgotten again when it cannot be activated.
//
// Event loop only. Every coroutine here checks after each await that the manager still
// lives; a manager destroyed meanwhile leaves the coroutine without touching it.
#include <deque>
#include <memory>
#include <optional>
#include <vector>
#include <QStringList>
#include "common/async/lifetime.h"
#include "kelvane/storage/app_database.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/video_gate/camera_state.h"
#include "kelvane/manual_controls/camera_target_service.h"
#include "kelvane/service_manager/device_description_requester.h"
#include "kelvane/drone_manager/drone_manager.h"
#include "kelvane/storage/entities/app_config.h"
#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/storage/entities/flight_rules.h"
#include "kelvane/manual_controls/gamepad_control_service.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/geofence/geo_fence_db_service.h"
#include "kelvane/geofence/geo_fence_sync_service.h"
#include "kelvane/service_manager/goto_wiring.h"
#include "kelvane/manual_controls/key_event.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "kelvane/terrain/map_tile_cache_service.h"
#include "kelvane/registrator/registrator.h"
#include "kelvane/service_manager/service_manager_options.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"
#include "kelvane/storage/services/goto_target_db_service.h"
#include "kelvane/providers/state_container.h"
#include "kelvane/terrain/terrain_cache_service.h"
#include "kelvane/terrain/terrain_sector_db_service.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"
#include "kelvane/video_gate/video_gate_service.h"

class SdlGamepadChannel;

class ServiceManager {
 public:
  using DroneManagerNotifier = ValueNotifier<std::shared_ptr<DroneManager>>;
  // The configured interface address at the last network poll.
  enum class InterfacePresence { unset, present, absent };

  explicit ServiceManager(ServiceManagerOptions options = {});
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // Once. None, or the UserError that ended start-up. The container must outlive the
  // manager's use of it (until dispose()).
  Task<Status> init(StateContainer& container);
  // Once, at exit; releases everything in order (also after a failed init).
  Task<> dispose();
  // Unpairs the active aircraft: the aircraft is told to erase its node configuration
  // (message 55) first; only when it acknowledged is it torn down, its go-to target
  // deleted and it removed from storage.
  Task<Status> unregister(NodeAddress address);

  // ---- what the screens and the state providers read (valid once init made them) ----
  const AppConfig& config() const { return _config; }
  const ControlsMapping& initialControlsMapping() const { return _initialControlsMapping; }
  const FlightRules& flightRules() const { return _flightRules; }
  DroneManagerNotifier& activeDroneManager() { return _activeDroneManager; }
  DevicesDescriptionNotifier& vehicleDevicesDescription() { return _vehicleDevicesDescription; }
  DeviceDescriptionRequester& deviceDescriptionRequester() { return *_deviceDescriptionRequester; }

  AppDatabase& appDatabase() { return *_appDatabase; }
  AppConfigDbService& appConfigDbService() { return *_appConfigDbService; }
  ControlsMappingDbService& controlsMappingDbService() { return *_controlsMappingDbService; }
  TerrainSectorDbService& terrainSectorDbService() { return *_terrainSectorDbService; }
  GeoFenceDbService& geoFenceDbService() { return *_geoFenceDbService; }
  GeoFenceSyncService& geoFenceSyncService() { return *_geoFenceSyncService; }
  GotoTargetDbService& gotoTargetDbService() { return *_gotoTargetDbService; }
  FlightRulesDbService& flightRulesDbService() { return *_flightRulesDbService; }
  DroneStorageService& droneStorageService() { return *_droneStorageService; }
  FlightDbService& flightDbService() { return *_flightDbService; }
  TerrainCacheService& terrainCacheService() { return *_terrainCacheService; }
  GotoService& gotoService() { return *_gotoService; }
  MapTileCacheService& mapTileCacheService() { return *_mapTileCacheService; }
  Registrator& registrator() { return *_registrator; }
  CameraStateNotifier& cameraStateNotifier() { return _cameraStateNotifier; }
  VideoGateService& videoGateService() { return *_videoGateService; }
  PlayerVideoController& droneVideoController() { return *_droneVideoController; }
  GamepadEventsService& gamepadService() { return *_gamepadService; }
  // SDL's gamepad channel, held since its start, may load SDL and look for gamepads from
  // now on (the station calls this after its window's first frame). Nothing where the
  // options' factory made the channel, or before the services' start made it.
  void allowGamepadBringUp();
  ManualControlActor& manualControlActor() { return *_manualControlActor; }
  CameraControlActor& cameraControlActor() { return *_cameraControlActor; }
  CameraTargetService& cameraTargetService() { return *_cameraTargetService; }
  GamepadControlService& gamepadControlService() { return *_gamepadControlService; }
  KeyboardControlService& keyboardControlService() { return *_keyboardControlService; }
  // The window's keys: the shell's application-wide event filter feeds this hub.
  KeyEventHub& keyEventHub() { return _keyEventHub; }
  // The main router of the aircraft link.
  UDPRouter& udpRouter() { return *_udpRouter; }

  // ---- state, for observers and tests ----
  bool initialized() const { return _initialized; }
  bool disposed() const { return _disposed; }
  bool isApplyingConfig() const { return _isApplyingConfig; }
  bool isRestartingUdp() const { return _isRestartingUdp; }
  InterfacePresence interfacePresent() const { return _interfacePresent; }
  // The database file, also when opening it failed.
  QString databasePath() const;
  const QString& appSupportFolder() const { return _appSupportFolder; }

 private:
  friend class AircraftLock;

  // Start-up.
  Task<Status> runInit(StateContainer* container);
  ErrorPtr injected(StartupStep step) const;
  ErrorPtr databaseError(const std::string& headline, ErrorPtr cause) const;
  void listenToProviders();

  // Configuration and network.
  Task<Status> _applyConfig(AppConfig config);
  Task<Status> applyOnce(AppConfig config);
  Task<Status> _restartUdpRouter();
  Task<> restartAfterNetworkUp();
  Task<> onConfigChanged(AppConfig next);
  void onFlightRulesChanged(const FlightRules& next);
  void onControlsMappingChanged(const ControlsMapping& previous, const ControlsMapping& next);
  void _handleNetworkAddressesChanged(const QStringList& addresses);

  // The aircraft (service_manager_aircraft.cpp).
  Result<std::shared_ptr<DroneManager>> _createDroneManager(const RegisteredDrone& drone);
  void _configureFlightController(FlightController& flightController);
  void onArmedState(const std::optional<DroneState>& previous, const DroneState& current);
  Task<Status> _initializeDrone(RegisteredDrone drone);
  Task<Status> _attachVideoStream(RegisteredDrone drone);
  Task<Status> _initializeDroneFromStorage();
  Task<Status> _onDroneRegistered(RegisteredDrone drone);
  Task<Status> unregisterLocked(NodeAddress address);
  // Stops the actors and the video of the active aircraft, unpublishes and disposes it,
  // and puts a fresh description requester in place.
  void tearDownActiveDrone();
  void renewDescriptionRequester();
  // One aircraft operation at a time (restore, register, unregister).
  Task<bool> acquireAircraftLock();
  void releaseAircraftLock();

  ServiceManagerOptions _options;
  Clock& _clock;
  QString _appSupportFolder;
  Lifetime _life;
  StateContainer* _container = nullptr;
  UserReporter* _reporter = nullptr;

  // Holders made by the constructor.
  DroneManagerNotifier _activeDroneManager;
  DevicesDescriptionNotifier _vehicleDevicesDescription;
  std::unique_ptr<DeviceDescriptionRequester> _deviceDescriptionRequester;
  std::unique_ptr<ChangeNotifierHolder<std::shared_ptr<DroneManager>>> _activeHolder;
  std::unique_ptr<ComputedHolder<AircraftMessageStreams>> _activeStreams;
  std::vector<Subscription> _providerSubscriptions;
  KeyEventHub _keyEventHub{_clock};
  CameraStateNotifier _cameraStateNotifier;

  // Made by init, in this order.
  std::unique_ptr<AppDatabase> _appDatabase;
  std::unique_ptr<AppConfigDbService> _appConfigDbService;
  std::unique_ptr<ControlsMappingDbService> _controlsMappingDbService;
  std::unique_ptr<TerrainSectorDbService> _terrainSectorDbService;
  std::shared_ptr<GeoFenceDbService> _geoFenceDbService;
  std::unique_ptr<GeoFenceSyncService> _geoFenceSyncService;
  std::unique_ptr<GotoTargetDbService> _gotoTargetDbService;
  std::unique_ptr<FlightRulesDbService> _flightRulesDbService;
  std::unique_ptr<DroneStorageService> _droneStorageService;
  std::shared_ptr<FlightDbService> _flightDbService;
  AppConfig _config;
  ControlsMapping _initialControlsMapping;
  FlightRules _flightRules;
  std::unique_ptr<TerrainCacheService> _terrainCacheService;
  GotoServiceHandle _gotoService;
  std::unique_ptr<MapTileCacheService> _mapTileCacheService;
  std::unique_ptr<UDPRouter> _udpRouter;
  std::unique_ptr<Registrator> _registrator;
  std::unique_ptr<VideoGateService> _videoGateService;
  std::unique_ptr<PlayerVideoController> _droneVideoController;
  std::unique_ptr<GamepadChannel> _gamepadChannel;
  SdlGamepadChannel* _sdlGamepadChannel = nullptr;  // _gamepadChannel, when it is SDL's own
  std::unique_ptr<GamepadEventsService> _gamepadService;
  std::unique_ptr<ManualControlActor> _manualControlActor;
  std::unique_ptr<CameraControlActor> _cameraControlActor;
  std::unique_ptr<CameraTargetService> _cameraTargetService;
  std::unique_ptr<GamepadControlService> _gamepadControlService;
  std::unique_ptr<KeyboardControlService> _keyboardControlService;

  // Configuration and network state.
  bool _initStarted = false;
  bool _initialized = false;
  bool _disposed = false;
  bool _isApplyingConfig = false;
  std::optional<AppConfig> _pendingConfig;  // the newest configuration refused meanwhile
  InterfacePresence _interfacePresent = InterfacePresence::unset;
  bool _isRestartingUdp = false;
  std::vector<Completer<Unit>> _udpRestartWaiters;
  std::optional<UDPConfig> _routerConfig;     // where the router was last started
  std::optional<uint16_t> _videoGatePort;     // where the video gate was last started

  bool _aircraftBusy = false;
  std::deque<Completer<Unit>> _aircraftQueue;
};
