#pragma once
// FlightSources: what the main flight screen reads of the running station, handed to
// FlightScreen by the station (and by stand-ins in the shell's tests).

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
struct MapState;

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
