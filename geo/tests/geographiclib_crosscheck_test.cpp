// Distances and destination points against GeographicLib's geodesics on the same
// sphere (radius 6 371 000 m, flattening 0), where geodesics are great circles.
#include <cmath>

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"

namespace {

// Built on the first call and shared by both tests. The radius has to be the one GeoGeometry works
// with: 1 m of difference would shift the quarter circle below by about 1.57 m, far beyond its
// tolerance.
const GeographicLib::Geodesic& sphere() {
  static const GeographicLib::Geodesic g(6371000, 0);
  return g;
}

struct Pair {
  LatLng a;
  LatLng b;
};
// The hard cases are wrapping and the poles: 179.5 to -179.9 is 0.6° apart, not 359.4°, and the
// two points at 89.9° are 0.2° apart over the pole.
const Pair kPairs[] = {
    {{0, 0}, {0, 90}},        {{25.2048, 55.2708}, {25.21, 55.28}}, {{60, 0}, {60, 1}},
    {{0, 179.5}, {0, -179.9}}, {{89.9, 10}, {89.9, -170}},            {{-33.9, 151.2}, {51.5, -0.1}},
    {{45, 7}, {45.9, 7}},     {{-89.5, 0}, {-89.5, 90}},
};

TEST(GeographicLibCrossCheck, HaversineMatchesTheSphereGeodesic) {
  for (const Pair& p : kPairs) {
    double s12 = 0;
    sphere().Inverse(p.a.latitude, p.a.longitude, p.b.latitude, p.b.longitude, s12);
    // The tolerance is 1e-6 m up to 1000 km and then grows with the distance, to about 1e-5 m for
    // the quarter circle.
    EXPECT_NEAR(GeoGeometry::haversineDistanceMeters(p.a, p.b), s12, 1e-6 * std::max(1.0, s12 / 1e6))
        << p.a.latitude << "," << p.a.longitude << " -> " << p.b.latitude << "," << p.b.longitude;
  }
}

TEST(GeographicLibCrossCheck, DestinationPointMatchesTheDirectProblem) {
  const double bearingsDeg[] = {0, 45, 90, 135, 180, 270, 333};
  const double distances[] = {1, 150, 100000, 2.5e6};
  for (const Pair& p : kPairs) {
    for (double bearing : bearingsDeg) {
      for (double d : distances) {
        double lat2 = 0, lon2 = 0;
        sphere().Direct(p.a.latitude, p.a.longitude, bearing, d, lat2, lon2);
        // Direct takes the bearing in degrees, destinationPoint in radians.
        const LatLng ours = GeoGeometry::destinationPoint(p.a, bearing * kDegToRad, d);
        EXPECT_NEAR(ours.latitude, lat2, 1e-9) << bearing << " " << d;
        // Near the poles longitude is ill-conditioned; compare the positions instead.
        EXPECT_LT(GeoGeometry::haversineDistanceMeters(ours, {lat2, lon2}), 1e-3) << bearing << " " << d;
      }
    }
  }
}

}  // namespace
