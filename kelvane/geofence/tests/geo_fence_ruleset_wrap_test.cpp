// Arming, go-to and rule-set offsets for fences across the ±180° meridian and round a
// pole: the decisions must be those of the same fences anywhere else.
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/geofence/tests/fence_test_support.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_ruleset_builder.h"
#include "geo/src/geo_geometry.h"

namespace {

using namespace fencetest;

// Taveuni, Fiji, lies on the line.
constexpr double kLat = -16.8;

struct ArmCase {
  const char* name;
  std::vector<GeoFence> fences;
  LatLng aircraft;
  std::vector<int64_t> sent;  // empty: refused with error
  const char* error;
};
class GeoFenceArmingAcrossTheLine : public ::testing::TestWithParam<ArmCase> {};
TEST_P(GeoFenceArmingAcrossTheLine, Decides) {
  const ArmCase& c = GetParam();
  auto r = builder.buildForCurrentPosition(c.aircraft, c.fences, 40);
  if (c.sent.empty()) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(message(r.error()), c.error);
  } else {
    ASSERT_TRUE(r.ok()) << r.error()->format();
    EXPECT_EQ(ids(r->fences), c.sent);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Table, GeoFenceArmingAcrossTheLine,
    ::testing::Values(
        ArmCase{"allowed_circle_contains_its_centre", {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000)},
                {kLat, 179.999}, {1}, ""},
        ArmCase{"allowed_circle_east_of_the_line", {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000)},
                {kLat, -179.995}, {1}, ""},
        ArmCase{"allowed_box_across_the_line", {box(1, ZoneType::allowed, -17, 179.9, -16.6, -179.9)},
                {kLat, -179.95}, {1}, ""},
        ArmCase{"at_the_centre_of_a_restricted_circle",
                {box(1, ZoneType::allowed, -17, 179.9, -16.6, -179.9),
                 circle(2, ZoneType::restricted, {kLat, 179.9995}, 500)},
                {kLat, 179.9995}, {}, "flight inside restricted area is not possible"},
        ArmCase{"restricted_circle_across_the_line_is_sent",
                {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000),
                 circle(2, ZoneType::restricted, {kLat, -179.99}, 300)},
                {kLat, 179.995}, {2, 1}, ""},
        // Overlaps the east rim of the allowed circle, the aircraft's side of the line.
        ArmCase{"restricted_box_overlapping_the_rim_across_the_line",
                {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000),
                 box(2, ZoneType::restricted, kLat - 0.01, -179.985, kLat + 0.01, -179.95)},
                {kLat, 179.999}, {2, 1}, ""},
        ArmCase{"restricted_on_the_far_side_of_the_earth_is_not_sent",
                {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000),
                 box(2, ZoneType::restricted, -17, -0.5, -16.6, 0.5)},
                {kLat, 179.999}, {1}, ""},
        ArmCase{"outside_the_allowed_circle", {circle(1, ZoneType::allowed, {kLat, 179.999}, 2000)},
                {kLat, -179.97}, {}, "flight outside the allowed area is not possible"},
        // Round the north pole: the aircraft at its centre, and beyond the pole.
        ArmCase{"allowed_circle_round_the_pole", {circle(1, ZoneType::allowed, {89.95, 30}, 10000)},
                {89.95, 30}, {1}, ""},
        ArmCase{"allowed_circle_round_the_pole_far_side", {circle(1, ZoneType::allowed, {89.95, 30}, 10000)},
                {89.99, -150}, {1}, ""},
        ArmCase{"restricted_circle_round_the_pole",
                {circle(1, ZoneType::allowed, {89.9, 0}, 40000), circle(2, ZoneType::restricted, {89.99, 90}, 3000)},
                {90, 0}, {}, "flight inside restricted area is not possible"},
        // A polygon round a pole has no plane of north and east offsets to be drawn in
        // (every vertex at one latitude gives every north offset 0): refused, never sent
        // as a zone without area.
        ArmCase{"allowed_polygon_round_the_pole",
                {polygon(1, ZoneType::allowed, {{89.9, 0}, {89.9, 90}, {89.9, 180}, {89.9, -90}})},
                {89.95, 45}, {}, "Invalid argument(s): Polygon geofence must not enclose a pole"},
        ArmCase{"restricted_polygon_round_the_pole_in_an_allowed_circle",
                {circle(1, ZoneType::allowed, {89.5, 0}, 60000),
                 polygon(2, ZoneType::restricted, {{89.8, 10}, {89.8, 130}, {89.8, -110}})},
                {89.5, 0}, {}, "Invalid argument(s): Polygon geofence must not enclose a pole"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeoFenceRulesetWrap, ACircleRoundAPoleEncodesItsCentreAndRadius) {
  for (const LatLng centre : {LatLng{90, 0}, LatLng{-90, 0}, LatLng{89.99, -150}}) {
    const Bytes b = GeoFenceRulesetBuilder::encodeRecord(circle(1, ZoneType::restricted, centre, 5000), 40);
    ASSERT_EQ(b.size(), 39u);
    EXPECT_EQ(f64At(b, 7), centre.latitude);
    EXPECT_EQ(f64At(b, 15), centre.longitude);
    EXPECT_EQ(f32At(b, 35), 5000.0f);
  }
}

