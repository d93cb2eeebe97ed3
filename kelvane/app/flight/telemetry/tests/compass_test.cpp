// The heading strip's geometry and the home marker's update rule, as tables.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane/app/flight/telemetry/rules/compass_rules.h"
#include "geo/src/geo_geometry.h"

namespace {

using compass::HomeMarkerRule;

TEST(CompassRules, RelativeOffsetKeeps180AndFoldsDifferences) {
  struct Case {
    double angle, heading, rel;
  };
  for (const Case& c : std::vector<Case>{{180, 0, 180}, {181, 0, -179}, {0, 350, 10}, {260, 350, -90},
                                         {80, 350, 90}, {350, 10, -20}, {10, 350, 20}, {0, 180, -180}}) {
    EXPECT_DOUBLE_EQ(compass::relativeDeg(c.angle, c.heading), c.rel) << c.angle << " " << c.heading;
  }
  EXPECT_DOUBLE_EQ(compass::headingDifferenceDeg(359, 1), 2);
  EXPECT_DOUBLE_EQ(compass::headingDifferenceDeg(10, 190), 180);
  EXPECT_DOUBLE_EQ(compass::headingDifferenceDeg(720, 0.5), 0.5);
}

TEST(CompassRules, TapeAtHeading350ShowsFrom260To80WithNorthTenDegreesRight) {
  const double w = 360, b = 1;
  const compass::TapeLayout tape = compass::layoutTape(350, w, b, {}, 10, 14);
  ASSERT_FALSE(tape.ticks.empty());
  double left = w, right = 0;
  for (const auto& t : tape.ticks) left = std::min(left, t.x), right = std::max(right, t.x);
  EXPECT_DOUBLE_EQ(left, 0);    // 260 at the left end
  EXPECT_DOUBLE_EQ(right, w);   // 80 at the right end
  EXPECT_EQ(tape.ticks.size(), 19u);
  bool zeroLabel = false;
  for (const auto& t : tape.ticks)
    if (t.label == "0°") zeroLabel = std::fabs(t.x - (w / 2 + 10 * w / 180)) < 1e-9;
  EXPECT_TRUE(zeroLabel);
  ASSERT_EQ(tape.letters.size(), 2u);  // W at 270 and N at 0
  EXPECT_EQ(tape.letters[0].text, "N");
  EXPECT_DOUBLE_EQ(tape.letters[0].x, w / 2 + 10 * w / 180);
  EXPECT_EQ(tape.letters[1].text, "W");
}

TEST(CompassRules, MarkersBehindArePinnedFourBFromTheEnds) {
  const double w = 500, b = 2;
  const std::vector<compass::Marker> markers{{180, compass::kHomeMarkerColor, "H", ""},
                                             {181, compass::kHomeMarkerColor, "H", ""},
                                             {0, compass::kHomeMarkerColor, "H", ""}};
  const compass::TapeLayout tape = compass::layoutTape(0, w, b, markers, 12, 14);
  ASSERT_EQ(tape.markers.size(), 3u);
  EXPECT_DOUBLE_EQ(tape.markers[0].x, w - 4 * b);
  EXPECT_DOUBLE_EQ(tape.markers[1].x, 4 * b);
  EXPECT_DOUBLE_EQ(tape.markers[2].x, w / 2);
  // At heading 0 the ends hold E and W: the labels sit just inside them.
  EXPECT_DOUBLE_EQ(tape.markers[0].labelLeft, w - 7 - b - 2 * b - 12);
  EXPECT_DOUBLE_EQ(tape.markers[1].labelLeft, 7 + b + 2 * b);
  // At heading 45 no letter is at an end: the labels are centred on their tips.
  const std::vector<compass::Marker> behind{{180, compass::kHomeMarkerColor, "H", ""},
                                            {270, compass::kHomeMarkerColor, "H", ""}};
  const compass::TapeLayout turned = compass::layoutTape(45, w, b, behind, 12, 14);
  ASSERT_EQ(turned.markers.size(), 2u);
  EXPECT_DOUBLE_EQ(turned.markers[0].x, w - 4 * b);
  EXPECT_DOUBLE_EQ(turned.markers[1].x, 4 * b);
  EXPECT_DOUBLE_EQ(turned.markers[0].labelLeft, w - 4 * b - 6);
  EXPECT_DOUBLE_EQ(turned.markers[1].labelLeft, 2);
}

// A marker's label never covers a cardinal letter, at the tape's ends (a marker behind
// the aircraft) nor in between, while its tip stays on its bearing.
TEST(CompassRules, AMarkersLabelNeverCoversACardinalLetter) {
  const double w = 468, b = 1.04, t = 8.3, letterWidth = 13.5;
  struct Case {
    double heading, bearing;
  };
  const std::vector<Case> cases{{0, 180},   {0, 200},  {0, 160},   {90, 270}, {270, 90}, {1.5, 185},
                                {358, 175}, {0, 90},   {0, 270},   {0, 0},    {0, 2},    {0, 358},
                                {45, 180},  {180, 0},  {91.5, 0.5}, {3, 93}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "heading " << c.heading << ", bearing " << c.bearing);
    const compass::TapeLayout tape =
        compass::layoutTape(c.heading, w, b, {{c.bearing, compass::kHomeMarkerColor, "H", "20 m"}}, t, letterWidth);
    ASSERT_EQ(tape.markers.size(), 1u);
    const compass::MarkerPlacement& m = tape.markers[0];
    const double rel = std::clamp(compass::relativeDeg(c.bearing, c.heading), -90.0, 90.0);
    EXPECT_DOUBLE_EQ(m.x, std::clamp(w / 2 + rel * w / 180, 4 * b, w - 4 * b));
    EXPECT_GE(m.labelLeft, 0);
    EXPECT_LE(m.labelLeft + t, w);
    for (const compass::Letter& letter : tape.letters) {
      const bool apart = m.labelLeft + t + 2 * b <= letter.x - letterWidth / 2 - b + 1e-9 ||
                         m.labelLeft - 2 * b >= letter.x + letterWidth / 2 + b - 1e-9;
      EXPECT_TRUE(apart) << letter.text << " at " << letter.x << ", label from " << m.labelLeft;
    }
  }
}

