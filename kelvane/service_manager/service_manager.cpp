/*
 * Creates, connects and shuts down the application's services. runInit() is one long coroutine
 * whose steps build on the services made before them and which ends at the first step that fails.
 * The active aircraft lives in _activeDroneManager, and services look it up there at the time of
 * use, so a change of aircraft needs no rewiring. Once start-up is done, listeners on the state
 * container carry changed settings and network addresses into the running services. dispose() is
 * the orderly shut-down that can wait for services to stop; the destructor does the part that
 * cannot be left out when nobody waited for it.
 */
#include "kelvane/service_manager/service_manager.h"

#include <exception>
#include <QDir>
#include <QStandardPaths>
#include "common/logger/logger.h"
#include "kelvane/service_manager/database_error.h"
#include "kelvane/manual_controls/sdl_gamepad_channel.h"

namespace {

constexpr const char* kAnyAddress = "0.0.0.0";

// Wraps the synchronous start() in a Task to fit the option it stands in for. The router is taken
// by reference and must outlive the task.
Task<Status> startRouterNow(UDPRouter& router, UDPConfig config) { co_return router.start(config); }

Task<Status> startVideoGateNow(VideoGateService& gate, VideoGateConfig config) { co_return gate.start(config); }

// writableLocation() only names a folder, which may not exist on a first run, hence mkpath().
QString defaultSupportFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return folder;
}

}  // namespace

// The later initializers read _options, not options, which has been moved from by then. Members
// are initialized in the order of their declaration, so _options has to stay declared before
// _clock and _appSupportFolder.
ServiceManager::ServiceManager(ServiceManagerOptions options)
    : _options(std::move(options)),
      _clock(_options.clock ? *_options.clock : Clock::system()),
      _appSupportFolder(_options.appSupportFolder.isEmpty() ? defaultSupportFolder() : _options.appSupportFolder) {
  // Filling in the defaults here means both starters can be called later without a test for an
  // empty function.
  if (!_options.startRouter) _options.startRouter = startRouterNow;
  if (!_options.startVideoGate) _options.startVideoGate = startVideoGateNow;
  // Made here and not in runInit(), so dispose() and the destructor can use it without a null
  // check even when init() was never called.
  _deviceDescriptionRequester = std::make_unique<DeviceDescriptionRequester>(_vehicleDevicesDescription, _clock);
  _activeHolder = std::make_unique<ChangeNotifierHolder<std::shared_ptr<DroneManager>>>(_activeDroneManager);
  _activeStreams = std::make_unique<ComputedHolder<AircraftMessageStreams>>(
      *_activeHolder, [](const std::shared_ptr<DroneManager>& manager) {
        // With no usable aircraft both streams are null. Otherwise they are plain pointers into
        // the controller of the manager and must not be used after it is gone.
        if (!manager || manager->disposed()) return AircraftMessageStreams{};
        DroneController& controller = manager->droneController();
        return AircraftMessageStreams{&controller.telemetryStream(), &controller.outgoingMessages()};
      });
}

ServiceManager::~ServiceManager() {
  // Every coroutine of this manager sees it gone from here on (their weak tokens expire),
  // also the ones resumed by the failures below.
  _life.end();
  // The listeners capture this, so they are dropped before the members they work on.
  _providerSubscriptions.clear();
  _deviceDescriptionRequester->dispose();
  // The aircraft's link uses the main router: it goes first.
  std::shared_ptr<DroneManager> active = _activeDroneManager.value();
  // The holder is emptied before the aircraft is disposed of, so whoever reads it meanwhile finds
  // none instead of one half taken down. The local pointer keeps the aircraft alive for the call.
  // After a finished dispose() the holder is already empty and this does nothing.
  _activeDroneManager.set(nullptr);
  if (active) active->dispose();
  // A waiter left unanswered would leave its caller suspended for good.
  for (auto& waiter : _aircraftQueue) waiter.fail(makeInternalError("Service manager destroyed"));
  for (auto& waiter : _udpRestartWaiters) waiter.fail(makeInternalError("Service manager destroyed"));
}

