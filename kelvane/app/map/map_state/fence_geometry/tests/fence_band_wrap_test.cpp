// Bands of fences where a straight reading of the coordinates goes wrong: across the
// ±180° meridian, and allowed polygons too narrow for their band.
#include "kelvane/app/map/map_state/fence_geometry/fence_band.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace fenceband;

namespace {

// A box of about 2.2 km by 1.1 km centred on the equator at the given longitude, counter-
// clockwise from its south-west corner.
std::vector<LatLng> boxAt(double centreLon) {
  const double w = GeoGeometry::normalizeLongitude(centreLon - 0.01);
  const double e = GeoGeometry::normalizeLongitude(centreLon + 0.01);
  return {{-0.005, w}, {-0.005, e}, {0.005, e}, {0.005, w}};
}

// The ring moved by whole degrees east, longitudes brought back into -180..180.
std::vector<LatLng> shifted(const std::vector<LatLng>& ring, double eastDeg) {
  std::vector<LatLng> out;
  for (const LatLng& p : ring) out.push_back({p.latitude, GeoGeometry::normalizeLongitude(p.longitude + eastDeg)});
  return out;
}

void expectSameRing(const std::vector<LatLng>& got, const std::vector<LatLng>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].latitude, want[i].latitude, 1e-9);
    EXPECT_NEAR(GeoGeometry::longitudeDeltaDeg(want[i].longitude, got[i].longitude), 0, 1e-9);
  }
}

struct WrapCase {
  const char* name;
  ZoneType type;
  double eastDeg;  // the box at 0° moved this far east
};

class BandAcrossTheLine : public ::testing::TestWithParam<WrapCase> {};

}  // namespace

// The band and the hatching of a fence across ±180° are those of the same fence at 0°,
// moved: not a ring the long way round the earth with millions of hatch lines.
TEST_P(BandAcrossTheLine, IsTheBandOfTheSameFenceAnywhereElse) {
  const WrapCase& c = GetParam();
  const std::vector<LatLng> home = boxAt(0);
  const GeoFence atZero(1, 1, "a", c.type, GeoFencePolygon(home), 0.4);
  const GeoFence moved(1, 1, "a", c.type, GeoFencePolygon(shifted(home, c.eastDeg)), 0.4);
  constexpr double kDistance = 40;

  expectSameRing(warningOuterPoints(moved, kDistance), shifted(warningOuterPoints(atZero, kDistance), c.eastDeg));
  expectSameRing(warningInnerPoints(moved, kDistance), shifted(warningInnerPoints(atZero, kDistance), c.eastDeg));

  const auto want = warningHatches(atZero, kDistance);
  const auto got = warningHatches(moved, kDistance);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    expectSameRing(got[i], shifted(want[i], c.eastDeg));
  }
}

INSTANTIATE_TEST_SUITE_P(Fences, BandAcrossTheLine,
                         ::testing::Values(WrapCase{"restricted_on_the_line", ZoneType::restricted, 180},
                                           WrapCase{"allowed_on_the_line", ZoneType::allowed, 180},
                                           WrapCase{"allowed_just_west", ZoneType::allowed, 179.995},
                                           WrapCase{"restricted_just_east", ZoneType::restricted, -179.996}),
                         [](const auto& info) { return std::string(info.param.name); });

// A circle on the line: its rings come out of the sphere already wrapped into -180..180.
TEST(CircleBandAcrossTheLine, IsTheBandOfTheSameCircleAtZero) {
  for (const ZoneType type : {ZoneType::restricted, ZoneType::allowed}) {
    SCOPED_TRACE(type == ZoneType::restricted ? "restricted" : "allowed");
    const GeoFence atZero(1, 1, "c", type, GeoFenceCircle({-16.8, 0}, 300), 0.4);
    const GeoFence onLine(1, 1, "c", type, GeoFenceCircle({-16.8, 180}, 300), 0.4);
    expectSameRing(warningOuterPoints(onLine, 40), shifted(warningOuterPoints(atZero, 40), 180));
    expectSameRing(warningInnerPoints(onLine, 40), shifted(warningInnerPoints(atZero, 40), 180));
    const auto want = warningHatches(atZero, 40);
    const auto got = warningHatches(onLine, 40);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) expectSameRing(got[i], shifted(want[i], 180));
  }
}

