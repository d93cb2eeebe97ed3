/*
 * Checks the geometry helpers mostly on small figures whose answers can be worked out by hand:
 * distances and destinations on the sphere, tests of rings and segments in the latitude/longitude
 * plane, planar x/y helpers, the local projection and the search box. Tables drive the
 * parametrised suites, and the tests share nothing but constants. Exact comparison is used where
 * the result must match to the bit, a tolerance where trigonometry or normalisation costs the last
 * bits. Two earth radii are in play: GeoGeometry measures on 6 371 000 m, the position type's own
 * distance at the end on 6 378 137 m.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"
#include "geo/src/geo_search_bounds.h"

namespace {

constexpr double kPi = 3.141592653589793;
// NaN compares false with everything, so a range check that only looks for values beyond a limit
// would let it through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Latitude comes first, so this runs counter-clockwise with longitude as x. The first vertex is
// not repeated.
const std::vector<LatLng> kSquare = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

TEST(GeoGeometryDistance, HaversineOfSelfQuarterAndHalfCircle) {
  EXPECT_EQ(GeoGeometry::haversineDistanceMeters({12.5, -33.25}, {12.5, -33.25}), 0.0);
  EXPECT_NEAR(GeoGeometry::haversineDistanceMeters({0, 0}, {0, 90}), kPi / 2 * 6371000, 1e-6);
  // h reaches 1 for antipodes; the clamp keeps asin defined.
  EXPECT_NEAR(GeoGeometry::haversineDistanceMeters({0, 0}, {0, 180}), kPi * 6371000, 1e-6);
  // Antipodes off the equator, where h is a sum of two rounded halves instead of a single term.
  EXPECT_FALSE(std::isnan(GeoGeometry::haversineDistanceMeters({45, 0}, {-45, 180})));
}

TEST(GeoGeometryDistance, FastDistanceSlightlyLongerAtSixtyDegrees) {
  const double fast = GeoGeometry::fastDistanceMeters({60, 0}, {60, 1});
  const double great = GeoGeometry::haversineDistanceMeters({60, 0}, {60, 1});
  EXPECT_NEAR(fast - great, 0.53, 0.01);
  EXPECT_NEAR(great, 55597, 10);
}

// The two points are 1° apart, about 111 km, yet the result is about 39 919 km. Callers near the
// ±180° line need another distance.
TEST(GeoGeometryDistance, FastDistanceDoesNotWrapTheAntimeridian) {
  // 359 degrees of longitude difference, used as is.
  EXPECT_GT(GeoGeometry::fastDistanceMeters({0, -179.5}, {0, 179.5}), 3.9e7);
}

struct NormalizeCase {
  double in;
  double out;
};
class NormalizeLongitudeTest : public ::testing::TestWithParam<NormalizeCase> {};
TEST_P(NormalizeLongitudeTest, Maps) {
  EXPECT_EQ(GeoGeometry::normalizeLongitude(GetParam().in), GetParam().out);
}
// Odd multiples of 180 keep their sign, so 540 gives 180 and -540 gives -180: both ends of the
// range are valid results. The inputs are exact in binary, which allows the exact comparison.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeLongitudeTest,
                         ::testing::Values(NormalizeCase{190, -170}, NormalizeCase{-190, 170},
                                           NormalizeCase{540, 180}, NormalizeCase{-540, -180},
                                           NormalizeCase{180, 180}, NormalizeCase{-180, -180},
                                           NormalizeCase{0, 0}, NormalizeCase{360, 0},
                                           NormalizeCase{-360, 0}, NormalizeCase{720.5, 0.5},
                                           NormalizeCase{-179.5, -179.5}));

TEST(GeoGeometryDestination, ZeroDistanceReturnsStartNormalised) {
  // The bearing has no effect at distance 0, but the start longitude 190 still comes back as -170.
  const LatLng p = GeoGeometry::destinationPoint({10, 190}, 1.0, 0);
  EXPECT_NEAR(p.latitude, 10, 1e-12);
  EXPECT_NEAR(p.longitude, -170, 1e-12);
}

TEST(GeoGeometryDestination, BearingsMoveAlongTheCompass) {
  // The bearing is in radians, clockwise from north. 1000 m over 6 371 000 m is 0.008993°, which
  // due north goes wholly into latitude.
  const LatLng north = GeoGeometry::destinationPoint({0, 0}, 0, 1000);
  EXPECT_NEAR(north.latitude, 0.008993216059187304, 1e-15);
  EXPECT_EQ(north.longitude, 0);
  const LatLng east = GeoGeometry::destinationPoint({0, 0}, kPi / 2, 1000);
  EXPECT_NEAR(east.latitude, 0, 1e-15);
  // Normalisation goes through lon + 540, which costs the last bits: 1e-12.
  EXPECT_NEAR(east.longitude, 0.008993216059187304, 1e-12);
  // Crossing the antimeridian eastwards comes back normalised.
  const LatLng across = GeoGeometry::destinationPoint({0, 179.99}, kPi / 2, 10000);
  EXPECT_LT(across.longitude, -179.9);
  // Measuring back has to give the 10 km again, which ties destinationPoint and the haversine to
  // the same radius.
  EXPECT_NEAR(GeoGeometry::haversineDistanceMeters({0, 179.99}, across), 10000, 1e-6);
}

struct ValidCase {
  std::optional<double> lat;
  std::optional<double> lon;
  bool valid;
};
class ValidLatLngTest : public ::testing::TestWithParam<ValidCase> {};
TEST_P(ValidLatLngTest, Checks) {
  const auto& c = GetParam();
  const auto p = GeoGeometry::validLatLngFromDegrees(c.lat, c.lon);
  ASSERT_EQ(p.has_value(), c.valid);
  if (p) {
    // Accepted values pass through unchanged, so the comparison is exact.
    EXPECT_EQ(*p, (LatLng{*c.lat, *c.lon}));
  }
}
// The limits themselves are valid, and a value just beyond them is refused, neither clamped nor
// wrapped. NaN, infinity and a missing coordinate are refused too, and one bad coordinate is
// enough.
INSTANTIATE_TEST_SUITE_P(Table, ValidLatLngTest,
                         ::testing::Values(ValidCase{90, 180, true}, ValidCase{-90, -180, true},
                                           ValidCase{12.3, 45.6, true}, ValidCase{90.0000001, 0, false},
                                           ValidCase{0, -180.0000001, false}, ValidCase{kNaN, 0, false},
                                           ValidCase{0, kInf, false}, ValidCase{0, std::nullopt, false},
                                           ValidCase{std::nullopt, 0, false}));

struct PipCase {
  LatLng p;
  bool inside;
};
class PointInSquareTest : public ::testing::TestWithParam<PipCase> {};
TEST_P(PointInSquareTest, Classifies) {
  EXPECT_EQ(GeoGeometry::pointInPolygon(GetParam().p, kSquare), GetParam().inside);
}
// The boundary belongs to the square, but a point only 1e-9° outside the edge, about a tenth of a
// millimetre, is already outside.
INSTANTIATE_TEST_SUITE_P(Table, PointInSquareTest,
                         ::testing::Values(PipCase{{0.5, 0.5}, true}, PipCase{{0, 0}, true},     // vertex
                                           PipCase{{1, 1}, true}, PipCase{{0.5, 1}, true},       // edge
                                           PipCase{{0, 0.3}, true}, PipCase{{1.5, 0.5}, false},
                                           PipCase{{0.5, -1e-9}, false}, PipCase{{-0.5, -0.5}, false},
                                           PipCase{{0.5, 2}, false}));

TEST(GeoGeometryPolygon, PointInConcaveRing) {
  // A "U": the notch between the arms is outside.
  const std::vector<LatLng> u = {{0, 0}, {0, 3}, {3, 3}, {3, 2}, {1, 2}, {1, 1}, {3, 1}, {3, 0}};
  // At latitude 2 the ring's edges stand at longitudes 0, 1, 2 and 3. Going east from 0.5 meets
  // three of them, from 2.5 one, and from 1.5 two: odd is inside, even is outside.
  EXPECT_TRUE(GeoGeometry::pointInPolygon({2, 0.5}, u));
  EXPECT_TRUE(GeoGeometry::pointInPolygon({2, 2.5}, u));
  EXPECT_FALSE(GeoGeometry::pointInPolygon({2, 1.5}, u));
}

// Fewer than three vertices make no area, so even a point equal to a vertex is not inside. The
// rule that the boundary counts applies only to real rings.
TEST(GeoGeometryPolygon, RingOfTwoVerticesContainsNothing) {
  const std::vector<LatLng> two = {{0, 0}, {1, 1}};
  EXPECT_FALSE(GeoGeometry::pointInPolygon({0, 0}, two));
  EXPECT_FALSE(GeoGeometry::pointInPolygon({0.5, 0.5}, two));
}

TEST(GeoGeometryPolygon, Orientation) {
  EXPECT_EQ(GeoGeometry::orientation({0, 0}, {0, 1}, {1, 1}), 1);  // x = lon, y = lat: counter-clockwise
  // The same three points with the last two swapped, which turns the direction round.
  EXPECT_EQ(GeoGeometry::orientation({0, 0}, {1, 1}, {0, 1}), 2);
  EXPECT_EQ(GeoGeometry::orientation({0, 0}, {1, 1}, {2, 2}), 0);
}

struct SegCase {
  LatLng p1, p2, q1, q2;
  bool meet;
};
class SegmentsIntersectTest : public ::testing::TestWithParam<SegCase> {};
TEST_P(SegmentsIntersectTest, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(GeoGeometry::segmentsIntersect(c.p1, c.p2, c.q1, c.q2), c.meet);
  EXPECT_EQ(GeoGeometry::segmentsIntersect(c.q1, c.q2, c.p1, c.p2), c.meet);
}
// Segments include their ends, so touching is meeting. In the last row the second segment heads
// for the diagonal at {0.5, 0.5} but stops at {0.4, 0.6}.
INSTANTIATE_TEST_SUITE_P(
    Table, SegmentsIntersectTest,
    ::testing::Values(SegCase{{0, 0}, {1, 1}, {0, 1}, {1, 0}, true},        // crossing
                      SegCase{{0, 0}, {1, 1}, {1, 1}, {2, 0}, true},        // shared end
                      SegCase{{0, 0}, {2, 0}, {1, 0}, {1, 5}, true},        // T touch
                      SegCase{{0, 0}, {2, 2}, {1, 1}, {3, 3}, true},        // collinear overlap
                      SegCase{{0, 0}, {1, 1}, {2, 2}, {3, 3}, false},       // collinear apart
                      SegCase{{0, 0}, {1, 0}, {0, 1}, {1, 1}, false},       // parallel
                      SegCase{{0, 0}, {1, 1}, {0, 1}, {0.4, 0.6}, false}));  // short of the crossing

TEST(GeoGeometryPolygon, EdgesIntersect) {
  // The two rings have only the corner {1, 1} in common, and that is enough.
  const std::vector<LatLng> sharingVertex = {{1, 1}, {1, 2}, {2, 2}};
  EXPECT_TRUE(GeoGeometry::polygonEdgesIntersect(kSquare, sharingVertex));
  // The triangle lies wholly inside the square and no edges meet. A false result therefore does
  // not mean that the areas are apart; a point-in-polygon check has to settle that.
  const std::vector<LatLng> inner = {{0.2, 0.2}, {0.2, 0.8}, {0.8, 0.8}};
  EXPECT_FALSE(GeoGeometry::polygonEdgesIntersect(kSquare, inner));
  const std::vector<LatLng> one = {{0.5, 0.5}};
  EXPECT_FALSE(GeoGeometry::polygonEdgesIntersect(kSquare, one));
  // The closing edge counts: only the edge from the last vertex back to the first crosses.
  const std::vector<LatLng> closing = {{0.5, 2}, {3, 3}, {0.5, -1}};
  // The closing edge runs along latitude 0.5 from longitude -1 to 2, straight through the square.
  // The edge before it passes north of the square, at latitude 1.125 over longitude 0.
  EXPECT_TRUE(GeoGeometry::polygonEdgesIntersect(closing, kSquare));
}

TEST(GeoGeometryPolygon, WithoutClosingDuplicate) {
  const LatLng a{1, 2}, b{3, 4}, c{5, 6};
  using V = std::vector<LatLng>;
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{a, b, c, a}), (V{a, b, c}));
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{a, b, c}), (V{a, b, c}));
  // A single vertex is first and last at once, yet it must not be removed as its own duplicate.
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{a}), (V{a}));
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{a, a}), (V{a}));
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{}), (V{}));
  // The last vertex is compared with a small tolerance: 1e-13° off the first still counts as a
  // repeat.
  EXPECT_EQ(GeoGeometry::withoutClosingDuplicate(V{a, b, c, {1 + 1e-13, 2}}), (V{a, b, c}));
}

TEST(GeoGeometryPlanar, PointToSegment) {
  // A segment of zero length has no direction to project on, so the result is the distance to the
  // point: 5 for the 3-4-5 triangle.
  EXPECT_DOUBLE_EQ(GeoGeometry::distanceFromPointToSegmentXY({3, 4}, {0, 0}, {0, 0}), 5);
  EXPECT_DOUBLE_EQ(GeoGeometry::distanceFromPointToSegmentXY({5, 3}, {0, 0}, {10, 0}), 3);
  // The foot of the perpendicular would fall at x = 13, past the end, so the distance is taken to
  // b: 5, not the 4 to the endless line.
  EXPECT_DOUBLE_EQ(GeoGeometry::distanceFromPointToSegmentXY({13, 4}, {0, 0}, {10, 0}), 5);   // past b
  EXPECT_DOUBLE_EQ(GeoGeometry::distanceFromPointToSegmentXY({-3, -4}, {0, 0}, {10, 0}), 5);  // before a
}

TEST(GeoGeometryPlanar, LineIntersection) {
  EXPECT_FALSE(GeoGeometry::lineIntersection({0, 0}, {1, 0}, {0, 1}, {5, 1}).has_value());
  // The lines are endless: they meet at (2, 2), beyond the given points of both. Parallel lines,
  // as above, give no value.
  const auto x = GeoGeometry::lineIntersection({0, 0}, {1, 1}, {0, 4}, {1, 3});
  ASSERT_TRUE(x.has_value());
  EXPECT_DOUBLE_EQ(x->x(), 2);
  EXPECT_DOUBLE_EQ(x->y(), 2);
}

TEST(GeoGeometryPlanar, SignedArea) {
  EXPECT_EQ(GeoGeometry::signedArea({}), 0);
  const std::vector<GeoXY> ccw = {{0, 0}, {2, 0}, {2, 3}, {0, 3}};
  EXPECT_DOUBLE_EQ(GeoGeometry::signedArea(ccw), 6);
  // The same corners in reverse order. The size stays 2 * 3 = 6 and the sign turns, positive being
  // counter-clockwise with y upwards.
  const std::vector<GeoXY> cw(ccw.rbegin(), ccw.rend());
  EXPECT_DOUBLE_EQ(GeoGeometry::signedArea(cw), -6);
}

TEST(GeoLocalProjectionTest, RoundTripAndAxes) {
  const auto proj = GeoLocalProjection::fromOrigin({60, 10});
  // At 60° the cosine is 0.5, so 0.002° east and 0.001° north are both about 111.19 m.
  const GeoXY v = proj.toXY({60.001, 10.002});
  EXPECT_NEAR(v.y(), 0.001 * kDegToRad * 6371000, 1e-9);
  EXPECT_NEAR(v.x(), 0.002 * kDegToRad * 6371000 * 0.5, 1e-6);
  const LatLng back = proj.toLatLng(v);
  EXPECT_NEAR(back.latitude, 60.001, 1e-12);
  EXPECT_NEAR(back.longitude, 10.002, 1e-12);
}

TEST(GeoLocalProjectionTest, FromLatLngsUsesTheMeanAndRefusesEmpty) {
  // The origin is the plain mean of both coordinates, (10 + 20 + 30) / 3 and (20 + 40 + 0) / 3,
  // each 20.
  const auto proj = GeoLocalProjection::fromLatLngs({{10, 20}, {20, 40}, {30, 0}});
  EXPECT_DOUBLE_EQ(proj.originLatRad(), 20 * kDegToRad);
  EXPECT_DOUBLE_EQ(proj.originLonRad(), 20 * kDegToRad);
  EXPECT_DOUBLE_EQ(proj.cosOriginLat(), std::cos(20 * kDegToRad));
  try {
    (void)GeoLocalProjection::fromLatLngs({});
    // Reached only if nothing was thrown. The catch form is used because the error's name and
    // message are checked as well as its type.
    FAIL() << "no error";
  } catch (const GeoArgumentError& e) {
    EXPECT_EQ(e.name(), "points");
    EXPECT_EQ(e.message(), "must not be empty");
  }
}

TEST(GeoSearchBoundsTest, CrossesTheAntimeridian) {
  const auto b = GeoSearchBounds::around({0, 179.5});
  // The stated edges are the exact decimal results; after normalisation the last bits of
  // the longitudes differ, so compare at 1e-12.
  EXPECT_NEAR(b.west, 178.60067839408123, 1e-12);
  // 179.5 + 0.8993 = 180.3993 wraps to -179.6007, which leaves east below west: the sign of a box
  // across the line.
  EXPECT_NEAR(b.east, -179.60067839408123, 1e-12);
  EXPECT_GT(b.west, b.east);
  EXPECT_DOUBLE_EQ(b.south, -0.8993216059187306);
  EXPECT_DOUBLE_EQ(b.north, 0.8993216059187306);
}

TEST(GeoSearchBoundsTest, NearThePole) {
  // The 100 km circle about 89.5° covers the pole, so every longitude is within reach
  // (a fence at 89.6° on the far meridian is 100 km away over the pole).
  const auto b = GeoSearchBounds::around({89.5, 10});
  EXPECT_EQ(b.north, 90);
  EXPECT_DOUBLE_EQ(b.south, 89.5 - 0.8993216059187306);
  EXPECT_EQ(b.west, -180);
  EXPECT_EQ(b.east, 180);
  const auto crossing = GeoSearchBounds::around({89.5, 100});
  EXPECT_EQ(crossing.west, -180);
  EXPECT_EQ(crossing.east, 180);
  // Only 0.28° from the pole, well inside the 0.8993° half-width.
  const auto wide = GeoSearchBounds::around({89.72, 10});
  EXPECT_EQ(wide.west, -180);
  EXPECT_EQ(wide.east, 180);
  // The southern limit is clamped from -90.9 to -90. The cosine is practically 0 here, so the box
  // must be settled before anything is divided by it.
  const auto pole = GeoSearchBounds::around({-90, 0});
  EXPECT_EQ(pole.south, -90);
  EXPECT_EQ(pole.west, -180);
  EXPECT_EQ(pole.east, 180);
}

}  // namespace

// The position type's own distance and bearing: the sphere of 6 378 137 m, whole metres.
TEST(LatLngDistance, HaversineOnTheEquatorialSphereInWholeMetres) {
  // The results are whole metres, so they can be compared exactly. The second row converts 1000 m
  // to degrees with the larger radius and fails if the other sphere is used.
  const struct {
    LatLng a, b;
    double metres;
  } rows[] = {
      {{0, 0}, {0, 1}, 111319},                               // 111 319.49 m; 111 194.93 on 6 371 000 m
      {{47, 8}, {47 + 1000 / (6378137 * kDegToRad), 8}, 1000},  // 1000 m north: 998.9 on the other sphere
      {{-16.8, 179.995}, {-16.8, -179.985}, 2131},            // across ±180°, the short way
      {{12.5, -33.25}, {12.5, -33.25}, 0},
      {{0, 0}, {0, 180}, 20037508},                           // half the circumference, no NaN
  };
  for (const auto& r : rows) EXPECT_EQ(latLngDistanceMeters(r.a, r.b), r.metres) << r.metres;
  const struct {
    LatLng to;
    double bearing;
  } bearings[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{0, -179.9}, 270}};
  for (const auto& b : bearings) EXPECT_NEAR(latLngInitialBearingDeg({0, 0}, b.to), b.bearing, 1e-9) << b.bearing;
  // The plain longitude difference is -359.98°, but sine and cosine repeat every 360°, so the
  // bearing is due east as for +0.02°.
  EXPECT_NEAR(latLngInitialBearingDeg({0, 179.99}, {0, -179.99}), 90, 1e-9);
}
