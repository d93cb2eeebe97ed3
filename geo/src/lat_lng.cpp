/*
 * Haversine distance and initial great-circle bearing between two positions, computed in radians
 * from inputs in degrees.
 */
#include "geo/src/lat_lng.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kLatLngRadiusMeters = 6378137.0;
constexpr double kRad = std::numbers::pi / 180;

}  // namespace

double latLngDistanceMeters(LatLng a, LatLng b) {
  const double lat1 = a.latitude * kRad, lat2 = b.latitude * kRad;
  const double sLat = std::sin((lat2 - lat1) / 2);
  // The difference needs no wrapping: the sine is squared below, so 359.98° and -0.02° give the
  // same h.
  const double sLon = std::sin((b.longitude - a.longitude) * kRad / 2);
  // Clamped: rounding may carry h a hair past 1 for antipodal points.
  const double h = std::clamp(sLat * sLat + std::cos(lat1) * std::cos(lat2) * sLon * sLon, 0.0, 1.0);
  return std::round(kLatLngRadiusMeters * 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)));
}

double latLngInitialBearingDeg(LatLng a, LatLng b) {
  const double lat1 = a.latitude * kRad, lat2 = b.latitude * kRad;
  const double dLon = (b.longitude - a.longitude) * kRad;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  // Adding 360 lifts atan2's negative western half before the remainder: due west, -90, becomes
  // 270.
  const double wrapped = std::fmod(std::atan2(y, x) / kRad + 360.0, 360.0);
  return wrapped >= 360.0 ? 0.0 : wrapped;
}
