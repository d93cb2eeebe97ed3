/*
 * Connects the service manager's services to the state the screens read, and decides when that
 * state exists. The free functions turn services and aircraft holders into pointers and callbacks.
 * After a successful init, makeState() uses them to build the aircraft, maintenance, pairing and
 * map state, and releaseState() takes these down in reverse from stop() or the destructor. The
 * shell's source accessors return empty structs while the aircraft state is absent.
 */
#include "kelvane/app/station/station.h"

#include <stdexcept>

namespace {

// Replaces whatever clock the caller put in the service options, so services and holders run on
// the same time.
ServiceManagerOptions withClock(ServiceManagerOptions options, Clock& clock) {
  options.clock = &clock;
  return options;
}

}  // namespace

AircraftStateInputs aircraftStateInputs(ServiceManager& services) {
  AircraftStateInputs inputs;
  inputs.activeDroneManager = &services.activeDroneManager();
  inputs.devicesDescription = &services.vehicleDevicesDescription();
  ServiceManager* manager = &services;
  // The video gate and the terrain cache exist only once init made them (a failed
  // start-up may leave them unmade); until then there is nothing to read.
  inputs.videoStreamsStats = [manager] {
    if (!manager->initialized()) return std::vector<VideoStreamStats>{};
    return manager->videoGateService().getStreamsStats();
  };
  inputs.cachedTerrainElevation = [manager](double lat, double lon) -> std::optional<double> {
    if (!manager->initialized()) return std::nullopt;
    return manager->terrainCacheService().getCachedElevation(lat, lon, 14);
  };
  return inputs;
}

// The callbacks capture raw pointers to the services, so the service manager must outlive the
// state built from these inputs.
PairingStateInputs pairingStateInputs(ServiceManager& services, GotoAircraftReadings readings) {
  ServiceManager* sm = &services;
  PairingStateInputs in;
  DroneStorageService* storage = &sm->droneStorageService();
  in.droneChanges = &storage->cache();
  in.readDrones = [storage] { return storage->getAllDrones(); };
  Registrator* registrator = &sm->registrator();
  in.registrationActive = &registrator->registrationActive();
  in.pairing.startRegistration = [registrator] { return registrator->start(); };
  in.pairing.stopRegistration = [registrator] { return registrator->stop(); };
  in.pairing.unregister = [sm](NodeAddress address) { return sm->unregister(address); };
  GotoService* gotoService = &sm->gotoService();
  in.gotoService = gotoService;
  in.gotoTarget = &gotoService->gotoTarget();
  in.gotoCommand.hasActiveAircraft = [sm] {
    // Looked up at each call, because the active aircraft can change. A manager that is still held
    // but already disposed counts as no aircraft.
    const std::shared_ptr<DroneManager>& manager = sm->activeDroneManager().value();
    return manager && !manager->disposed();
  };
  GeoFenceSyncService* fences = &sm->geoFenceSyncService();
  in.gotoCommand.validateTarget = [fences](LatLng position, std::optional<std::set<int64_t>> loadedIds,
                                           LatLng target) {
    return fences->validateTargetForGoto(position, std::move(loadedIds), target);
  };
  in.gotoCommand.gotoPoint = [gotoService](bool onGround, double altitude, double lat, double lon, double targetLat,
                                           double targetLon) {
    return gotoService->gotoPoint(onGround, altitude, lat, lon, targetLat, targetLon);
  };
  in.gotoCommand.readings = std::move(readings);
  return in;
}

GotoAircraftReadings gotoAircraftReadings(AircraftState& aircraft) {
  AircraftState* a = &aircraft;
  GotoAircraftReadings readings;
  readings.position = [a]() -> std::optional<GotoAircraftFix> {
    const auto& p = a->vehiclePositionDataProvider().value();
    if (!p) return std::nullopt;
    return GotoAircraftFix{p->latDeg, p->lonDeg, p->altMslM};
  };
  readings.onGround = [a] { return a->vehicleOnGroundStatusProvider().value(); };
  readings.activeFlightGeoFenceIds = [a]() -> std::optional<std::set<int64_t>> {
    const auto& f = a->activeFlightProvider().value();
    // No active flight gives nullopt, which stays distinct from the empty set of a flight that
    // loaded no geo-fences.
    if (!f) return std::nullopt;
    return std::set<int64_t>(f->loadedGeoFenceIds.begin(), f->loadedGeoFenceIds.end());
  };
  return readings;
}

