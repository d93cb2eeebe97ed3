#pragma once
// Station: the one root of the running station. It composes, in dependency order, the
// state container, the service manager, and the state the screens read over them: the
// aircraft holders, the maintenance pages' view of the active aircraft, the pairing and
// go-to holders, and the map's geo-fence, terrain and base-map layer holders. It is the
// only place that orders start-up and shut-down.
//
//   Station station(options);
//   Status started = co_await station.start();   // a UserError or none
//   ... the shell builds the window over station.container() and the areas' state ...
//   co_await station.stop();                     // at exit
//
// start(): the service manager's init (its own order of steps), then, on success, the
// screens' state; making the terrain holders loads the stored sectors and warms their
// elevation tiles into memory. On failure nothing of the screens' state is made.
// stop(): the screens' state is released newest first (before the services whose
// holders it reads), then the service manager is disposed in its own order, then the
// container's holders. Idempotent; after a failed start it still disposes what was made.
// The destructor stops what stop() would have released without awaiting the services
// (the service manager's destructor does its own synchronous part); a stop() still
// awaiting the services then (an exit that went on without them) ends there, touching
// nothing of the station when its wait is over.
//
// The areas' state exists from a successful start() until stop(); the accessors return
// null outside that time. Event loop only.

#include <memory>

#include <QObject>

#include "common/async/lifetime.h"

#include "kelvane/app/aircraft_state/aircraft_state.h"
#include "kelvane/app/map/map_state/map_state.h"
#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "kelvane/service_manager/service_manager.h"
#include "kelvane/app/station/shell_services.h"
#include "kelvane/providers/state_container.h"

struct StationOptions {
  // Clock::system() when none; the services and the holders share it.
  Clock* clock = nullptr;
  ServiceManagerOptions services;
  StateContainerOptions container;
};

class Station : public ShellServices {
 public:
  explicit Station(StationOptions options = {});
  ~Station() override;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  Clock& clock() { return _clock; }
  StateContainer& container() { return _container; }
  ServiceManager& services() { return _services; }

  // Once each (see the header comment).
  Task<Status> start();
  Task<> stop();
  bool started() const { return _started; }

  // The areas' state (null before a successful start and after stop).
  AircraftState* aircraft() const { return _aircraft.get(); }
  ActiveMaintenanceAircraftProvider* maintenanceAircraft() const { return _maintenanceAircraft.get(); }
  PairingState* pairing() const { return _pairing.get(); }
  MapState* map() const { return _map.get(); }

  // ShellServices. init() starts the station; its container is this station's own.
  Task<Status> init(StateContainer& container) override;
  Task<> dispose() override { return stop(); }
  void keyboardFocusLost() override;
  MaintenanceSources maintenanceSources() override;
  FlightSources flightSources() override;

 private:
  void makeState();
  void releaseState();

  Clock& _clock;
  // Declared in dependency order: destroyed in reverse.
  StateContainer _container;
  ServiceManager _services;
  std::unique_ptr<AircraftState> _aircraft;
  std::unique_ptr<ActiveMaintenanceAircraftProvider> _maintenanceAircraft;
  std::unique_ptr<PairingState> _pairing;
  std::unique_ptr<MapState> _map;
  bool _started = false;
  bool _stopped = false;
  Lifetime _life;
};

// The adapters from the service manager to the areas' state inputs (valid once its init
// succeeded), and the go-to command's readings of the aircraft holders.
AircraftStateInputs aircraftStateInputs(ServiceManager& services);
PairingStateInputs pairingStateInputs(ServiceManager& services, GotoAircraftReadings readings);
GotoAircraftReadings gotoAircraftReadings(AircraftState& aircraft);
