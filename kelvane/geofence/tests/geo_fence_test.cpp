/*
 * Checks that a geofence survives the trip to polygon source JSON and back, and pins what that
 * trip rests on: shortest number text, ordered JSON output, circle rings, opacity limits, zone
 * labels and colours. The writer tests compare exact text, so a change of key order, number form
 * or coordinate order shows up as a failure. The reader tests run a table of plain and odd inputs
 * and separate those that fall back to a default from those that must fail. The fixtures hold no
 * state, so the tests can run in any order.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/geofence/geo_fence.h"
#include "common/json/ordered_json.h"

namespace {

// Both ids are 0, and the point list may have fewer than three entries or none, which the naming
// tests use because only type and name matter to them.
GeoFence polygonFence(ZoneType type, std::vector<LatLng> points, double opacity = 0.4, std::string name = "P") {
  return GeoFence(0, 0, std::move(name), type, GeoFencePolygon(std::move(points)), opacity);
}

struct DoubleCase {
  double value;
  const char* text;
};
class FormatJsonDoubleTest : public ::testing::TestWithParam<DoubleCase> {};
TEST_P(FormatJsonDoubleTest, ShortestRoundTripText) {
  // Two directions are checked: the text is exactly as listed, and reading it gives the same
  // double. For 0.1 + 0.2 the shorter "0.3" would read back as a different value, so 17 digits are
  // needed.
  EXPECT_EQ(formatJsonDouble(GetParam().value), GetParam().text);
  EXPECT_EQ(std::stod(GetParam().text), GetParam().value);
}
// The rows sit on both sides of each switch of notation: 1e20 is still written out and 1e21 takes
// an exponent; 1e-6 is written out and 1.5e-7 takes one. Whole values that are written out keep a
// ".0".
INSTANTIATE_TEST_SUITE_P(
    Table, FormatJsonDoubleTest,
    ::testing::Values(DoubleCase{0.4, "0.4"}, DoubleCase{1.0, "1.0"}, DoubleCase{150.0, "150.0"},
                      DoubleCase{55.2708, "55.2708"}, DoubleCase{0.0, "0.0"}, DoubleCase{-0.5, "-0.5"},
                      DoubleCase{0.1 + 0.2, "0.30000000000000004"},
                      DoubleCase{-179.60067839408123, "-179.60067839408123"},
                      DoubleCase{0.008993216059187304, "0.008993216059187304"},
                      DoubleCase{1e20, "100000000000000000000.0"}, DoubleCase{1e21, "1e+21"},
                      DoubleCase{1.5e-7, "1.5e-7"}, DoubleCase{1e-6, "0.000001"}, DoubleCase{-2.5e22, "-2.5e+22"}));

TEST(OrderedJsonTest, KeepsKeyOrderEscapesAndRefusesNonFinite) {
  OrderedJson json = OrderedJson::Object{{"z", 1}, {"a", "q\"\\\n\x01"}, {"m", OrderedJson::Array{true, OrderedJson()}}};
  auto text = json.dump();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"j({"z":1,"a":"q\"\\\n\u0001","m":[true,null]})j");
  // JSON has no form for NaN, so dump must report an error even when the value is nested in an
  // array.
  OrderedJson bad = OrderedJson::Array{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(bad.dump().ok());
}

TEST(GeoFenceCircleTest, RingStartsNorthAndRunsClockwise) {
  // The default 36 points lie 10° apart, so with north at index 0 the clockwise quarter turns are
  // index 9 (east), 18 (south) and 27 (west).
  const auto ring = GeoFenceCircle({0, 0}, 1000).toPolygonPoints();
  ASSERT_EQ(ring.size(), 36u);
  EXPECT_NEAR(ring[0].latitude, 0.008993216059187304, 1e-15);
  EXPECT_EQ(ring[0].longitude, 0);
  EXPECT_NEAR(ring[9].latitude, 0, 1e-18);
  // After normalisation (through lon + 540) the last bits of the longitude are gone.
  EXPECT_NEAR(ring[9].longitude, 0.008993216059187304, 1e-12);
  EXPECT_LT(ring[18].latitude, 0);
  EXPECT_LT(ring[27].longitude, 0);
  EXPECT_EQ(GeoFenceCircle({0, 0}, 1000).toPolygonPoints(72).size(), 72u);
  // Two points enclose no area, and a zero or negative radius gives no circle: the result is an
  // empty ring, not an error.
  EXPECT_TRUE(GeoFenceCircle({0, 0}, 1000).toPolygonPoints(2).empty());
  EXPECT_TRUE(GeoFenceCircle({0, 0}, 0).toPolygonPoints().empty());
  EXPECT_TRUE(GeoFenceCircle({0, 0}, -5).toPolygonPoints().empty());
}

TEST(GeoFenceTest, GeometryAndRenderPoints) {
  const GeoFence zero(0, 0, "", ZoneType::allowed, GeoFenceCircle({1, 2}, 0), 0.4);
  EXPECT_FALSE(zero.hasGeometry());
  EXPECT_TRUE(zero.renderPoints().empty());
  EXPECT_FALSE(polygonFence(ZoneType::allowed, {{0, 0}, {1, 1}}).hasGeometry());
  const auto tri = polygonFence(ZoneType::allowed, {{0, 0}, {1, 1}, {1, 0}});
  EXPECT_TRUE(tri.hasGeometry());
  // A polygon renders its own points in their own order, with no closing point added.
  EXPECT_EQ(tri.renderPoints(), tri.polygon()->points());
}

TEST(GeoFenceTest, CopyWithKeepsAndClampsOpacity) {
  const GeoFence f(3, 4, "A", ZoneType::allowed, GeoFenceCircle({1, 2}, 10), 1.7);
  EXPECT_EQ(f.fillOpacity(), 1);
  // Fields not named in the initialiser keep the source's value, so both ids, the type and the
  // circle carry over. The copy clamps as the constructor does: 1.7 became 1 above, and -0.2
  // becomes 0 here.
  const GeoFence c = f.copyWith({.name = "B", .fillOpacity = -0.2});
  EXPECT_EQ(c.id(), 3);
  EXPECT_EQ(c.polygonId(), 4);
  EXPECT_EQ(c.name(), "B");
  EXPECT_EQ(c.type(), ZoneType::allowed);
  EXPECT_EQ(c.circle()->radiusMeters(), 10);
  EXPECT_EQ(c.fillOpacity(), 0);
  EXPECT_EQ(f.copyWith({.type = ZoneType::restricted}).type(), ZoneType::restricted);
  EXPECT_EQ(toString(ZoneType::restricted), "ZoneType.restricted");
}

TEST(GeoFenceTest, AutoName) {
  struct Case {
    std::string name;
    ZoneType type;
    // An automatic name gets this number plus one: 3 gives "Allowed zone 4", and 0 gives
    // "Restricted zone 1".
    int64_t highest;
    std::string expected;
  };
  // An empty name is replaced, and so is one that is already automatic, number included: with a
  // highest of 5, "Allowed zone 2" becomes "Allowed zone 6", or "Restricted zone 6" on a
  // restricted fence. "Field A" is kept.
  const Case cases[] = {
      {"Field A", ZoneType::allowed, 3, "Field A"},
      {"", ZoneType::allowed, 3, "Allowed zone 4"},
      {"Allowed zone 2", ZoneType::allowed, 5, "Allowed zone 6"},
      {"Allowed zone 2", ZoneType::restricted, 5, "Restricted zone 6"},
      {"", ZoneType::restricted, 0, "Restricted zone 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polygonFence(c.type, {}, 0.4, c.name).withAutoName(c.highest).name(), c.expected) << c.name;
  }
}

// A name made automatic in any of the station's languages is automatic in every other:
// the labels of the screen's language and of the others, with what follows them.
TEST(GeoFenceTest, AutomaticNamesOfEveryLanguageAreRecognised) {
  const ZoneLabels english{"Allowed zone", "Restricted zone", {"Zona permitida", "Zona restringida", "منطقة مسموحة", "منطقة مقيدة"}};
  const ZoneLabels arabic{"منطقة مسموحة", "منطقة مقيدة", {"Zona permitida", "Zona restringida"}};
  struct Case {
    const ZoneLabels* labels;
    std::string name;
    // An empty string and no value differ: a bare label is automatic with nothing after it, while
    // no value means that the name is not automatic.
    std::optional<std::string> suffix;
  };
  // Spaces around the suffix are dropped, so "Allowed zone  3 " gives "3". The whole label must be
  // there: "Zona" is only the start of one and does not count.
  const Case cases[] = {
      {&english, "Zona permitida 7", "7"},
      {&english, "منطقة مقيدة 12", "12"},
      {&english, "Restricted zone", ""},
      {&english, "Allowed zone  3 ", "3"},
      {&english, "Field A", std::nullopt},
      {&english, "", std::nullopt},
      {&arabic, "Zona restringida 2", "2"},
      {&arabic, "Allowed zone 9", "9"},  // English is the source of every language
      {&arabic, "منطقة مسموحة 4", "4"},
      {&arabic, "Zona", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.labels->automaticSuffix(c.name), c.suffix) << c.name;
    EXPECT_EQ(c.labels->isAutomatic(c.name), c.suffix.has_value()) << c.name;
  }
  // The new name follows the fence's type, not the old label: the Spanish allowed label gives way
  // to the English restricted one, numbered 7 + 1.
  EXPECT_EQ(polygonFence(ZoneType::restricted, {}, 0.4, "Zona permitida 7").withAutoName(7, english).name(),
            "Restricted zone 8");
  EXPECT_EQ(polygonFence(ZoneType::allowed, {}, 0.4, "Zona permitida 7").withAutoName(7, ZoneLabels{}).name(),
            "Zona permitida 7");  // without the other languages' labels it reads as a pilot's name
}

TEST(GeoFenceTest, ZoneColours) {
  // Colours are laid out as 0xAARRGGBB. The opacity sets the alpha byte alone and is limited
  // first, so 2 gives the same 0xFF as 1, and 0 still keeps the red.
  EXPECT_EQ(zoneColor(ZoneType::allowed, 1), 0xFF00FF00u);
  EXPECT_EQ(zoneColor(ZoneType::restricted, 1), 0xFFFF0000u);
  EXPECT_EQ(zoneColor(ZoneType::restricted, 0), 0x00FF0000u);
  EXPECT_EQ(zoneColor(ZoneType::allowed, 2), 0xFF00FF00u);
  // The border's alpha is 0xCC, 204 of 255 or 0.8, whereas lineColor in the JSON has 0.4; the two
  // are separate values.
  EXPECT_EQ(zoneBorderColor(ZoneType::allowed), 0xCC00FF00u);
}

TEST(PolygonSourceWriter, PolygonExactText) {
  // The ids differ (9 and 7) to show that the JSON carries the polygon id, and the name is empty
  // to show that the bare zone label stands in for it.
  const GeoFence f(9, 7, "", ZoneType::restricted, GeoFencePolygon({{1, 2}, {3, 4.5}, {5, 6}}), 0.25);
  auto json = f.toPolygonSourceJson(1700000000123);
  ASSERT_TRUE(json.ok());
  // Coordinates go out longitude first: the point at latitude 1, longitude 2 becomes [2.0,1.0].
  // The ring is not closed, so three points give three pairs.
  EXPECT_EQ(*json,
            R"j({"fillColor":"rgba(255,0,0,0.25)","lineColor":"rgba(255,0,0,0.4)","lineWidth":1,)j"
            R"j("properties":{"isCircle":false},"coords":[[[2.0,1.0],[4.5,3.0],[6.0,5.0]]],"id":7,)j"
            R"j("name":"Restricted zone","date":1700000000123,"type":"Polygon"})j");
}

TEST(PolygonSourceWriter, CircleWritesPropertiesAndRing) {
  const GeoFence f(0, 0, "Home", ZoneType::allowed, GeoFenceCircle({25.2048, 55.2708}, 150), 1);
  auto json = f.toPolygonSourceJson(5);
  ASSERT_TRUE(json.ok());
  // Only the head and the tail are compared, which keeps this test clear of the last digits of the
  // computed ring points.
  const std::string prefix =
      R"j({"fillColor":"rgba(0,255,0,1.0)","lineColor":"rgba(0,255,0,0.4)","lineWidth":1,)j"
      R"j("properties":{"isCircle":true,"center":[55.2708,25.2048],"radius":150.0},"coords":[[[)j";
  EXPECT_EQ(json->substr(0, prefix.size()), prefix);
  EXPECT_TRUE(json->ends_with(R"j(]]],"id":0,"name":"Home","date":5,"type":"Polygon"})j")) << *json;

  const GeoFence zero(0, 0, "", ZoneType::allowed, GeoFenceCircle({1, 2}, 0), 0.5);
  auto zeroJson = zero.toPolygonSourceJson(5);
  ASSERT_TRUE(zeroJson.ok());
  // Without a ring, coords holds one empty list, and the centre and radius are still written, so
  // the fence stays marked as a circle.
  EXPECT_NE(zeroJson->find(R"j("properties":{"isCircle":true,"center":[2.0,1.0],"radius":0.0},"coords":[[]],)j"),
            std::string::npos)
      << *zeroJson;
}

TEST(PolygonSourceWriter, NonFiniteCoordinateIsAnError) {
  const auto f = polygonFence(ZoneType::allowed, {{0, 0}, {std::numeric_limits<double>::infinity(), 1}, {1, 0}});
  EXPECT_FALSE(f.toPolygonSourceJson(0).ok());
}

TEST(PolygonSourceReader, RoundTrips) {
  const GeoFence circle(0, 0, "", ZoneType::restricted, GeoFenceCircle({-33.5, 151.25}, 420.5), 0.3);
  const GeoFence poly = polygonFence(ZoneType::allowed, {{0.1, 0.2}, {0.3, -179.60067839408123}, {-1e-7, 5}}, 0.75);
  for (const GeoFence* f : {&circle, &poly}) {
    auto json = f->toPolygonSourceJson(0);
    ASSERT_TRUE(json.ok());
    // Ids, name and type come from the arguments, not from the text: the JSON holds id 0 for both
    // fences, yet the result must have polygon id 12. Type number 1 stands for restricted.
    auto back = GeoFence::fromPolygonSourceJson(11, "n", 12, *json, f->type() == ZoneType::restricted ? 1 : 0);
    ASSERT_TRUE(back.ok()) << back.error()->format();
    EXPECT_EQ(back->id(), 11);
    EXPECT_EQ(back->polygonId(), 12);
    EXPECT_EQ(back->name(), "n");
    EXPECT_EQ(back->type(), f->type());
    EXPECT_EQ(back->fillOpacity(), f->fillOpacity());
    // Exact comparison works because the shortest number text reads back to the same double.
    EXPECT_EQ(back->renderPoints(), f->renderPoints());
    EXPECT_EQ(back->circle() != nullptr, f->circle() != nullptr);
  }
}

struct ReadCase {
  const char* name;
  std::string source;
  int64_t type;
  bool ok;
  // Opacity and points are compared only for rows that read successfully; failing rows carry 0 as
  // filler.
  double opacity;
  int points;  // render points; -1 for a circle check below
};
class PolygonSourceReaderTable : public ::testing::TestWithParam<ReadCase> {};
TEST_P(PolygonSourceReaderTable, Reads) {
  const ReadCase& c = GetParam();
  auto f = GeoFence::fromPolygonSourceJson(1, "x", 2, c.source, c.type);
  ASSERT_EQ(f.ok(), c.ok) << (f.ok() ? "" : f.error()->format());
  if (!c.ok) {
    EXPECT_TRUE(isInternalError(f.error()));
    return;
  }
  EXPECT_DOUBLE_EQ(f->fillOpacity(), c.opacity);
  EXPECT_EQ(int(f->renderPoints().size()), c.points);
}
// Absent or null parts take defaults: opacity 0.4, no points, radius 0. A part of the wrong type
// mostly fails, as with a numeric fillColor or a text coordinate, but a ring that is not an array
// reads as no points and a pair with one number reads as the origin. The first rgba match decides
// the opacity, so 0.5 wins over 0.9. Only a boolean true marks a circle; isCircle 1 leaves a
// polygon. A closing point in the input is kept, hence 4 points.
INSTANTIATE_TEST_SUITE_P(
    Table, PolygonSourceReaderTable,
    ::testing::Values(
        ReadCase{"rgb_three_numbers", R"j({"fillColor":"rgb(1,2,3)","coords":[[[0,0],[1,0],[1,1]]]})j", 0, true, 0.4, 3},
        ReadCase{"no_fill_color", R"j({"coords":[[[0,0],[1,0],[1,1]]]})j", 0, true, 0.4, 3},
        ReadCase{"null_fill_color", R"j({"fillColor":null})j", 0, true, 0.4, 0},
        ReadCase{"opacity_two_clamped", R"j({"fillColor":"rgba(0, 255, 0, 2)"})j", 0, true, 1, 0},
        ReadCase{"first_match_wins", R"j({"fillColor":"x rgba(1,2,3,0.5) rgba(1,2,3,0.9)"})j", 0, true, 0.5, 0},
        ReadCase{"opacity_with_point_only_end", R"j({"fillColor":"rgba(1,2,3,1.)"})j", 0, true, 1, 0},
        ReadCase{"opacity_two_points", R"j({"fillColor":"rgba(1,2,3,1.2.3)"})j", 0, false, 0, 0},
        ReadCase{"fill_color_number", R"j({"fillColor":5})j", 0, false, 0, 0},
        ReadCase{"not_an_object", R"j([1,2])j", 0, false, 0, 0},
        ReadCase{"not_json", R"j({"coords":)j", 0, false, 0, 0},
        ReadCase{"properties_array", R"j({"properties":[]})j", 0, false, 0, 0},
        ReadCase{"properties_null", R"j({"properties":null,"coords":[[[0,0],[1,0],[1,1],[0,0]]]})j", 0, true, 0.4, 4},
        ReadCase{"coords_empty", R"j({"coords":[]})j", 0, true, 0.4, 0},
        ReadCase{"ring_not_array", R"j({"coords":[5]})j", 0, true, 0.4, 0},
        ReadCase{"coordinate_text", R"j({"coords":[[[0,"1"],[1,0],[1,1]]]})j", 0, false, 0, 0},
        ReadCase{"short_pair_is_origin", R"j({"coords":[[[7],[1,0],[1,1]]]})j", 0, true, 0.4, 3},
        ReadCase{"circle_short_center", R"j({"properties":{"isCircle":true,"center":[55.27],"radius":10}})j", 1, true,
                 0.4, 36},
        ReadCase{"circle_no_radius", R"j({"properties":{"isCircle":true,"center":[1,2]}})j", 0, true, 0.4, 0},
        ReadCase{"circle_radius_text", R"j({"properties":{"isCircle":true,"radius":"5"}})j", 0, false, 0, 0},
        ReadCase{"is_circle_one_is_polygon", R"j({"properties":{"isCircle":1},"coords":[[[0,0],[1,0],[1,1]]]})j", 0,
                 true, 0.4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PolygonSourceReader, TypeNumberAndCircleCentre) {
  // An unfamiliar type number does not fail: 7 reads as allowed, as 0 does.
  auto seven = GeoFence::fromPolygonSourceJson(1, "", 2, "{}", 7);
  ASSERT_TRUE(seven.ok());
  EXPECT_EQ(seven->type(), ZoneType::allowed);
  auto circle = GeoFence::fromPolygonSourceJson(
      1, "", 2, R"j({"properties":{"isCircle":true,"center":[55.27],"radius":10}})j", 1);
  ASSERT_TRUE(circle.ok());
  EXPECT_EQ(circle->type(), ZoneType::restricted);
  // A centre with one number is not half used: longitude 55.27 is dropped and the centre becomes
  // the origin. The point count in the table cannot show this, since it does not depend on where
  // the circle lies.
  EXPECT_EQ(circle->circle()->center(), (LatLng{0, 0}));
  auto pair = GeoFence::fromPolygonSourceJson(1, "", 2, R"j({"coords":[[[10,20,30]]]})j", 0);
  ASSERT_TRUE(pair.ok());
  // Pairs are read longitude first, so [10,20,30] is latitude 20, longitude 10, and the third
  // number is ignored.
  EXPECT_EQ(pair->polygon()->points().at(0), (LatLng{20, 10}));
}

}  // namespace
