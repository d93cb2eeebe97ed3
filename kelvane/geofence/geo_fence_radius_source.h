#pragma once
// Where the sync service gets the stored fences near the aircraft from; the database
// service implements it.

#include <vector>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/geofence/geo_fence.h"
#include "geo/src/lat_lng.h"

class GeoFenceRadiusSource {
 public:
  virtual ~GeoFenceRadiusSource() = default;
  // The enabled fences that come within 100 km of the position, by fence id ascending.
  virtual Task<Result<std::vector<GeoFence>>> loadWithinRadius(LatLng position) = 0;
};