namespace {

struct NarrowCase {
  const char* name;
  std::vector<GeoXY> ring;  // metres about kNarrowOrigin
  double distance;
  bool hole;
};

constexpr LatLng kNarrowOrigin{-16.8, 178.5};
const GeoLocalProjection kNarrowPlane = GeoLocalProjection::fromOrigin(kNarrowOrigin);

std::vector<LatLng> narrowRingFromXY(const std::vector<GeoXY>& xy) {
  std::vector<LatLng> out;
  for (const GeoXY& p : xy) out.push_back(kNarrowPlane.toLatLng(p));
  return out;
}

class NarrowAllowedPolygon : public ::testing::TestWithParam<NarrowCase> {};

}  // namespace

// An allowed polygon narrower than twice its warning distance has no room for a hole: the
// whole zone is band, as for a circle no wider than its band. Its band never leaves the zone.
TEST_P(NarrowAllowedPolygon, KeepsItsBandInsideTheZone) {
  const NarrowCase& c = GetParam();
  const std::vector<LatLng> ring = narrowRingFromXY(c.ring);
  const GeoFence fence(3, 3, "n", ZoneType::allowed, GeoFencePolygon(ring), 0.4);

  const auto inner = warningInnerPoints(fence, c.distance);
  EXPECT_EQ(inner.size() >= 3, c.hole);
  for (const LatLng& p : inner) EXPECT_TRUE(GeoGeometry::pointInPolygon(p, ring));
  EXPECT_FALSE(GeoGeometry::polygonEdgesIntersect(inner, ring));

  const auto hatches = warningHatches(fence, c.distance);
  ASSERT_FALSE(hatches.empty());
  for (const HatchSegment& s : hatches) {
    const GeoXY a = kNarrowPlane.toXY(s[0]), b = kNarrowPlane.toXY(s[1]);
    const LatLng mid = kNarrowPlane.toLatLng((a + b) * 0.5);
    EXPECT_TRUE(GeoGeometry::pointInPolygon(mid, ring)) << mid.latitude << " " << mid.longitude;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, NarrowAllowedPolygon,
    ::testing::Values(NarrowCase{"triangle_80m_band_40m", {{-40, -23.09}, {40, -23.09}, {0, 46.19}}, 40, false},
                      NarrowCase{"triangle_80m_band_10m", {{-40, -23.09}, {40, -23.09}, {0, 46.19}}, 10, true},
                      NarrowCase{"strip_60m_band_40m", {{-500, -30}, {500, -30}, {500, 30}, {-500, 30}}, 40, false},
                      NarrowCase{"strip_60m_band_29m", {{-500, -30}, {500, -30}, {500, 30}, {-500, 30}}, 29, true},
                      NarrowCase{"clockwise_triangle_band_40m", {{0, 46.19}, {40, -23.09}, {-40, -23.09}}, 40, false},
                      // The thin arm's offset folds over, but stays inside the zone.
                      NarrowCase{"l_shape_with_a_thin_arm", {{0, 0}, {400, 0}, {400, 20}, {40, 20}, {40, 400}, {0, 400}},
                                 15, true},
                      // The corridor's offset lines cross and run outside the corridor.
                      NarrowCase{"dumbbell_with_a_thin_corridor",
                                 {{-200, -50}, {-100, -50}, {-100, -5}, {100, -5}, {100, -50}, {200, -50},
                                  {200, 50}, {100, 50}, {100, 5}, {-100, 5}, {-100, 50}, {-200, 50}},
                                 15, false}),
    [](const auto& info) { return std::string(info.param.name); });
