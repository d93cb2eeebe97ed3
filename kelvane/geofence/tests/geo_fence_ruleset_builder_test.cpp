/*
 * Tests how a fence list becomes the binary rule set for an aircraft, and how a go-to target is
 * judged against the same fences. Small fences with known geometry go through the shared builder,
 * and the results are checked as exact bytes, sent ids or error texts. One path picks and orders
 * the fences for a position before encoding them; the other encodes a given list as it stands,
 * which lets a test reach the encoder's own refusals. The parameter tables cover the size limits,
 * the refusals and the go-to decisions.
 */
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/geofence/tests/fence_test_support.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_ruleset_builder.h"

namespace {

using namespace fencetest;

// Writes lower-case byte pairs with single spaces between them and none at the ends, the form of
// the expected literal, so a mismatch prints as two strings that can be compared by eye.
std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[b[i] >> 4]);
    out.push_back(digits[b[i] & 15]);
  }
  return out;
}

// Axis-aligned box, counter-clockwise in (lon, lat).

TEST(GeoFenceRulesetBytes, AllowedCircleExactBlob) {
  const LatLng aircraft{25.2049, 55.2708};
  auto r = builder.buildForCurrentPosition(aircraft, {circle(7, ZoneType::allowed, {25.2048, 55.2708}, 150)}, 40);
  ASSERT_TRUE(r.ok()) << r.error()->format();
  // Numbers are little-endian. The length after the first byte is 0x22 = 34, the 39-byte record
  // less its 5-byte head. Next come 0 for allowed, 1 for circle, latitude and longitude as
  // doubles, then the floats 0 and 40 (00 00 20 42). The payload length 4 covers one float, the
  // radius 150 (00 00 16 43).
  EXPECT_EQ(hex(r->bytes),
            "01 22 00 00 00 00 01 86 38 d6 c5 6d 34 39 40 df e0 0b 93 a9 a2 4b 40 00 00 00 00 00 00 20 42 04 00 00 "
            "00 00 00 16 43");
  EXPECT_EQ(ids(r->fences), (std::vector<int64_t>{7}));
}

