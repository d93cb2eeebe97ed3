#pragma once
// A position on the earth: latitude first, both in degrees.

struct LatLng {
  double latitude = 0;
  double longitude = 0;

  bool operator==(const LatLng&) const = default;
};

// The position type's great-circle distance: the haversine on the sphere of radius
// 6 378 137 m (the WGS 84 equatorial radius), rounded to whole metres. The map's home,
// GoTo and selection labels, the heading strip's home badge and the GoTo path check all
// read this one figure, so two read-outs of the same two points agree to the metre. (The
// geo-fence tools measure with GeoGeometry::haversineDistanceMeters on 6 371 000 m, not
// rounded: a fence radius and a label need not agree.)
double latLngDistanceMeters(LatLng a, LatLng b);

// The position type's initial great-circle bearing from a to b: degrees clockwise from
// north, in [0, 360).
double latLngInitialBearingDeg(LatLng a, LatLng b);
