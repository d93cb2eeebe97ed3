// The plane tests, the local projection and the search box where longitudes wrap: across
// the ±180° meridian and around the poles. Fences there are ordinary fences (Fiji, the
// Chukotka coast, the Arctic); every case below is one that a straight longitude
// difference gets wrong.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"
#include "geo/src/geo_search_bounds.h"

namespace {

// A circle's ring as the geo-fence model builds it: clockwise from due north.
std::vector<LatLng> ringAround(LatLng center, double radiusMeters, int sides = 36) {
  // Bearings are in radians: 36 sides give steps of 10°. The first vertex is not repeated at the
  // end, so the ring closes implicitly.
  std::vector<LatLng> ring;
  for (int i = 0; i < sides; ++i) {
    ring.push_back(GeoGeometry::destinationPoint(center, i * 2 * std::numbers::pi / sides, radiusMeters));
  }
  return ring;
}

// Lat/lon box given by its corners; west > east crosses the ±180° meridian.
std::vector<LatLng> box(double south, double west, double north, double east) {
  // Runs south-west, south-east, north-east, north-west: counter-clockwise with longitude as x,
  // the reverse of ringAround.
  return {{south, west}, {south, east}, {north, east}, {north, west}};
}

// The delta lies in (-180, 180]. Exactly half a turn comes out as +180 in both directions: 90 to
// -90 is 180, not -180.
TEST(GeoLongitudeDelta, WrapsIntoTheHalfOpenRange) {
  struct Case {
    double from, to, delta;
  };
  // Whole turns drop out however many there are: -720 to 10 is 730° plain, which is 10 after two
  // turns.
  const Case cases[] = {
      {179.99, -179.99, 0.02},  {-179.99, 179.99, -0.02}, {10, 20, 10},    {20, 10, -10},
      {0, 180, 180},            {0, -180, 180},            {180, 0, 180},   {-90, 90, 180},
      {90, -90, 180},           {170, -10, 180},           {-170, 10, 180}, {0, 540, 180},
      {0, 359, -1},             {-180, 180, 0},            {0, 0, 0},       {-720, 10, 10},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(c.from, c.to), c.delta, 1e-9) << c.from << " -> " << c.to;
  }
  // Inside the range the difference is the plain one, to the bit.
  EXPECT_EQ(GeoGeometry::longitudeDeltaDeg(55.0, 55.001), 55.001 - 55.0);
  // Both values are exact in binary, so the difference is exactly 180 and must stay at the closed
  // upper end of the range.
  EXPECT_EQ(GeoGeometry::longitudeDeltaDeg(-33.25, 146.75), 180.0);
}

// The name becomes part of the GoogleTest test name, so it must be unique in its table and hold
// only letters, digits and underscores.
struct PolePipCase {
  const char* name;
  std::vector<LatLng> ring;
  LatLng p;
  bool inside;
};
class PointInWrappingRing : public ::testing::TestWithParam<PolePipCase> {};
// Points on an edge or a vertex count as inside, also where that edge crosses the ±180° line.
TEST_P(PointInWrappingRing, Classifies) {
  EXPECT_EQ(GeoGeometry::pointInPolygon(GetParam().p, GetParam().ring), GetParam().inside);
}

// At 16.8° south 2 km is about 0.0188° of longitude, so the ring runs from about 179.980 to
// -179.982. That puts -179.99 inside and -179.97 outside.
const std::vector<LatLng> kFijiCircle = ringAround({-16.8, 179.999}, 2000);
// The centre is about 53 m east of the line, so most of the 500 m ring's western half has positive
// longitudes while the centre's own is negative.
const std::vector<LatLng> kSmallCircle = ringAround({-16.8, -179.9995}, 500);
// One degree wide. Read without wrapping, its south and north edges would run 359° the other way,
// through longitude 0.
const std::vector<LatLng> kAcrossBox = box(-1, 179.5, 1, -179.5);
// Centred 5.6 km from the north pole with a 10 km radius: its ring goes round the pole.
const std::vector<LatLng> kNorthCap = ringAround({89.95, 30}, 10000);
// The centre is 11.1 km from the south pole and the radius 20 km, so this ring goes round the pole
// as well.
const std::vector<LatLng> kSouthCap = ringAround({-89.9, -120}, 20000);
// A square drawn round the pole by four vertices 90° apart.
const std::vector<LatLng> kPolarSquare = {{85, 0}, {85, 90}, {85, 180}, {85, -90}};
// Close to the pole (55.6 km) but not round it: its ring spans about 128° of longitude.
const std::vector<LatLng> kNearPole = ringAround({89.5, 0}, 50000);