QString ServiceManager::databasePath() const {
  if (_appDatabase && _appDatabase->path()) return *_appDatabase->path();
  return QDir(_appSupportFolder).filePath(QStringLiteral("app.db"));
}

// Lets the failStep option turn a step that went well into a failed one. Callers ask only when the
// step has no error of its own left to report, so a real error is never replaced; null means go
// on.
ErrorPtr ServiceManager::injected(StartupStep step) const { return _options.failStep ? _options.failStep(step) : nullptr; }

// Adds the database path to the error, so it is meant for steps that read or write the database;
// the other steps use makeUserError().
ErrorPtr ServiceManager::databaseError(const std::string& headline, ErrorPtr cause) const {
  return databaseStartupError(headline, std::move(cause), databasePath());
}

Task<Status> ServiceManager::init(StateContainer& container) {
  // The flag is set before the first wait and stays set after a failure, so a second call is
  // refused while the first is running and a failed start-up needs a new manager.
  if (_initStarted) co_return Status(makeInternalError("ServiceManager.init runs once"));
  _initStarted = true;
  auto run = runInit(&container);
  Status result = co_await std::move(run);
  // No member is touched after the wait, since the manager may have been destroyed during it.
  co_return result;
}

// An early return leaves the services made so far in place and the later ones null. Code that can
// run after a failed start-up has to check for null, as dispose() does.
Task<Status> ServiceManager::runInit(StateContainer* container) {
  Lifetime::Token alive = _life.token();
  _container = container;
  _reporter = &container->reporter();
  // Made before the first wait and kept in the coroutine's frame, so it can be returned when the
  // manager no longer exists.
  const ErrorPtr gone = makeInternalError("Service manager destroyed during start-up");

  // 1. The database.
  AppDatabaseOptions dbOptions;
  dbOptions.folder = _appSupportFolder;
  dbOptions.loadScript = _options.loadMigrationScript;
  dbOptions.folderLock = _options.folderLock;
  _appDatabase = std::make_unique<AppDatabase>(_clock, dbOptions);
  {
    auto opening = _appDatabase->initialize();
    Status opened = co_await std::move(opening);
    // Once the token has expired the manager may be gone, and only locals such as gone may be
    // used. Each later wait in this function is followed by the same check, before any member is
    // read or written; a new co_await needs it too.
    if (alive.expired()) co_return Status(gone);
    ErrorPtr error = opened.ok() ? injected(StartupStep::openDatabase) : opened.error();
    if (error) co_return Status(databaseError("Failed to initialize local database.", error));
    if (const std::optional<QString>& aside = _appDatabase->setAsidePath()) {
      _reporter->reportUserErrorStr(
          ReportText{"ServiceManager",
                     QT_TRANSLATE_NOOP("ServiceManager", "The stored data could not be read and was set aside as %1; "
                                                         "settings, paired aircraft and fences start anew."),
                     {*aside}});
    }
  }

  // 2. The database services.
  std::shared_ptr<SqliteDatabase> db = _appDatabase->database();
  _appConfigDbService = std::make_unique<AppConfigDbService>(db, _clock);
  _controlsMappingDbService = std::make_unique<ControlsMappingDbService>(db, _clock);
  _terrainSectorDbService = std::make_unique<TerrainSectorDbService>(db);
  _geoFenceDbService = std::make_shared<GeoFenceDbService>(db, _clock);
  {
    // The lambda captures the holder's address and not the manager held now, so each call sees the
    // aircraft active at that moment. The holder must outlive the sync service.
    DroneManagerNotifier* holder = &_activeDroneManager;
    // The controller keeps one uploader for its aircraft: the sync service tells by the
    // uploader's identity whether the aircraft it built a rule set for is still active.
    GeoFenceSyncService::ActiveUploader uploader = [holder]() -> std::shared_ptr<GeoFenceRulesetUploader> {
      const std::shared_ptr<DroneManager>& manager = holder->value();
      if (!manager || manager->disposed()) return nullptr;
      return manager->droneController().geoFenceUploader();
    };
    _geoFenceSyncService = std::make_unique<GeoFenceSyncService>(_geoFenceDbService, std::move(uploader));
  }
  _gotoTargetDbService = std::make_unique<GotoTargetDbService>(db);
  _flightRulesDbService = std::make_unique<FlightRulesDbService>(db, _clock);
  std::shared_ptr<DataProtector> protector =
      _options.dataProtector ? _options.dataProtector : makePlatformDataProtector(_appSupportFolder);
  _droneStorageService = std::make_unique<DroneStorageService>(db, protector);
  // The kept ends go to a file beside the database: for /data/app.db it is
  // /data/app.db.flight-ends.
  _flightDbService = std::make_shared<FlightDbService>(db, _clock, db->path() + QStringLiteral(".flight-ends"));
  {  // Before any flight is tracked: the ends an earlier run could not write (a full disk).
    auto writing = _flightDbService->writeKeptFlightEnds();
    Status written = co_await std::move(writing);
    if (alive.expired()) co_return Status(gone);
    // Start-up goes on without these ends; the failure only reaches the log.
    if (!written.ok()) logError("Failed to write the kept ends of flights", written.error());
  }

  // 3. The configuration; the defaults are stored when none is.
  {
    auto loading = _appConfigDbService->getConfig();
    Result<std::optional<AppConfig>> loaded = co_await std::move(loading);
    if (alive.expired()) co_return Status(gone);
    ErrorPtr error = loaded.ok() ? nullptr : loaded.error();
    // There are four outcomes. A SqliteError matches none of the three branches and ends start-up
    // below; any other error gives defaults that are not saved; a stored row is used as it is; a
    // missing row gives defaults that are saved at once.
    if (error && !dynamic_cast<const SqliteError*>(error.get())) {
      // The database answered but its row is not a configuration (a mistyped column):
      // nothing wrong with the rest of the file, which deleting it would lose. The defaults
      // run until the pilot saves settings, which replaces the row; the row stays till then.
      if (_reporter) {
        _reporter->reportUserError(
            ReportText{"ServiceManager",
                       QT_TRANSLATE_NOOP("ServiceManager", "The stored settings could not be read; the default settings "
                                                           "are used until settings are saved")},
            error);
      }
      _config = AppConfig::defaults();
      error = nullptr;
    } else if (!error && *loaded) {
      // The first star opens the Result, the second the optional inside it.
      _config = **loaded;
    } else if (!error) {
      _config = AppConfig::defaults();
      auto saving = _appConfigDbService->saveConfig(_config);
      Status saved = co_await std::move(saving);
      if (alive.expired()) co_return Status(gone);
      // This relies on error() being null for a good status, as the tests below take null to mean
      // success.
      error = saved.error();
    }
    if (!error) error = injected(StartupStep::loadConfig);
    if (error) co_return Status(databaseError("Failed to load application configuration", error));
  }

  // 4. The controls mapping; the defaults are used, not stored, when none is.
  {
    auto loading = _controlsMappingDbService->getMapping();
    Result<std::optional<ControlsMapping>> loaded = co_await std::move(loading);
    if (alive.expired()) co_return Status(gone);
    // Unlike step 3, any load error ends start-up here, also one caused by an unreadable row.
    ErrorPtr error = loaded.ok() ? injected(StartupStep::loadControlsMapping) : loaded.error();
    if (error) co_return Status(databaseError("Failed to load controls mapping.", error));
    // Kept as a member because step 12 gives it to the control services and step 15 to the
    // settings holder.
    _initialControlsMapping = *loaded ? **loaded : ControlsMapping::defaults();
  }

  // 5. The flight rules; the defaults are stored when none are.
  {
    auto loading = _flightRulesDbService->getRules();
    Result<std::optional<FlightRules>> loaded = co_await std::move(loading);
    if (alive.expired()) co_return Status(gone);
    // As in step 4, no load error is replaced by defaults; they are used only when the query
    // worked and found no rules.
    ErrorPtr error = loaded.ok() ? nullptr : loaded.error();
    if (!error && *loaded) {
      _flightRules = **loaded;
    } else if (!error) {
      _flightRules = FlightRules::defaults();
      auto saving = _flightRulesDbService->saveRules(_flightRules);
      Status saved = co_await std::move(saving);
      if (alive.expired()) co_return Status(gone);
      error = saved.error();
    }
    if (!error) error = injected(StartupStep::loadFlightRules);
    if (error) co_return Status(databaseError("Failed to load flight rules configuration", error));
  }

  // 6. The tile folders.
  const QString terrainFolder = QDir(_appSupportFolder).filePath(QStringLiteral("terrain_tiles"));
  const QString mapFolder = QDir(_appSupportFolder).filePath(QStringLiteral("map_tiles"));
  {
    ErrorPtr error;
    try {
      const QStringList folders{terrainFolder, mapFolder};
      for (const QString& folder : folders) {
        // mkpath() is also true for a folder that already exists, so later runs pass here as well.
        // The first failure ends the loop, and its folder is the one named in the error.
        if (!QDir().mkpath(folder)) {
          error = makeInternalError("Cannot create the folder " + folder.toStdString());
          break;
        }
      }
    } catch (const std::exception& e) {
      error = makeInternalError(e.what());
    }
    if (!error) error = injected(StartupStep::prepareFolders);
    if (error) co_return Status(makeUserError("Failed to prepare application data directories", error));
  }

  // 7. Tile caches, the go-to service and the main router (not started yet).
  StoreConfig elevationStore = StoreConfig::standard();
  if (!_options.elevationTileUrlTemplate.isEmpty())
    elevationStore.urlTemplate = _options.elevationTileUrlTemplate.toStdString();
  _terrainCacheService = std::make_unique<TerrainCacheService>(terrainFolder, _clock, std::move(elevationStore));
  // The rules are handed over by value, so a later change of _flightRules does not reach the
  // service by itself; onFlightRulesChanged() passes it on.
  _gotoService = makeGotoService(*_terrainCacheService, *_gotoTargetDbService, _activeDroneManager, _flightRules);
  const QString mapOrigin = _options.mapTileServerOrigin.isEmpty() ? QString::fromLatin1(kMapTileServerOrigin)
                                                                   : _options.mapTileServerOrigin;
  _mapTileCacheService = std::make_unique<MapTileCacheService>(mapFolder, _clock, mapOrigin);
  {
    // The reporter outlives the service manager and everything it makes.
    UserReporter* reporter = _reporter;
    _mapTileCacheService->setSaveFailureReporter([reporter](const ErrorPtr& e) {
      if (reporter) reporter->reportUserError(e);
    });
  }
  _udpRouter = std::make_unique<UDPRouter>(false, _clock, _options.routerSocketFactory);

  // 8. The paired aircraft into the storage's cache.
  {
    auto reading = _droneStorageService->initialize();
    Status read = co_await std::move(reading);
    if (alive.expired()) co_return Status(gone);
    ErrorPtr error = read.ok() ? injected(StartupStep::droneStorage) : read.error();
    if (error) co_return Status(databaseError("Failed to initialize drone storage", error));
    // An aircraft whose key cannot be opened starts nothing; the pilot pairs it again.
    for (const UnreadableDrone& aside : _droneStorageService->unreadableDrones())
      _reporter->reportUserError(
          ReportText{"ServiceManager",
                     QT_TRANSLATE_NOOP("ServiceManager", "The link key of drone %1 cannot be read; pair the drone again"),
                     {QString::fromStdString(aside.nodeAddress.toString())}},
          aside.reason);
  }

  // 9. Registrator, video gate (started when the configuration is applied) and video.
  {
    Registrator::Options registratorOptions;
    // The registrator gets plain pointers to the clock and, in the callback below, to this
    // manager, so it must not outlive either.
    registratorOptions.clock = &_clock;
    registratorOptions.socketFactory = _options.registratorSocketFactory;
    registratorOptions.offerDestination = _options.registratorOfferDestination;
    ServiceManager* self = this;
    Registrator::OnRegistered onRegistered = [self](RegisteredDrone drone) { return self->_onDroneRegistered(drone); };
    _registrator = std::make_unique<Registrator>(std::move(onRegistered), std::move(registratorOptions));
  }
  // The gate, the video controller and the camera actor of step 11 all get the same camera state
  // notifier, which is how they share one state.
  _videoGateService = std::make_unique<VideoGateService>(_cameraStateNotifier, _clock);
  _droneVideoController = std::make_unique<PlayerVideoController>(_cameraStateNotifier, _options.videoCodecs,
                                                                  _options.videoSinks);
  {
    auto starting = _droneVideoController->init();
    Status started = co_await std::move(starting);
    if (alive.expired()) co_return Status(gone);
    ErrorPtr error = started.ok() ? injected(StartupStep::videoController) : started.error();
    if (error) co_return Status(makeUserError("Failed to initialize video controller", error));
  }

  // 10. Gamepad input.
  // SDL's own channel is held until allowGamepadBringUp(): its loading and device scan
  // wait for the window's first frame.
  if (_options.gamepadChannelFactory) {
    _gamepadChannel = _options.gamepadChannelFactory();
  } else {
    auto sdl = std::make_unique<SdlGamepadChannel>(_clock, SdlGamepadChannel::kPollPeriod,
                                                   SdlGamepadChannel::defaultDeviceFolders(),
                                                   SdlGamepadChannel::defaultSdlLibrary(),
                                                   SdlGamepadChannel::BringUp::held);
    // The typed pointer is taken before ownership moves to _gamepadChannel, because only the SDL
    // channel has allowBringUp(). It stays null when a factory made the channel.
    _sdlGamepadChannel = sdl.get();
    _gamepadChannel = std::move(sdl);
  }
  // The service gets a plain pointer to the channel, so _gamepadChannel has to stay alive and
  // unchanged while the service is in use.
  _gamepadService = std::make_unique<GamepadEventsService>(_gamepadChannel.get(), &_keyEventHub);
  {
    Status started = _gamepadService->initialize();
    ErrorPtr error = started.ok() ? injected(StartupStep::gamepadInput) : started.error();
    if (error) co_return Status(makeUserError("Failed to initialize gamepad input", error));
  }

  // 11. Actors and control services.
  {
    DroneManagerNotifier* holder = &_activeDroneManager;
    ::ActiveAircraftSource source = [holder]() -> std::optional<ActiveAircraft> {
      // A disposed aircraft counts as none, as in step 2. The link and the flight operations are
      // fetched at each call, so the actor does not go on with those of an earlier aircraft.
      const std::shared_ptr<DroneManager>& manager = holder->value();
      if (!manager || manager->disposed()) return std::nullopt;
      return ActiveAircraft{manager->vehicleLink(), manager->flightOperations()};
    };
    // The reporter outlives the service manager and everything it makes.
    UserReporter* reporter = _reporter;
    _manualControlActor = std::make_unique<ManualControlActor>(std::move(source), _clock, [reporter](const ErrorPtr& e) {
      if (reporter) reporter->reportUserError(e);
    });
  }
  _cameraControlActor = std::make_unique<CameraControlActor>(_cameraStateNotifier, _clock);
  _cameraTargetService = std::make_unique<CameraTargetService>(*_terrainCacheService, _clock);
  _gamepadControlService = std::make_unique<GamepadControlService>(*_cameraControlActor, *_manualControlActor);
  _keyboardControlService = std::make_unique<KeyboardControlService>(*_manualControlActor, _keyEventHub, _clock);

  // 12. The controls mapping into both control services; start them.
  _keyboardControlService->updateMapping(_initialControlsMapping);
  // Assigned directly because the service has not started yet; once it runs,
  // onControlsMappingChanged() goes through setMapping().
  _gamepadControlService->mapping = _initialControlsMapping;
  // Both services start only after they have the mapping, so the first key or button already meets
  // the stored one.
  _keyboardControlService->start();
  _gamepadControlService->start(_gamepadService->events());

  // 13. Apply the configuration; a failure is only logged.
  {
    auto applying = _applyConfig(_config);
    Status applied = co_await std::move(applying);
    if (alive.expired()) co_return Status(gone);
    if (!applied.ok()) logError(applied.error()->format());
  }

  // 14. The stored aircraft.
  {
    auto restoring = _initializeDroneFromStorage();
    Status restored = co_await std::move(restoring);
    if (alive.expired()) co_return Status(gone);
    ErrorPtr error = restored.ok() ? injected(StartupStep::restoreDrone) : restored.error();
    if (error) co_return Status(makeUserError("Failed to initialize registered drone", error));
  }

  // 15. The settings holders, seeded with what was loaded, and the four listeners.
  SettingsSeed seed;
  seed.config = _config;
  seed.controlsMapping = _initialControlsMapping;
  seed.flightRules = _flightRules;
  // The seed carries plain pointers to the database services, which this manager goes on owning.
  seed.appConfigDbService = _appConfigDbService.get();
  seed.controlsMappingDbService = _controlsMappingDbService.get();
  seed.flightRulesDbService = _flightRulesDbService.get();
  // A container that already has settings keeps them, and the seed with the values just loaded is
  // dropped.
  if (!container->hasSettings()) container->installSettings(std::move(seed));
  // Listening begins after the seed is in, so installing it is not taken for a change of settings.
  listenToProviders();

  // 16. The flight-data log service exists from start-up on.
  container->bindActiveAircraft(*_activeStreams);
  (void)container->ulgLogServiceProvider();
  // Reached only when each step has passed, so the flag stays false after any early return.
  _initialized = true;
  co_return Status();
}

