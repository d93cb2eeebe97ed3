#include "geo/src/geo_search_bounds.h"

#include <algorithm>
#include <cmath>

#include "geo/src/geo_geometry.h"

GeoSearchBounds GeoSearchBounds::around(LatLng p) {
  const double h = kLatHalfWidthDeg;
  GeoSearchBounds b;
  b.south = std::clamp(p.latitude - h, -90.0, 90.0);
  b.north = std::clamp(p.latitude + h, -90.0, 90.0);
  // The circle of angular radius d about latitude φ touches the meridians at
  // asin(sin d / cos φ) on either side; the points there lie poleward of φ, so the plain
  // d / cos φ falls short of them (by hundreds of metres above 85°). When sin d reaches
  // cos φ the circle covers the pole and every longitude is within 100 km.
  const double sinD = std::sin(h * kDegToRad);
  const double c = std::abs(std::cos(p.latitude * kDegToRad));
  if (90 - std::abs(p.latitude) <= h || sinD >= c) {
    b.west = -180;
    b.east = 180;
    return b;
  }
  const double w = std::max(h / c, std::asin(sinD / c) * kRadToDeg);
  b.west = GeoGeometry::normalizeLongitude(p.longitude - w);
  b.east = GeoGeometry::normalizeLongitude(p.longitude + w);
  return b;
}
