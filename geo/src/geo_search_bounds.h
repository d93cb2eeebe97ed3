#pragma once
// The fixed 100 km latitude/longitude box of the geo-fence radius query.

#include "src/lat_lng.h"

struct GeoSearchBounds {
  double south = 0;
  double north = 0;
  double west = 0;
  // West greater than east means the box crosses the ±180° meridian.
  double east = 0;

  // Half-width of the box in latitude: 100 km over the earth radius, in degrees.
  static constexpr double kLatHalfWidthDeg = 0.8993216059187306;

  static GeoSearchBounds around(LatLng p);
};
