#pragma once
// What the map panels and the fence layers read of the station. Every pointer may be
// null (shell tests, or before the services started); the holders outlive the panels'
// objects or are dropped by their release().

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/providers/config_providers.h"
#include "kelvane/app/map/map_state/geo_fence_state.h"
#include "kelvane/app/map/map_state/terrain_providers.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

class MapTileCacheService;
class TerrainCacheService;

namespace mappanels {

struct MapPanelsInputs {
  GeoFenceProviders* fences = nullptr;
  TerrainProviders* terrain = nullptr;
  TerrainCacheService* terrainCache = nullptr;
  MapTileCacheService* mapTiles = nullptr;
  BoolSelection* geofenceEnabled = nullptr;   // the flight rules' switch
  RealSelection* warningDistance = nullptr;   // the flight rules' warning distance, metres
  DroneOnlineProvider* online = nullptr;
  BoolSelection* armed = nullptr;
  ActiveFlightProvider* activeFlight = nullptr;
};

}  // namespace mappanels
