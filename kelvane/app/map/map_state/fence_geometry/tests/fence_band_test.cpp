/*
 * Tests the band geometry on shapes laid out in metres around one origin, turned into coordinates
 * for the calls and then measured again in metres. Buffered rings are checked first, then the
 * outer and inner rings chosen by zone type, then the hatch lines cut from them. The two interval
 * helpers behind line clipping are tested directly with small exact numbers. The last test times a
 * rebuild and prints the result.
 */
#include "kelvane/app/map/map_state/fence_geometry/fence_band.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <gtest/gtest.h>

using namespace fenceband;

namespace {

constexpr LatLng kOrigin{47.0, 8.0};
const GeoLocalProjection kPlane = GeoLocalProjection::fromOrigin(kOrigin);

std::vector<LatLng> ringFromXY(const std::vector<GeoXY>& xy) {
  std::vector<LatLng> out;
  for (const GeoXY& p : xy) out.push_back(kPlane.toLatLng(p));
  return out;
}

std::vector<GeoXY> toXY(const std::vector<LatLng>& ring) {
  std::vector<GeoXY> out;
  for (const LatLng& p : ring) out.push_back(kPlane.toXY(p));
  return out;
}

// One square of half side 50 m in both windings, so a test can show that the direction of the ring
// does not decide which way is outward.
const std::vector<GeoXY> kSquareCcw{{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
const std::vector<GeoXY> kSquareCw{{-50, -50}, {-50, 50}, {50, 50}, {50, -50}};

// Compares absolute coordinates, so neither the starting corner nor the winding matters. A wrong
// size ends this helper at once, but the calling test carries on.
void expectSquareCorners(const std::vector<LatLng>& ring, double half) {
  ASSERT_EQ(ring.size(), 4u);
  for (const GeoXY& p : toXY(ring)) {
    EXPECT_NEAR(std::abs(p.x()), half, 1e-6);
    EXPECT_NEAR(std::abs(p.y()), half, 1e-6);
  }
}

GeoFence circleFence(ZoneType type, double radius) {
  return GeoFence(1, 1, "c", type, GeoFenceCircle(kOrigin, radius), 0.4);
}

GeoFence squareFence(ZoneType type) { return GeoFence(2, 2, "p", type, GeoFencePolygon(ringFromXY(kSquareCcw)), 0.4); }

}  // namespace

TEST(BufferPolygon, GivesNoRingWhereNoneCanBeFormed) {
  struct Case {
    const char* what;
    std::vector<GeoXY> ring;
    double distance;
  };
  // The tiny triangle has an area of 5e-9 m2, under the 1e-6 limit. In the last case dropping the
  // closing point leaves two points, too few for a ring.
  const Case cases[] = {
      {"two points", {{0, 0}, {10, 0}}, 10},
      {"distance 0", kSquareCcw, 0},
      {"collinear, no area", {{0, 0}, {10, 0}, {20, 0}}, 10},
      {"area below 1e-6 m2", {{0, 0}, {1e-4, 0}, {0, 1e-4}}, 10},
      {"three points, one a closing duplicate", {{0, 0}, {10, 0}, {0, 0}}, 10},
  };
  for (const Case& c : cases) EXPECT_TRUE(bufferPolygonMeters(ringFromXY(c.ring), c.distance).empty()) << c.what;
}

TEST(BufferPolygon, SquareCornersMoveOutwardForPositiveAndInwardForNegativeInEitherWinding) {
  for (const auto& square : {kSquareCcw, kSquareCw}) {
    // Each side moves by the distance: 50 + 10 = 60 outward, 50 - 10 = 40 inward.
    expectSquareCorners(bufferPolygonMeters(ringFromXY(square), 10), 60);
    expectSquareCorners(bufferPolygonMeters(ringFromXY(square), -10), 40);
  }
}

TEST(BufferPolygon, ClosingDuplicateChangesNothing) {
  std::vector<LatLng> ring = ringFromXY(kSquareCcw);
  std::vector<LatLng> closed = ring;
  closed.push_back(ring.front());
  // No tolerance is given here: a repeated corner that still counted towards the ring's mean would
  // shift the projection plane and could change the results slightly.
  EXPECT_EQ(bufferPolygonMeters(closed, 10), bufferPolygonMeters(ring, 10));
}

TEST(BufferPolygon, RepeatedVertexYieldsNoPointAndStraightVertexMovesByTheDistance) {
  // Vertex (50, -50) twice, and (50, 0) on the straight east edge.
  const std::vector<GeoXY> ring{{-50, -50}, {50, -50}, {50, -50}, {50, 0}, {50, 50}, {-50, 50}};
  const std::vector<LatLng> points = ringFromXY(ring);
  const GeoLocalProjection plane = GeoLocalProjection::fromLatLngs(points);
  std::vector<GeoXY> out;
  // The six points average to about (16.7, -8.3), so this plane's origin is not kOrigin. Taking
  // away kOrigin's position brings the results back to the layout's own coordinates.
  for (const LatLng& p : bufferPolygonMeters(points, 10)) out.push_back(plane.toXY(p) + plane.toXY(kOrigin) * -1);
  // (The ring was laid out in another plane than its mean's: agreement to 1 mm.)
  ASSERT_EQ(out.size(), 4u);  // both copies of the repeated vertex dropped
  EXPECT_NEAR(out[0].x(), -60, 1e-3);
  EXPECT_NEAR(out[0].y(), -60, 1e-3);
  EXPECT_NEAR(out[1].x(), 60, 1e-3);  // the straight vertex, moved east by 10
  EXPECT_NEAR(out[1].y(), 0, 1e-3);
  EXPECT_NEAR(out[2].x(), 60, 1e-3);
  EXPECT_NEAR(out[2].y(), 60, 1e-3);
}

TEST(WarningBand, RingsFollowTheZoneTypeAndShape) {
  struct Case {
    const char* what;
    GeoFence fence;
    double distance;
    double outerHalfOrRadius;  // square half side, or circle radius
    double innerHalfOrRadius;  // 0: no inner ring
  };
  // A restricted zone's band grows outward from its edge (100 to 130), an allowed zone's grows
  // inward (100 to 70). Once the distance reaches an allowed circle's radius no inner ring is
  // left, and the band is the whole disc.
  const Case cases[] = {
      {"restricted circle", circleFence(ZoneType::restricted, 100), 30, 130, 100},
      {"allowed circle", circleFence(ZoneType::allowed, 100), 30, 100, 70},
      {"allowed circle, distance equals radius", circleFence(ZoneType::allowed, 100), 100, 100, 0},
      {"allowed circle, distance above radius", circleFence(ZoneType::allowed, 100), 150, 100, 0},
      {"restricted polygon", squareFence(ZoneType::restricted), 10, 60, 50},
      {"allowed polygon", squareFence(ZoneType::allowed), 10, 50, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto outer = warningOuterPoints(c.fence, c.distance);
    const auto inner = warningInnerPoints(c.fence, c.distance);
    if (c.fence.circle()) {
      ASSERT_EQ(outer.size(), size_t(kBandCircleSides));
      for (const LatLng& p : outer) EXPECT_NEAR(GeoGeometry::haversineDistanceMeters(kOrigin, p), c.outerHalfOrRadius, 1e-3);
      if (c.innerHalfOrRadius == 0) {
        EXPECT_TRUE(inner.empty());
      } else {
        ASSERT_EQ(inner.size(), size_t(kBandCircleSides));
        for (const LatLng& p : inner) EXPECT_NEAR(GeoGeometry::haversineDistanceMeters(kOrigin, p), c.innerHalfOrRadius, 1e-3);
      }
    } else {
      expectSquareCorners(outer, c.outerHalfOrRadius);
      expectSquareCorners(inner, c.innerHalfOrRadius);
    }
  }
}

TEST(WarningHatches, LieOnWholeTwentyMetreOffsetsInsideTheBandOnly) {
  const GeoFence fence = circleFence(ZoneType::restricted, 100);
  const auto segments = warningHatches(fence, 40);
  ASSERT_FALSE(segments.empty());
  std::vector<LatLng> all = warningOuterPoints(fence, 40);
  const auto inner = warningInnerPoints(fence, 40);
  all.insert(all.end(), inner.begin(), inner.end());
  // Hatch offsets count from the origin of the plane built from both rings together. Measured in a
  // plane with another origin, they would no longer be multiples of 20.
  const GeoLocalProjection band = GeoLocalProjection::fromLatLngs(all);
  // Unit normal to the 45° hatch direction: its dot product with a point is the signed distance of
  // that point's hatch line from the plane's origin.
  const GeoXY v(-std::sin(std::numbers::pi / 4), std::cos(std::numbers::pi / 4));
  double lastOffset = -1e18;
  for (const HatchSegment& s : segments) {
    ASSERT_EQ(s.size(), 2u);
    const GeoXY a = band.toXY(s[0]), b = band.toXY(s[1]);
    const double offset = v.dot(a);
    // An offset of 60 gives 3 and passes; 63 would give 3.15 and miss by 0.15.
    EXPECT_NEAR(offset / 20, std::round(offset / 20), 1e-6);
    EXPECT_NEAR(v.dot(b), offset, 1e-6);
    // Equal offsets are allowed because the inner ring can split one line into two pieces; the
    // small slack absorbs rounding.
    EXPECT_GE(offset, lastOffset - 1e-9);  // ascending line by line
    lastOffset = offset;
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    EXPECT_GE(len, 0.5);
    // South-west to north-east, outside the zone and within the band.
    EXPECT_GT(b.x(), a.x());
    const LatLng mid{(s[0].latitude + s[1].latitude) / 2, (s[0].longitude + s[1].longitude) / 2};
    const double r = GeoGeometry::haversineDistanceMeters(kOrigin, mid);
    // The band ends at 100 + 40 = 140 m, with half a metre of slack.
    EXPECT_LE(r, 140.5);
    // The inner ring is a polygon with its corners on the 100 m circle, so its sides run slightly
    // inside that radius and a piece may start just under 100 m.
    EXPECT_GE(GeoGeometry::haversineDistanceMeters(kOrigin, s[0]), 99.5);
  }
}

TEST(WarningHatches, AllowedCircleNoWiderThanItsBandIsHatchedAcrossTheWholeDisc) {
  // With the distance equal to the radius there is no inner ring to cut out, so lines cross the
  // disc unbroken.
  const auto segments = warningHatches(circleFence(ZoneType::allowed, 100), 100);
  ASSERT_FALSE(segments.empty());
  bool crossesCentre = false;
  for (const HatchSegment& s : segments) {
    const double a = GeoGeometry::haversineDistanceMeters(kOrigin, s[0]);
    const double b = GeoGeometry::haversineDistanceMeters(kOrigin, s[1]);
    EXPECT_NEAR(a, 100, 1.0);  // every piece runs rim to rim
    EXPECT_NEAR(b, 100, 1.0);
    // A full diameter is 200 m. At 20 m from the centre a chord is still 196 m, at 40 m only 183
    // m, so passing 190 needs a line close to the centre.
    if (GeoGeometry::haversineDistanceMeters(s[0], s[1]) > 190) crossesCentre = true;
  }
  EXPECT_TRUE(crossesCentre);
}

TEST(LinePolygonIntervals, LineThroughAVertexWhereTheRingCrossesCountsOnce) {
  const GeoXY u(1, 0), v(0, 1);
  // A diamond; the line y = 0 passes through its left and right vertices.
  const std::vector<GeoXY> diamond{{-10, 0}, {0, -10}, {10, 0}, {0, 10}};
  // Two edges meet at each of these vertices. Counting both would give the crossings -10, -10, 10,
  // 10, which pair into empty intervals instead of one from -10 to 10.
  EXPECT_EQ(linePolygonIntervals(u, v, diamond, 0), (std::vector<Interval>{{-10, 10}}));
  EXPECT_EQ(linePolygonIntervals(u, v, diamond, 5), (std::vector<Interval>{{-5, 5}}));
  EXPECT_TRUE(linePolygonIntervals(u, v, diamond, 20).empty());
  // An edge lying on the line is skipped; its neighbours still cross at its ends.
  const std::vector<GeoXY> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // The bottom edge runs along the line and gives no crossing of its own; the two upright edges
  // supply 0 and 10.
  EXPECT_EQ(linePolygonIntervals(u, v, square, 0), (std::vector<Interval>{{0, 10}}));
}

TEST(SubtractIntervals, HolesRemoveSplitOrLeaveIntervals) {
  struct Case {
    const char* what;
    std::vector<Interval> intervals, holes, expected;
  };
  // A hole that merely touches an end removes nothing and leaves no zero-length piece. Holes may
  // come in any order, but the remaining pieces are expected in ascending order.
  const Case cases[] = {
      {"no intervals", {}, {{0, 1}}, {}},
      {"no holes", {{0, 10}}, {}, {{0, 10}}},
      {"hole covers", {{2, 8}}, {{0, 10}}, {}},
      {"hole strictly inside splits", {{0, 10}}, {{4, 6}}, {{0, 4}, {6, 10}}},
      {"hole touching the end", {{0, 10}}, {{10, 12}}, {{0, 10}}},
      {"hole touching the start", {{0, 10}}, {{-2, 0}}, {{0, 10}}},
      {"unsorted holes", {{0, 10}}, {{7, 8}, {2, 3}}, {{0, 2}, {3, 7}, {8, 10}}},
      {"hole over the start", {{0, 10}}, {{-5, 3}}, {{3, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(subtractIntervals(c.intervals, c.holes), c.expected) << c.what;
}

// How long one band with its hatching takes to build (a layer rebuild, never a frame):
// printed, not asserted.
TEST(WarningHatches, MeasureOneBandRebuild) {
  const GeoFence fence = circleFence(ZoneType::restricted, 2000);
  const auto start = std::chrono::steady_clock::now();
  size_t segments = 0;
  constexpr int kRuns = 20;
  // Summing the sizes makes use of what each run builds, and the time below is averaged over the
  // 20 runs.
  for (int i = 0; i < kRuns; ++i) segments += warningHatches(fence, 100).size() + warningOuterPoints(fence, 100).size();
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRuns;
  std::printf("band and hatching of a 2 km circle, 100 m band: %.1f us per rebuild (%zu pieces)\n", us,
              segments / kRuns);
  EXPECT_GT(segments, 0u);
}