void ServiceManager::allowGamepadBringUp() {
  // Does nothing before step 10 has made the channel, and such a call is not remembered, so this
  // has to be called after that step. With a channel from the factory there is nothing to release.
  if (_sdlGamepadChannel) _sdlGamepadChannel->allowBringUp();
}

void ServiceManager::listenToProviders() {
  // _container is set at the start of runInit(), so this must not be called before it. The lambdas
  // capture this and are held by _providerSubscriptions, which dispose() and the destructor clear.
  StateContainer& c = *_container;
  _providerSubscriptions.push_back(c.appConfigNotifierProvider().listen(
      [this](const AppConfig&, const AppConfig& next) { (void)onConfigChanged(next); }));
  _providerSubscriptions.push_back(c.flightRulesNotifierProvider().listen(
      [this](const FlightRules&, const FlightRules& next) { onFlightRulesChanged(next); }));
  _providerSubscriptions.push_back(c.controlsMappingNotifierProvider().listen(
      [this](const ControlsMapping& previous, const ControlsMapping& next) { onControlsMappingChanged(previous, next); }));
  _providerSubscriptions.push_back(c.networkInterfacesProvider().listen(
      [this](const AsyncValue<QStringList>&, const AsyncValue<QStringList>& next) {
        // Only a finished list is passed on. A refresh that is loading or has failed says nothing
        // about the interface, so the last known state stays and the router keeps running.
        if (next.isLoading()) return;
        if (next.hasError()) {
          logDebug("Failed to refresh network interfaces", next.error());
          return;
        }
        if (next.hasValue()) _handleNetworkAddressesChanged(*next.value());
      }));
}