TEST(GeoFenceRulesetBytes, RestrictedPolygonOffsetsUseEachVertexLatitude) {
  const GeoFence f = polygon(3, ZoneType::restricted, {{25.0, 55.0}, {25.0, 55.001}, {25.001, 55.001}, {25.001, 55.0}});
  auto r = builder.buildFromOrderedFences({f}, 40);
  ASSERT_TRUE(r.ok()) << r.error()->format();
  const Bytes& b = r->bytes;
  // The first vertex is the base point in the 35-byte fixed part, and each further vertex adds two
  // floats: 35 + 3 * 8 = 59. The length field leaves out the first 5 bytes (54), and the payload
  // length counts only the offsets (24).
  ASSERT_EQ(b.size(), 59u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(u32At(b, 1), 54u);
  EXPECT_EQ(b[5], 1);  // prohibit_in
  EXPECT_EQ(b[6], 0);  // polygon
  EXPECT_EQ(f64At(b, 7), 25.0);
  EXPECT_EQ(f64At(b, 15), 55.0);
  EXPECT_EQ(f32At(b, 23), 0.0f);
  EXPECT_EQ(f32At(b, 27), 40.0f);
  EXPECT_EQ(u32At(b, 31), 24u);
  // Pairs of north and east metres from the first vertex. Both eastern corners lie 0.001° east,
  // but the one at 25.001° gets 100.7760 and the one at 25.0° gets 100.7768, because the cosine is
  // taken at the vertex's own latitude. Using the base latitude for both would fail here.
  const float expected[6] = {0, 100.77682495117188f, 111.1949234008789f, 100.77600860595703f, 111.1949234008789f, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f32At(b, 35 + 4 * size_t(i)), expected[i]) << i;
}

struct LimitCase {
  const char* name;
  int circles;        // allowed circles around the aircraft
  int polygonPoints;  // or one allowed polygon of this many vertices
  size_t bytes;       // 0 when refused
  const char* error;
};
class GeoFenceRulesetLimits : public ::testing::TestWithParam<LimitCase> {};
// Both limits are inclusive: 16 records and 1024 bytes pass. Seventeen circles take only 17 * 39 =
// 663 bytes, so that case can fail on the count alone, while the oversized cases hold at most four
// records and can fail on the size alone.
TEST_P(GeoFenceRulesetLimits, CountAndSize) {
  const LimitCase& c = GetParam();
  const LatLng aircraft{10, 20};
  std::vector<GeoFence> fences;
  // Every circle is centred on the aircraft, so each one contains it and is selected; a circle
  // elsewhere would be left out and would not count towards the limits.
  for (int i = 0; i < c.circles; ++i) fences.push_back(circle(i + 1, ZoneType::allowed, aircraft, 100 + i));
  if (c.polygonPoints) {
    // A ring of n vertices takes 35 + 8 * (n - 1) bytes, as the first vertex is the base point:
    // 124 vertices give 1019 bytes, 125 give 1027.
    fences.push_back(polygon(1, ZoneType::allowed, GeoFenceCircle(aircraft, 5000).toPolygonPoints(c.polygonPoints)));
  }
  auto r = builder.buildForCurrentPosition(aircraft, fences, 40);
  if (c.bytes) {
    ASSERT_TRUE(r.ok()) << r.error()->format();
    EXPECT_EQ(r->bytes.size(), c.bytes);
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(message(r.error()), c.error);
  }
}
INSTANTIATE_TEST_SUITE_P(Table, GeoFenceRulesetLimits,
                         ::testing::Values(LimitCase{"sixteen_rules", 16, 0, 16 * 39, ""},
                                           LimitCase{"seventeen_rules", 17, 0, 0, "too many rules"},
                                           LimitCase{"polygon_1019_bytes", 0, 124, 35 + 8 * 123, ""},
                                           LimitCase{"polygon_1027_bytes", 0, 125, 0, "rules data too large"},
                                           LimitCase{"exactly_1024_bytes", 3, 110, 3 * 39 + 35 + 8 * 109, ""},
                                           LimitCase{"1032_bytes", 3, 111, 0, "rules data too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeoFenceRulesetOrder, RestrictedFirstByFirstTouchThenAllowed) {
  // Aircraft at the origin inside A and B; R2 overlaps both, R1 only B, R3 neither.
  const GeoFence r1 = box(1, ZoneType::restricted, -0.1, 1.4, 0.1, 1.6);
  const GeoFence a = box(2, ZoneType::allowed, -1, -2, 1, 1);
  const GeoFence r2 = box(3, ZoneType::restricted, 0.4, -0.1, 0.6, 0.1);
  const GeoFence r3 = box(4, ZoneType::restricted, 4.9, 4.9, 5.1, 5.1);
  const GeoFence b = box(5, ZoneType::allowed, -1, -1, 1, 2);
  const GeoFence elsewhere = box(6, ZoneType::allowed, 10, 10, 11, 11);
  const std::vector<GeoFence> fences = {r1, a, r2, r3, b, elsewhere};
  auto r = builder.buildForCurrentPosition({0, 0}, fences, 25);
  ASSERT_TRUE(r.ok()) << r.error()->format();
  // The allowed fences around the aircraft are walked in list order. A (2) brings in R2 (3), then
  // B (5) brings in R1 (1), while R2 is not taken twice. So R2 precedes R1 although R1 comes first
  // in the list, and the allowed fences follow in their own order.
  EXPECT_EQ(ids(r->fences), (std::vector<int64_t>{3, 1, 2, 5}));
  Bytes expected;
  for (const GeoFence* f : {&r2, &r1, &a, &b}) {
    const Bytes rec = GeoFenceRulesetBuilder::encodeRecord(*f, 25);
    expected.insert(expected.end(), rec.begin(), rec.end());
  }
  // The rule set is the plain concatenation of the records in sending order, with no header or
  // separator around them.
  EXPECT_EQ(r->bytes, expected);
}

TEST(GeoFenceRulesetOrder, ContainedRestrictedCircleIsSentAndGeometryLessFencesDropped) {
  const GeoFence allowed = box(1, ZoneType::allowed, -1, -1, 1, 1);
  const GeoFence innerCircle = circle(2, ZoneType::restricted, {0.5, 0.5}, 1000);
  // A restricted circle of radius 0 at the aircraft's own position must neither refuse the flight
  // nor be sent, and the two-point allowed polygon is likewise passed over. Neither has an area,
  // so both are dropped before the position is tested.
  const GeoFence zeroCircle = circle(3, ZoneType::restricted, {0, 0}, 0);
  const GeoFence twoPoints = polygon(4, ZoneType::allowed, {{0, 0}, {0.1, 0.1}});
  auto r = builder.buildForCurrentPosition({0, 0}, {allowed, innerCircle, zeroCircle, twoPoints}, 10);
  ASSERT_TRUE(r.ok()) << r.error()->format();
  EXPECT_EQ(ids(r->fences), (std::vector<int64_t>{2, 1}));
  // And an allowed polygon that lies wholly inside a restricted circle contains the
  // allowed polygon's own vertices: detected by the sample points, not by edges.
  EXPECT_TRUE(GeoFenceRulesetBuilder::fencesIntersectOrContain(circle(9, ZoneType::restricted, {0, 0}, 500000),
                                                               box(8, ZoneType::allowed, -0.1, -0.1, 0.1, 0.1)));
  EXPECT_FALSE(GeoFenceRulesetBuilder::fencesIntersectOrContain(circle(9, ZoneType::restricted, {3, 3}, 1000),
                                                                box(8, ZoneType::allowed, -0.1, -0.1, 0.1, 0.1)));
}

struct FailureCase {
  const char* name;
  std::vector<GeoFence> fences;
  LatLng aircraft;
  const char* error;
};
class GeoFenceRulesetBuildFailures : public ::testing::TestWithParam<FailureCase> {};
// The restricted check comes before the allowed one: a lone restricted circle around the aircraft
// reports the restricted area, although no allowed fence holds the aircraft either. A point on a
// restricted edge counts as inside, as with {0, 0.25} on the southern side of the box.
TEST_P(GeoFenceRulesetBuildFailures, Texts) {
  auto r = builder.buildForCurrentPosition(GetParam().aircraft, GetParam().fences, 40);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(isInternalError(r.error()));
  EXPECT_EQ(message(r.error()), GetParam().error);
}
INSTANTIATE_TEST_SUITE_P(
    Table, GeoFenceRulesetBuildFailures,
    ::testing::Values(
        FailureCase{"no_fences", {}, {0, 0}, "flight outside the allowed area is not possible"},
        FailureCase{"only_far_allowed", {box(1, ZoneType::allowed, 1, 1, 2, 2)}, {0, 0},
                    "flight outside the allowed area is not possible"},
        FailureCase{"only_restricted_elsewhere", {box(1, ZoneType::restricted, 1, 1, 2, 2)}, {0, 0},
                    "flight outside the allowed area is not possible"},
        FailureCase{"on_restricted_boundary",
                    {box(1, ZoneType::allowed, -1, -1, 1, 1), box(2, ZoneType::restricted, 0, 0, 0.5, 0.5)},
                    {0, 0.25},
                    "flight inside restricted area is not possible"},
        FailureCase{"inside_restricted_only", {circle(1, ZoneType::restricted, {0, 0}, 100)}, {0, 0},
                    "flight inside restricted area is not possible"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeoFenceRulesetBuild, AllowedBoundaryCountsAsInside) {
  // Latitude 1 is the northern edge of the box. With restricted edges also counting as inside, a
  // point on both kinds of edge is refused. The size is one four-corner polygon: 35 bytes and
  // three offsets.
  auto r = builder.buildForCurrentPosition({1, 0.5}, {box(1, ZoneType::allowed, -1, -1, 1, 1)}, 40);
  ASSERT_TRUE(r.ok()) << r.error()->format();
  EXPECT_EQ(r->bytes.size(), 35u + 24u);
}

TEST(GeoFenceRulesetBuild, EncodingFailuresAreErrors) {
  // Building from an ordered list skips the selection that drops fences without an area, so a
  // two-point polygon reaches the encoder and must come back as an error.
  auto shortPolygon = builder.buildFromOrderedFences({polygon(1, ZoneType::allowed, {{0, 0}, {1, 1}})}, 40);
  ASSERT_FALSE(shortPolygon.ok());
  EXPECT_NE(message(shortPolygon.error()).find("Polygon geofence must have at least 3 points"), std::string::npos);

  const GeoFence ok = circle(1, ZoneType::allowed, {0, 0}, 100);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(builder.buildFromOrderedFences({ok}, nan).ok());
  // 1e300 here and the radius 1e39 below are finite doubles beyond the largest 32-bit float, about
  // 3.4e38, and these fields are written as 32-bit floats.
  EXPECT_FALSE(builder.buildFromOrderedFences({ok}, 1e300).ok());
  EXPECT_FALSE(builder.buildFromOrderedFences({circle(1, ZoneType::allowed, {0, 0}, 1e39)}, 40).ok());
  EXPECT_FALSE(builder.buildFromOrderedFences({circle(1, ZoneType::allowed, {nan, 0}, 10)}, 40).ok());
  // An empty ordered list gives an empty rule set and no error, whereas building for a position
  // with no fences is refused.
  auto empty = builder.buildFromOrderedFences({}, 40);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->bytes.empty());
}

struct GotoCase {
  const char* name;
  LatLng aircraft;
  LatLng target;
  const char* error;  // empty: allowed
};
class GeoFenceGotoValidation : public ::testing::TestWithParam<GotoCase> {};
// Only the allowed fences around the aircraft count for the target, so {5.5, 5.5} is refused
// although box 3 holds it. At {0.75, 0.75} the allowed and restricted boxes overlap and the
// restricted one wins. An aircraft outside the allowed fences gets its own error, even for a
// target inside one.
TEST_P(GeoFenceGotoValidation, Decides) {
  const std::vector<GeoFence> fences = {
      box(1, ZoneType::allowed, -1, -1, 1, 1),
      box(2, ZoneType::restricted, 0.5, 0.5, 1.5, 1.5),  // overlaps the allowed box
      box(3, ZoneType::allowed, 5, 5, 6, 6),
  };
  Status s = builder.validateTargetForGoto(GetParam().aircraft, fences, GetParam().target);
  expectDecision(s, GetParam().error);
}
INSTANTIATE_TEST_SUITE_P(
    Table, GeoFenceGotoValidation,
    ::testing::Values(GotoCase{"inside_allowed", {0, 0}, {-0.5, -0.5}, ""},
                      GotoCase{"on_allowed_edge", {0, 0}, {-1, 0}, ""},
                      GotoCase{"inside_overlapping_restricted", {0, 0}, {0.75, 0.75}, "GoTo target is inside restricted geofence"},
                      GotoCase{"in_other_allowed_not_sent", {0, 0}, {5.5, 5.5}, "GoTo target is outside allowed geofence"},
                      GotoCase{"outside_everything", {0, 0}, {3, 3}, "GoTo target is outside allowed geofence"},
                      GotoCase{"aircraft_outside", {3, 3}, {0, 0}, "GoTo is outside the loaded allowed geofence"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
