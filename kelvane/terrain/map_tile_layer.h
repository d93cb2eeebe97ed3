#pragma once
// The base-map layer the pilot has chosen; satellite at first. setLayer with the current
// layer notifies nobody.

#include "common/async/stream.h"
#include "kelvane/terrain/map_tile_cache_service.h"

class MapTileLayerNotifier : public ValueNotifier<MapTileLayerType> {
 public:
  MapTileLayerNotifier() : ValueNotifier<MapTileLayerType>(MapTileLayerType::satellite) {}
  MapTileLayerType layer() const { return value(); }
  void setLayer(MapTileLayerType layer) { set(layer); }
};
