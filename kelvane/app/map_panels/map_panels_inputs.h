#pragma once
// What the map panels and the fence layers read of the station. Every pointer may be
// null (shell tests, or before the services started); the holders outlive the panels'
// objects or are dropped by their release().

#include "aircraft_stream_providers.h"
#include "config_providers.h"
#include "geo_fence_state.h"
#include "terrain_providers.h"
#include "vehicle_state_providers.h"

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
