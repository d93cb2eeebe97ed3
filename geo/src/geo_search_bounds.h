#pragma once
// The fixed 100 km latitude/longitude box of the geo-fence radius query.

#include "geo/src/lat_lng.h"

struct GeoSearchBounds {
  double south = 0;
  double north = 0;
  double west = 0;
  // West greater than east means the box crosses the ±180° meridian.
  double east = 0;

  // Half-width of the box in latitude: 100 km over the earth radius, in degrees.
  static constexpr double kLatHalfWidthDeg = 0.8993216059187306;

  // Holds every point within 100 km of p. Its longitudes reach the meridians that touch
  // the 100 km circle; where the circle covers a pole, the box spans every longitude.
  static GeoSearchBounds around(LatLng p);

  // West -180 and east 180: no longitude bound at all.
  bool allLongitudes() const { return west == -180 && east == 180; }
};