struct LineGotoCase {
  const char* name;
  LatLng aircraft;
  LatLng target;
  const char* error;  // empty: allowed
};
class GeoFenceGotoAcrossTheLine : public ::testing::TestWithParam<LineGotoCase> {};
TEST_P(GeoFenceGotoAcrossTheLine, Decides) {
  // An allowed box just west of the line; a restricted circle on the line at its east edge.
  const std::vector<GeoFence> fences = {
      box(1, ZoneType::allowed, -17, 179.98, -16.6, 180),
      circle(2, ZoneType::restricted, {kLat, 179.9995}, 500),
      box(3, ZoneType::allowed, -17, -179.99, -16.6, -179.9),
  };
  Status s = builder.validateTargetForGoto(GetParam().aircraft, fences, GetParam().target);
  expectDecision(s, GetParam().error);
}
INSTANTIATE_TEST_SUITE_P(
    Table, GeoFenceGotoAcrossTheLine,
    ::testing::Values(LineGotoCase{"into_the_restricted_centre", {kLat, 179.99}, {kLat, 179.9995},
                               "GoTo target is inside restricted geofence"},
                      LineGotoCase{"into_the_restricted_part_east_of_the_line", {kLat, 179.99}, {kLat, -179.999},
                               "GoTo target is inside restricted geofence"},
                      LineGotoCase{"within_the_allowed_box", {kLat, 179.99}, {-16.9, 179.985}, ""},
                      // Inside the other allowed box, which is not around the aircraft.
                      LineGotoCase{"into_the_other_allowed_box", {kLat, 179.99}, {kLat, -179.95},
                               "GoTo target is outside allowed geofence"}),
    [](const auto& info) { return std::string(info.param.name); });

// The (north, east) offsets of a polygon record's vertices after the base point.
std::vector<std::pair<float, float>> offsets(const GeoFence& f) {
  const Bytes b = GeoFenceRulesetBuilder::encodeRecord(f, 40);
  std::vector<std::pair<float, float>> out;
  for (size_t at = 35; at + 8 <= b.size(); at += 8) out.emplace_back(f32At(b, at), f32At(b, at + 4));
  return out;
}

TEST(GeoFenceRulesetWrap, PolygonAcrossTheLineHasShortEastOffsets) {
  const GeoFence across = polygon(1, ZoneType::restricted, {{0, 179.99}, {0, -179.99}, {0.01, -179.99}, {0.01, 179.99}});
  const auto got = offsets(across);
  ASSERT_EQ(got.size(), 3u);
  const double metresPerDegree = kDegToRad * kEarthRadiusMeters;
  EXPECT_NEAR(got[0].second, 0.02 * metresPerDegree, 1e-3);  // about +2 224 m
  EXPECT_NEAR(got[1].second, 0.02 * metresPerDegree * std::cos(0.01 * kDegToRad), 1e-3);
  EXPECT_NEAR(got[2].second, 0, 1e-3);
  EXPECT_NEAR(got[1].first, 0.01 * metresPerDegree, 1e-3);

  // The same shape west of the line gives the negative offsets, and the same shape on the
  // prime meridian the same numbers.
  const GeoFence mirrored = polygon(2, ZoneType::restricted, {{0, -179.99}, {0, 179.99}, {0.01, 179.99}, {0.01, -179.99}});
  EXPECT_NEAR(offsets(mirrored)[0].second, -0.02 * metresPerDegree, 1e-3);
  const GeoFence atZero = polygon(3, ZoneType::restricted, {{0, -0.01}, {0, 0.01}, {0.01, 0.01}, {0.01, -0.01}});
  const auto zero = offsets(atZero);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(got[i].first, zero[i].first, 1e-3) << i;
    EXPECT_NEAR(got[i].second, zero[i].second, 1e-3) << i;
  }
}

}  // namespace
