#include "src/geo_search_bounds.h"

#include <algorithm>
#include <cmath>

#include "src/geo_geometry.h"

GeoSearchBounds GeoSearchBounds::around(LatLng p) {
  const double h = kLatHalfWidthDeg;
  const double c = std::abs(std::cos(p.latitude * kDegToRad));
  const double w = c < 1e-12 ? 180.0 : h / c;
  GeoSearchBounds b;
  b.south = std::clamp(p.latitude - h, -90.0, 90.0);
  b.north = std::clamp(p.latitude + h, -90.0, 90.0);
  if (w >= 180) {
    b.west = -180;
    b.east = 180;
  } else {
    b.west = GeoGeometry::normalizeLongitude(p.longitude - w);
    b.east = GeoGeometry::normalizeLongitude(p.longitude + w);
  }
  return b;
}
