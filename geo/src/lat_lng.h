#pragma once
// A position on the earth: latitude first, both in degrees.

struct LatLng {
  double latitude = 0;
  double longitude = 0;

  bool operator==(const LatLng&) const = default;
};