// The cap and near-pole rows follow from true distances. {89.99, -150} is 0.06° from the north
// cap's centre over the pole, 6.7 km and inside; {89.8, 50} is about 45 km from the near-pole
// centre, within its 50 km, while the pole is 55.6 km away. The square shows that edges are
// straight in latitude and longitude: the edge from {85, 0} to {85, 90} stays at 85°, so {85, 45}
// lies on it, although a great circle between those vertices would bow towards the pole.
INSTANTIATE_TEST_SUITE_P(
    Table, PointInWrappingRing,
    ::testing::Values(
        PolePipCase{"circle_across_line_contains_its_centre", kFijiCircle, {-16.8, 179.999}, true},
        PolePipCase{"circle_across_line_east_side", kFijiCircle, {-16.8, -179.99}, true},
        PolePipCase{"circle_across_line_beyond_east_edge", kFijiCircle, {-16.8, -179.97}, false},
        PolePipCase{"circle_across_line_far_away", kFijiCircle, {-16.8, 0}, false},
        PolePipCase{"small_circle_centre", kSmallCircle, {-16.8, -179.9995}, true},
        PolePipCase{"small_circle_on_the_line", kSmallCircle, {-16.8, 180}, true},
        PolePipCase{"box_across_line_at_180", kAcrossBox, {0, 180}, true},
        PolePipCase{"box_across_line_at_minus_180", kAcrossBox, {0, -180}, true},
        PolePipCase{"box_across_line_west_part", kAcrossBox, {0.5, 179.9}, true},
        PolePipCase{"box_across_line_east_part", kAcrossBox, {-0.5, -179.9}, true},
        PolePipCase{"box_across_line_not_at_0", kAcrossBox, {0, 0}, false},
        PolePipCase{"box_across_line_west_of_it", kAcrossBox, {0, 179}, false},
        PolePipCase{"box_across_line_east_of_it", kAcrossBox, {0, -179}, false},
        PolePipCase{"box_across_line_edge_on_the_line", kAcrossBox, {1, 180}, true},
        PolePipCase{"box_across_line_vertex", kAcrossBox, {-1, -179.5}, true},
        PolePipCase{"north_cap_centre", kNorthCap, {89.95, 30}, true},
        PolePipCase{"north_cap_pole", kNorthCap, {90, 0}, true},
        PolePipCase{"north_cap_beyond_the_pole", kNorthCap, {89.99, -150}, true},
        PolePipCase{"north_cap_outside", kNorthCap, {89.8, 30}, false},
        PolePipCase{"north_cap_outside_beyond_the_pole", kNorthCap, {89.8, -150}, false},
        PolePipCase{"north_cap_southern_hemisphere", kNorthCap, {-89.95, 30}, false},
        PolePipCase{"south_cap_centre", kSouthCap, {-89.9, -120}, true},
        PolePipCase{"south_cap_pole", kSouthCap, {-90, 0}, true},
        PolePipCase{"south_cap_outside", kSouthCap, {-89.5, -120}, false},
        PolePipCase{"polar_square_inside", kPolarSquare, {87, 45}, true},
        PolePipCase{"polar_square_inside_across_line", kPolarSquare, {89, -135}, true},
        PolePipCase{"polar_square_outside", kPolarSquare, {80, 45}, false},
        PolePipCase{"polar_square_on_edge", kPolarSquare, {85, 45}, true},
        PolePipCase{"near_pole_centre", kNearPole, {89.5, 0}, true},
        PolePipCase{"near_pole_wide_flank", kNearPole, {89.8, 50}, true},
        PolePipCase{"near_pole_not_the_pole", kNearPole, {90, 0}, false},
        PolePipCase{"near_pole_other_side", kNearPole, {89.5, 180}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeoWrappingSegments, OrientationAndPointOnSegmentAcrossTheLine) {
  // q lies 0.02° east of p across the line and r north of both: counter-clockwise.
  EXPECT_EQ(GeoGeometry::orientation({0, 179.99}, {0, -179.99}, {1, 180}), 1);
  // The same pair with r to the south: 2 stands for clockwise.
  EXPECT_EQ(GeoGeometry::orientation({0, 179.99}, {0, -179.99}, {-1, 180}), 2);
  // Zero only says the three points are collinear. Here r lies 0.09° beyond q, so it is not on the
  // segment.
  EXPECT_EQ(GeoGeometry::orientation({0, 179.99}, {0, -179.99}, {0, -179.9}), 0);
  // The point comes first, then the two ends. 180 lies 0.01° from either end.
  EXPECT_TRUE(GeoGeometry::pointOnSegment({0, 180}, {0, 179.99}, {0, -179.99}));
  EXPECT_TRUE(GeoGeometry::pointOnSegment({0, -179.995}, {0, 179.99}, {0, -179.99}));
  // Longitude 0 lies between -179.99 and 179.99 as plain numbers, so a check on the unwrapped
  // range would accept it.
  EXPECT_FALSE(GeoGeometry::pointOnSegment({0, 0}, {0, 179.99}, {0, -179.99}));
}

struct PoleSegCase {
  const char* name;
  LatLng p1, p2, q1, q2;
  bool meet;
};
class GeoWrappingSegmentsIntersect : public ::testing::TestWithParam<PoleSegCase> {};
// The answer must not depend on which segment comes first or which way each one runs, although
// longitudes have to be unwrapped relative to some point. Hence the swapped and the reversed
// calls.
TEST_P(GeoWrappingSegmentsIntersect, Decides) {
  const auto& c = GetParam();
  EXPECT_EQ(GeoGeometry::segmentsIntersect(c.p1, c.p2, c.q1, c.q2), c.meet);
  EXPECT_EQ(GeoGeometry::segmentsIntersect(c.q1, c.q2, c.p1, c.p2), c.meet);
  EXPECT_EQ(GeoGeometry::segmentsIntersect(c.p2, c.p1, c.q2, c.q1), c.meet);
}
// In does_not_span_the_world the first segment is 0.02° long; taken as 359.98° it would cross the
// meridian piece at 0. In short_of_the_line the second segment stands at -179.9, 0.09° past the
// first one's eastern end. The two diagonals of both_cross_the_line meet at {0, 180}.
INSTANTIATE_TEST_SUITE_P(
    Table, GeoWrappingSegmentsIntersect,
    ::testing::Values(PoleSegCase{"crosses_the_line_itself", {0, 179.99}, {0, -179.99}, {-1, 180}, {1, 180}, true},
                      PoleSegCase{"crosses_on_the_east_side", {0, 179.99}, {0, -179.99}, {-1, -179.995}, {1, -179.995}, true},
                      PoleSegCase{"both_cross_the_line", {-1, 179.9}, {1, -179.9}, {1, 179.9}, {-1, -179.9}, true},
                      PoleSegCase{"does_not_span_the_world", {0, 179.99}, {0, -179.99}, {-1, 0}, {1, 0}, false},
                      PoleSegCase{"short_of_the_line", {0, 179.99}, {0, -179.99}, {-1, -179.9}, {1, -179.9}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// In the first pair, the second box's north edge at latitude 0 cuts the first box's east edge at
// -179.5. In the second pair the first box's south edge at -1 would cut the other box if it ran
// the long way through longitude 0.
TEST(GeoWrappingSegments, RingsAcrossTheLine) {
  // Two boxes that overlap only across the line.
  EXPECT_TRUE(GeoGeometry::polygonEdgesIntersect(box(-1, 179.5, 1, -179.5), box(-2, -179.8, 0, -179.0)));
  // A box across the line and one on the far side of the earth at the same latitudes.
  EXPECT_FALSE(GeoGeometry::polygonEdgesIntersect(box(-1, 179.5, 1, -179.5), box(-2, -0.5, 0, 0.5)));
}

// x is the wrapped longitude difference scaled by the cosine of the origin's latitude, positive to
// the east. At 60° that halves it: 0.02° is about 1112 m instead of 2224 m, and negative here
// because 179.99 lies west of -179.99.
TEST(GeoWrappingProjection, OffsetsAcrossTheLineAreShort) {
  const auto proj = GeoLocalProjection::fromOrigin({0, 179.99});
  const double metresPerDegree = kDegToRad * kEarthRadiusMeters;
  EXPECT_NEAR(proj.toXY({0, -179.99}).x(), 0.02 * metresPerDegree, 1e-6);
  const auto west = GeoLocalProjection::fromOrigin({60, -179.99});
  EXPECT_NEAR(west.toXY({60, 179.99}).x(), -0.02 * metresPerDegree * std::cos(60 * kDegToRad), 1e-6);
  // y depends on latitude alone, so crossing the line leaves it at 0.01°, about 1112 m.
  EXPECT_NEAR(west.toXY({60.01, 179.99}).y(), 0.01 * metresPerDegree, 1e-6);
}

// The mean and the projection of a ring across the line lie on the line, not at 0°; a
// ring elsewhere keeps its plain arithmetic mean to the bit.
struct MeanCase {
  const char* name;
  std::vector<LatLng> points;
  LatLng mean;
};
class GeoWrappingMean : public ::testing::TestWithParam<MeanCase> {};
// The longitudes are compared through the wrapped delta because a mean on the line may come back
// as 180 or as -180, and both are right.
TEST_P(GeoWrappingMean, TakesLongitudesNearTheFirstPoint) {
  const MeanCase& c = GetParam();
  const LatLng m = GeoGeometry::meanLatLng(c.points);
  EXPECT_NEAR(m.latitude, c.mean.latitude, 1e-9);
  EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(c.mean.longitude, m.longitude), 0, 1e-9);
  // The delta ignores whole turns, so the range has to be checked separately: a mean left at
  // 180.17 would pass the line above.
  EXPECT_GE(m.longitude, -180);
  EXPECT_LE(m.longitude, 180);
  // The projection takes its origin from the same mean, stored in radians. Only its value up to
  // whole turns is checked.
  const auto proj = GeoLocalProjection::fromLatLngs(c.points);
  EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(c.mean.longitude, proj.originLonRad() * kRadToDeg), 0, 1e-9);
}
// Longitudes are moved next to the first point before averaging. In mostly_east, -179.7 becomes
// 180.3 twice, the mean is 540.5 / 3 = 180.1667, and that normalises to -179.8333. The first two
// rows are one square started on either side of the line, so the choice of first point must not
// matter.
INSTANTIATE_TEST_SUITE_P(
    Rings, GeoWrappingMean,
    ::testing::Values(MeanCase{"east_first", {{-1, 179.99}, {-1, -179.99}, {1, -179.99}, {1, 179.99}}, {0, 180}},
                      MeanCase{"west_first", {{-1, -179.99}, {1, -179.99}, {1, 179.99}, {-1, 179.99}}, {0, 180}},
                      MeanCase{"mostly_east", {{0, 179.9}, {0, -179.7}, {1, -179.7}}, {1.0 / 3, -179.8333333333333}},
                      MeanCase{"edge_midpoint", {{10, 179.999}, {10.002, -179.997}}, {10.001, -179.999}},
                      MeanCase{"ordinary", {{10, 20}, {20, 40}, {30, 0}}, {20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeoWrappingMean, PlainMeanToTheBitAwayFromTheLine) {
  const std::vector<LatLng> ring = {{47.1, 8.3}, {47.2, 8.31}, {47.15, 8.37}};
  const LatLng m = GeoGeometry::meanLatLng(ring);
  // Exact equality, so the sum has to be taken in the ring's order and without an offset that
  // costs bits.
  EXPECT_EQ(m.longitude, (8.3 + 8.31 + 8.37) / 3);
  EXPECT_EQ(GeoGeometry::longitudeNear(8.37, 8.3), 8.37);
  // The result is the first argument shifted by whole turns to lie near the second. It may leave
  // ±180 on purpose, so that plain averages work.
  EXPECT_NEAR(GeoGeometry::longitudeNear(-179.99, 179.99), 180.01, 1e-9);
  // An empty list has no mean and is refused with an exception.
  EXPECT_THROW((void)GeoGeometry::meanLatLng({}), GeoArgumentError);
}

// Every point of the 100 km circle (1 m inside it) lies in the box, at every latitude
// and across the line; and the box is no wider than it has to be.
class GeoSearchBoundsCover : public ::testing::TestWithParam<LatLng> {};
// Walks the circle in steps of 0.1° of bearing and checks each point against the box. The radius
// is 99 999 m so that rounding cannot push a point past 100 km.
TEST_P(GeoSearchBoundsCover, HoldsTheWholeCircle) {
  const LatLng p = GetParam();
  const GeoSearchBounds b = GeoSearchBounds::around(p);
  for (int i = 0; i < 3600; ++i) {
    const LatLng q = GeoGeometry::destinationPoint(p, i * 2 * std::numbers::pi / 3600, 99999);
    // Checks the generated point itself, so a failure below is the box's and not
    // destinationPoint's.
    ASSERT_LE(GeoGeometry::haversineDistanceMeters(p, q), 100000);
    EXPECT_GE(q.latitude, b.south) << i;
    EXPECT_LE(q.latitude, b.north) << i;
    // With west greater than east the box is the union of two ranges, so a point needs to pass
    // only one of the two comparisons.
    const bool inLon = b.west <= b.east ? (q.longitude >= b.west && q.longitude <= b.east)
                                        : (q.longitude >= b.west || q.longitude <= b.east);
    EXPECT_TRUE(inLon) << "bearing " << i / 10.0 << ": " << q.latitude << ", " << q.longitude << " not in " << b.west
                       << " .. " << b.east;
    // One missed longitude ends the walk, which keeps a box that is too narrow from printing
    // hundreds of failures.
    if (!inLon) break;
  }
}
INSTANTIATE_TEST_SUITE_P(Table, GeoSearchBoundsCover,
                         ::testing::Values(LatLng{0, 179.5}, LatLng{45, -179.9}, LatLng{60, 10}, LatLng{80, 179},
                                           LatLng{85, 0}, LatLng{-85, -179.5}, LatLng{88, 100}, LatLng{89, 10},
                                           LatLng{89.05, 179.9}, LatLng{89.2, 10}, LatLng{89.6, 0},
                                           LatLng{-89.5, 170}, LatLng{90, 0}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // minus becomes m and the point p: {-85, -179.5} gives
                           // lat_m85p000000_lon_m179p500000.
                           std::string name = "lat_" + std::to_string(info.param.latitude) + "_lon_" +
                                              std::to_string(info.param.longitude);
                           for (char& ch : name) {
                             if (ch == '-') ch = 'm';
                             if (ch == '.') ch = 'p';
                           }
                           return name;
                         });

TEST(GeoSearchBoundsTest, LongitudeHalfWidthIsTheCircleTangent) {
  // asin(sin(100 km / R) / cos φ): the meridians that touch the 100 km circle.
  const auto sixty = GeoSearchBounds::around({60, 0});
  // The plain quotient 0.8993 / cos 60° would give 1.79864, already short of the tangent by more
  // than the tolerance.
  EXPECT_NEAR(sixty.east, 1.7988648717319677, 1e-12);
  EXPECT_NEAR(sixty.west, -1.7988648717319677, 1e-12);
  const auto eightyFive = GeoSearchBounds::around({85, 0});
  // Here the plain quotient gives about 10.319, roughly 545 m short on the ground.
  EXPECT_NEAR(eightyFive.east, 10.374735332159478, 1e-10);
  // 89° is the last whole degree whose circle stays off the pole.
  const auto high = GeoSearchBounds::around({89, 10});
  EXPECT_NEAR(high.north, 89.8993216059187306, 1e-12);
  // So near the pole the plain quotient is far off: about 51.5° against 64.07°.
  EXPECT_NEAR(high.east, 10 + 64.07018214937405, 1e-9);
  EXPECT_NEAR(high.west, 10 - 64.07018214937405, 1e-9);
}

TEST(GeoSearchBoundsTest, AllLongitudesWhereTheCircleCoversAPole) {
  struct Case {
    LatLng p;
    double south, north;
  };
  const double h = GeoSearchBounds::kLatHalfWidthDeg;
  // Each latitude is less than 0.8993° from its pole, so the box is clamped at 90 or -90 on that
  // side and the longitude of p plays no part.
  const Case cases[] = {
      {{89.5, 10}, 89.5 - h, 90},   {{89.5, 100}, 89.5 - h, 90}, {{89.2, -179.9}, 89.2 - h, 90},
      {{89.72, 10}, 89.72 - h, 90}, {{-89.2, 0}, -90, -89.2 + h}, {{-90, 0}, -90, -90 + h},
  };
  for (const Case& c : cases) {
    const auto b = GeoSearchBounds::around(c.p);
    // Compared exactly because allLongitudes() tests for these two values with ==.
    EXPECT_EQ(b.west, -180) << c.p.latitude;
    EXPECT_EQ(b.east, 180) << c.p.latitude;
    EXPECT_DOUBLE_EQ(b.south, c.south) << c.p.latitude;
    EXPECT_DOUBLE_EQ(b.north, c.north) << c.p.latitude;
    EXPECT_TRUE(b.allLongitudes()) << c.p.latitude;
  }
  // At 89° the pole is a full degree away, more than the half-width, so the box keeps its edges.
  EXPECT_FALSE(GeoSearchBounds::around({89, 10}).allLongitudes());
  // Crossing the line is not the same as spanning every longitude: this box runs from 178.6 to
  // -179.6.
  EXPECT_FALSE(GeoSearchBounds::around({0, 179.5}).allLongitudes());
}

}  // namespace
