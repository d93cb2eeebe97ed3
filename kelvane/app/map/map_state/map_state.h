#pragma once
// MapState: the holders of the flight screen's map area, made by the station once its
// services run and handed to the screen.

#include "kelvane/app/map/map_state/geo_fence_state.h"
#include "kelvane/app/map/map_state/terrain_providers.h"
#include "kelvane/terrain/map_tile_layer.h"

// The map area's holders: geo-fence editing, the terrain panel and the base-map layer.
struct MapState {
  MapState(GeoFenceDbService& fences, TerrainCacheService& terrainCache, MapTileCacheService& mapTiles,
           TerrainSectorDbService& sectors, UserReporter& reporter, Clock& clock)
      : geoFences(fences, reporter, clock), terrain(terrainCache, mapTiles, sectors, reporter, clock) {}
  GeoFenceProviders geoFences;
  TerrainProviders terrain;
  MapTileLayerNotifier mapTileLayerProvider;
};