// ---------------------------------------------------------------------------------------
// Rules, mapping and the network as they change (a new configuration:
// service_manager_config.cpp)

void ServiceManager::onFlightRulesChanged(const FlightRules& next) {
  _flightRules = next;
  // The go-to service exists from step 7 on and the listener only from step 15, so no null check
  // is needed here.
  setGotoFlightRules(*_gotoService, next);
  logInfo("Flight rules updated.");
}

void ServiceManager::onControlsMappingChanged(const ControlsMapping& previous, const ControlsMapping& next) {
  // A notification without a real change leaves the running control services untouched.
  if (previous == next) return;
  _keyboardControlService->updateMapping(next);
  _gamepadControlService->setMapping(next);
  logInfo("Controls mapping updated.");
}

void ServiceManager::_handleNetworkAddressesChanged(const QStringList& addresses) {
  // A list that arrives while a configuration is being applied is dropped, not kept for later, so
  // the router is not stopped from here in the middle of it.
  if (_isApplyingConfig) return;
  const QString address = _config.networkInterfaceIp;
  // With no address set, or with the one that stands for all interfaces, there is no single
  // interface that could disappear, so it counts as present and the router is left alone.
  if (address.isEmpty() || address == QLatin1String(kAnyAddress)) {
    _interfacePresent = InterfacePresence::present;
    return;
  }
  // The old state is kept because only a change counts. From present, a list without the address
  // stops the router, a second such list does nothing, and a list with the address again reports
  // the network up and restarts.
  const InterfacePresence old = _interfacePresent;
  _interfacePresent = addresses.contains(address) ? InterfacePresence::present : InterfacePresence::absent;
  if (_interfacePresent == old) return;
  if (_interfacePresent == InterfacePresence::absent) {
    ErrorPtr cause = makeInternalError("Network interface " + address.toStdString() + " disappeared; stopping UDP service.");
    // The pilot reads it in the station's language; the log has it in English.
    _reporter->reportUserError(ReportText{"ServiceManager", QT_TRANSLATE_NOOP("ServiceManager", "Network is down")},
                               cause);
    _udpRouter->stop();
    // The router no longer runs with this configuration, so it is not kept as the current one.
    _routerConfig.reset();
    return;
  }
  // Only a return from absent restarts the router. Any other earlier state means that no loss was
  // reported, so there is nothing to bring back.
  if (old == InterfacePresence::absent) {
    _reporter->reportUserStr(
        ReportText{"ServiceManager", QT_TRANSLATE_NOOP("ServiceManager", "Network is up: %1"), {address}});
    (void)restartAfterNetworkUp();
  }
}