TEST(CompassRules, TapeMovesByTheHeadingsChangeOverTheWidthAcrossNorthToo) {
  struct Case {
    double from, to, width, px;
  };
  for (const Case& c : std::vector<Case>{{45, 45, 540, 0},
                                         {45, 46, 540, 3},
                                         {46, 45, 540, 3},
                                         {359.5, 0.5, 540, 3},
                                         {0, 180, 360, 360},
                                         {10, 20, 0, 0},
                                         {10, 20, -5, 0}}) {
    EXPECT_NEAR(compass::tapeMovePx(c.from, c.to, c.width), c.px, 1e-9) << c.from << " -> " << c.to;
  }
}

TEST(CompassRules, StripSizeFollowsTheAvailableWidth) {
  const compass::StripSize bounded = compass::stripSize(1000, 1920);
  EXPECT_DOUBLE_EQ(bounded.width, 400);
  EXPECT_DOUBLE_EQ(bounded.height, 72);
  EXPECT_DOUBLE_EQ(bounded.scaleB, 0.8);
  EXPECT_DOUBLE_EQ(compass::stripSize(INFINITY, 1920).width, 768);
}

// A point d metres north of p on the position type's sphere (6 378 137 m), the sphere of
// the map's labels: what the strip reads is what the map reads.
LatLng north(LatLng p, double metres) { return {p.latitude + metres / (6378137.0 * kDegToRad), p.longitude}; }

TEST(HomeMarkerRule, ReadsTheDistanceTheMapReads) {
  const LatLng home{47.0, 8.0};
  const struct {
    double metres;
    const char* text;
  } rows[] = {{999, "999 m"}, {1000, "1.00 km"}, {1499.6, "1.50 km"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.metres);
    const LatLng aircraft = north(home, r.metres);
    ASSERT_EQ(latLngDistanceMeters(aircraft, home), std::round(r.metres));
    HomeMarkerRule rule;
    rule.onAircraft(aircraft);
    const auto action = rule.onHome(home);
    ASSERT_EQ(action.kind, HomeMarkerRule::Action::set);
    EXPECT_EQ(action.marker.distanceText, r.text);
  }
}

TEST(HomeMarkerRule, ShowsFollowsAndClears) {
  const LatLng home{47.0, 8.0};
  HomeMarkerRule rule;
  EXPECT_EQ(rule.sync(true).kind, HomeMarkerRule::Action::clear);  // forced, nothing known
  EXPECT_EQ(rule.onAircraft(north(home, 999)).kind, HomeMarkerRule::Action::none);  // no home yet, not shown
  auto shown = rule.onHome(home);
  ASSERT_EQ(shown.kind, HomeMarkerRule::Action::set);
  EXPECT_EQ(shown.marker.distanceText, "999 m");
  EXPECT_EQ(shown.marker.label, "H");
  EXPECT_NEAR(shown.marker.bearingDeg, 180, 1e-6);

  struct Step {
    double metres;
    HomeMarkerRule::Action::Kind kind;
    const char* text;
  };
  const std::vector<Step> steps{
      {999.4, HomeMarkerRule::Action::none, ""},        // 0.4 m: ignored
      {1000, HomeMarkerRule::Action::set, "1.00 km"},   // 1 m: taken, text differs
      {1234, HomeMarkerRule::Action::set, "1.23 km"},
      {1233, HomeMarkerRule::Action::none, ""},         // taken, same text and bearing
  };
  for (const Step& s : steps) {
    auto action = rule.onAircraft(north(home, s.metres));
    EXPECT_EQ(action.kind, s.kind) << s.metres;
    if (action.kind == HomeMarkerRule::Action::set) {
      EXPECT_EQ(action.marker.distanceText, s.text);
    }
  }
  EXPECT_EQ(rule.onHome(std::nullopt).kind, HomeMarkerRule::Action::clear);  // disarmed
  EXPECT_FALSE(rule.shown());
  EXPECT_EQ(rule.onAircraft(std::nullopt).kind, HomeMarkerRule::Action::none);
  EXPECT_EQ(rule.onAircraft(std::nullopt).kind, HomeMarkerRule::Action::none);  // none after none
}

TEST(HomeMarkerRule, ASmallMoveChangesTheMarkerOnlyWhenTheBearingTurnsADegree) {
  const LatLng home{47.0, 8.0};
  HomeMarkerRule rule;
  rule.onAircraft(north(home, 100));
  rule.onHome(home);
  // 0.6 m east at 100 m: taken over (1 m once rounded), bearing moves ~0.34 degrees.
  const LatLng east = GeoGeometry::destinationPoint(north(home, 100), M_PI / 2, 0.6);
  EXPECT_EQ(rule.onAircraft(east).kind, HomeMarkerRule::Action::none);
  // 3 m further east: the bearing turns by more than a degree.
  const LatLng further = GeoGeometry::destinationPoint(north(home, 100), M_PI / 2, 3);
  EXPECT_EQ(rule.onAircraft(further).kind, HomeMarkerRule::Action::set);
}

}  // namespace