// _clock is declared first and so bound first; the container and the services are both constructed
// with it.
Station::Station(StationOptions options)
    : _clock(options.clock ? *options.clock : Clock::system()),
      _container(_clock, std::move(options.container)),
      _services(withClock(std::move(options.services), _clock)) {}

Station::~Station() {
  // Without stop(): the screens' state goes before the services it reads; the service
  // manager's destructor and the container's then release the rest.
  releaseState();
}

Task<Status> Station::init(StateContainer& container) {
  // Compared by address: the services are always initialised with the station's own container, so
  // a different one passed in would be silently ignored.
  if (&container != &_container) throw std::logic_error("Station starts with its own state container");
  return start();
}

Task<Status> Station::start() {
  if (_started || _stopped) throw std::logic_error("Station::start is called once, before stop");
  _started = true;
  // The station outlives its start (it is the root); no await runs past its lifetime.
  Status started = co_await _services.init(_container);
  // stop() may have run during the wait above. Its release is then already over, and state made
  // now would sit on services being disposed. The init's own status is returned either way.
  if (started.ok() && !_stopped) makeState();
  co_return started;
}

void Station::makeState() {
  _aircraft = std::make_unique<AircraftState>(aircraftStateInputs(_services), _clock);
  // Built from a provider inside the aircraft state, as are the go-to readings below, so the
  // aircraft state has to come first.
  _maintenanceAircraft = std::make_unique<ActiveMaintenanceAircraftProvider>(_aircraft->activeDroneManagerProvider());
  _pairing = std::make_unique<PairingState>(pairingStateInputs(_services, gotoAircraftReadings(*_aircraft)), _container);
  _map = std::make_unique<MapState>(_services.geoFenceDbService(), _services.terrainCacheService(),
                                    _services.mapTileCacheService(), _services.terrainSectorDbService(),
                                    _container.reporter(), _clock);
}

// Pairing goes before the aircraft state because its go-to readings hold a raw pointer to it. The
// null checks make a second call harmless, as when the destructor follows stop().
void Station::releaseState() {
  _map.reset();
  if (_pairing) _pairing->dispose();
  _pairing.reset();
  _maintenanceAircraft.reset();
  if (_aircraft) _aircraft->dispose();
  _aircraft.reset();
}

Task<> Station::stop() {
  if (_stopped) co_return;
  // Set before the first suspension, so a second stop() returns at once, without waiting for the
  // first to finish, and a start still waiting makes no state.
  _stopped = true;
  // Taken while the station surely exists. If the station is destroyed during the wait, the token
  // has expired and the container is not touched.
  Lifetime::Token alive = _life.token();
  releaseState();
  co_await _services.dispose();
  if (alive.expired()) co_return;
  _container.dispose();
}

void Station::keyboardFocusLost() {
  // A focus loss can arrive before init has finished or after disposal, when there are no held
  // keys to reset.
  if (_services.initialized() && !_services.disposed()) _services.keyboardControlService().resetPressedKeys();
}

MaintenanceSources Station::maintenanceSources() {
  // makeState() builds the maintenance and pairing holders together with the aircraft state, so
  // this one check covers all three pointers.
  if (!_aircraft) return {};
  return MaintenanceSources{_maintenanceAircraft.get(), &_aircraft->totalStatusTextProvider(), _pairing.get()};
}

FlightSources Station::flightSources() {
  // The service checks are needed besides the state check because most of these pointers lead
  // straight into the service manager.
  if (!_aircraft || !_services.initialized() || _services.disposed()) return {};
  return FlightSources{_aircraft.get(),
                       _pairing.get(),
                       _map.get(),
                       &_services.keyboardControlService(),
                       &_services.droneVideoController(),
                       &_services.mapTileCacheService(),
                       &_services.manualControlActor(),
                       &_services.cameraControlActor(),
                       &_services.cameraTargetService(),
                       &_services.geoFenceSyncService(),
                       &_services.terrainCacheService()};
}