// ---------------------------------------------------------------------------------------
// Shut-down

Task<> ServiceManager::dispose() {
  Lifetime::Token alive = _life.token();
  // A second call returns at once, even while the first is still waiting, so its end does not mean
  // that the shut-down is complete.
  if (_disposed) co_return;
  _disposed = true;

  // 1. The holders' subscriptions.
  for (auto& subscription : _providerSubscriptions) subscription.cancel();
  _providerSubscriptions.clear();

  // 2. Actors and services that talk to the aircraft.
  if (_cameraTargetService) _cameraTargetService->stop();
  if (_keyboardControlService) _keyboardControlService->stop();
  if (_gamepadControlService) _gamepadControlService->stop();
  if (_cameraControlActor) _cameraControlActor->stop();
  if (_manualControlActor) _manualControlActor->dispose();
  if (_gotoService) disposeGotoService(*_gotoService);
  if (_videoGateService) _videoGateService->stop();

  // 3. The description requests.
  _deviceDescriptionRequester->dispose();

  // 4. Gamepad events, then the video output.
  if (_gamepadService) _gamepadService->dispose();
  if (_droneVideoController) {
    auto stopping = _droneVideoController->stop();
    co_await std::move(stopping);
    // If the manager was destroyed during the wait, its destructor has already disposed of the
    // aircraft, and no member may be touched here.
    if (alive.expired()) co_return;
  }

  // 5. The active aircraft (flight controller, controller, transport).
  std::shared_ptr<DroneManager> active = _activeDroneManager.value();
  // Emptying the holder also means that the destructor finds no aircraft later, so it is not
  // disposed of twice.
  _activeDroneManager.set(nullptr);
  if (active) active->dispose();

  // 6. Tile caches and the main router.
  if (_terrainCacheService) _terrainCacheService->dispose();
  if (_mapTileCacheService) _mapTileCacheService->dispose();
  // The router comes after the aircraft, whose link uses it until step 5 has ended it.
  if (_udpRouter) _udpRouter->dispose();

  // 7. Pairing, then the database.
  if (_registrator) {
    auto stopping = _registrator->dispose();
    // The wait lets the registrator finish before the database closes, since its callback leads
    // back into this manager.
    co_await std::move(stopping);
    if (alive.expired()) co_return;
  }
  if (_appDatabase) {
    auto closing = _appDatabase->close();
    Status closed = co_await std::move(closing);
    if (alive.expired()) co_return;
    // The task carries no status, so a failed close can only be logged.
    if (!closed.ok()) logError("Failed to close the database", closed.error());
  }
}
