#pragma once
// The fence the kill writer stores in its round n, so that the test can tell from the
// stored rows alone whether a fence is whole: its name, rule and every point follow n.
#include <string>
#include <vector>

#include "kelvane/geofence/geo_fence.h"

inline GeoFence fenceNumbered(int n) {
  std::vector<LatLng> points;
  const int count = 3 + n % 40;
  for (int i = 0; i < count; ++i) points.push_back({10 + n * 1e-4 + i * 1e-3, 20 + (i % 2) * 1e-3 + i * 1e-5});
  return GeoFence(0, 0, "Fence " + std::to_string(n), n % 3 == 0 ? ZoneType::restricted : ZoneType::allowed,
                  GeoFencePolygon(std::move(points)), 0.4);
}
