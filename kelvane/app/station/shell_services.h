#pragma once
// What the shell needs of the station: start-up with the state container, the exit
// sequence's disposal, the window's focus loss, and the aircraft-side holders of the
// maintenance pages. The real one is Station; shell tests give stand-ins.

#include <optional>
#include <string>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/app/maintenance/maintenance_aircraft.h"
#include "kelvane/app/providers/state_holder.h"

class AircraftState;
class CameraControlActor;
class CameraTargetService;
class GeoFenceSyncService;
class KeyboardControlService;
class ManualControlActor;
class MapTileCacheService;
class PairingState;
class PlayerVideoController;
class TerrainCacheService;
class StateContainer;
struct MapState;

// The aircraft-side holders the maintenance pages read; each must outlive every page
// state made from it.
struct MaintenanceSources {
  ActiveMaintenanceAircraft* activeAircraft = nullptr;
  Holder<std::optional<std::string>>* totalStatusText = nullptr;
  PairingState* pairing = nullptr;
};

// What the main flight screen reads of the running station; each must outlive the
// screen's state made from it (null: the screen shows that part empty).
struct FlightSources {
  AircraftState* aircraft = nullptr;
  PairingState* pairing = nullptr;
  MapState* map = nullptr;
  KeyboardControlService* keyboard = nullptr;
  PlayerVideoController* video = nullptr;
  MapTileCacheService* mapTiles = nullptr;
  // The flight controls: the sticks' and the camera's actors, tracking, the arm's fence upload.
  ManualControlActor* manualControl = nullptr;
  CameraControlActor* cameraControl = nullptr;
  CameraTargetService* cameraTarget = nullptr;
  GeoFenceSyncService* geoFenceSync = nullptr;
  // Map panels: the terrain panel's download estimate.
  TerrainCacheService* terrainCache = nullptr;
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // Once. None, or the UserError that ends start-up.
  virtual Task<Status> init(StateContainer& container) = 0;
  // Once, at exit.
  virtual Task<> dispose() = 0;
  // The window lost the focus: keys and buttons held until now count as released.
  virtual void keyboardFocusLost() {}
  // After a successful init: the aircraft-side holders of the maintenance pages, alive
  // until dispose() (empty: those pages show only their frame).
  virtual MaintenanceSources maintenanceSources() { return {}; }
  // After a successful init: what the main flight screen reads, alive until dispose()
  // (empty: the screen shows its frame without the aircraft's state).
  virtual FlightSources flightSources() { return {}; }
};
