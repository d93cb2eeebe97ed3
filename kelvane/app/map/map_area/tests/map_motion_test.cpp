// The aircraft arrow's motion on the fake clock: 4 steps of 25 ms (3 of 33 ms on the
// inset), restarts from where the arrow is, ignored repeats and turns in place.
#include <gtest/gtest.h>

#include "kelvane/app/map/map_area/drone_marker_motion.h"
#include "testkit/src/fake_clock.h"

using namespace maparea;

namespace {

// Runs each motion test once with the main map's parameters and once with the inset's, on a motion
// object whose two callbacks record into the fixture: positions go to a list, turns in place to a
// counter. Time passes only when a test advances the fake clock, so a test feeds positions,
// advances by the parameter's step length and compares the records with what the motion reports.
struct MotionCase {
  bool preview;
  int steps;
  int stepMs;
};

class DroneMotion : public ::testing::TestWithParam<MotionCase> {
 protected:
  DroneMotion()
      : motion(clock, GetParam().preview, {[this](LatLng p) { shown.push_back(p); }, [this] { ++turns; }}) {}
  FakeClock clock;
  std::vector<LatLng> shown;
  int turns = 0;
  // Declared last: it is built from the clock and its callbacks write to shown and turns, so all
  // three must exist before it and outlive it.
  DroneMarkerMotion motion;
};

TEST_P(DroneMotion, TheFirstPositionIsPlacedAtOnceThenMovesGlideInSteps) {
  const auto [preview, steps, stepMs] = GetParam();
  motion.update({10, 47.0, 8.0});
  ASSERT_EQ(shown.size(), 1u);  // no animation
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0, 8.0}));

  motion.update({10, 47.0004, 8.0004});
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(*motion.target(), (LatLng{47.0004, 8.0004}));
  for (int i = 1; i <= steps; ++i) {
    clock.advance(Millis(stepMs));
    ASSERT_EQ(shown.size(), size_t(1 + i));
    // With 4 steps the latitudes are 47.0001, 47.0002, 47.0003 and 47.0004; with 3 each step adds
    // about 0.000133.
    EXPECT_NEAR(shown.back().latitude, 47.0 + 0.0004 * i / steps, 1e-12);
  }
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0004, 8.0004}));
  EXPECT_FALSE(motion.moving());
  clock.advance(Millis(200));
  EXPECT_EQ(shown.size(), size_t(1 + steps));  // the timer has stopped
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_P(DroneMotion, ANewPositionDuringAMoveStartsAgainFromTheArrow) {
  const auto [preview, steps, stepMs] = GetParam();
  motion.update({0, 47.0, 8.0});
  motion.update({0, 47.0006, 8.0});
  clock.advance(Millis(stepMs));  // one step done
  const LatLng from = *motion.displayed();
  motion.update({0, 47.0, 8.0});  // back to the start
  clock.advance(Millis(stepMs));
  // The new move takes the full number of steps again. With 4, the arrow stood at 47.00015, and a
  // quarter of the way back is 47.0001125.
  EXPECT_NEAR(motion.displayed()->latitude, from.latitude + (47.0 - from.latitude) / steps, 1e-12);
  clock.advance(Millis(stepMs * steps));
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0, 8.0}));
}

TEST_P(DroneMotion, RepeatsAndInvalidPositionsOnlyTurnTheArrow) {
  motion.update({0, 47.0, 8.0});
  const size_t placed = shown.size();
  // One degree of latitude is about 111 195 m, so dividing metres by that gives degrees.
  motion.update({0, 47.0 + 0.03 / 111195.0, 8.0});  // 3 cm: ignored
  EXPECT_FALSE(motion.moving());
  EXPECT_EQ(turns, 0);
  motion.update({0.05, 47.0, 8.0});  // under 0.1 degree: nothing
  EXPECT_EQ(turns, 0);
  motion.update({45, 91.0, 8.0});  // invalid latitude: turns in place
  EXPECT_EQ(turns, 1);
  motion.update({90, 47.0, std::nullopt});  // missing longitude: turns in place
  EXPECT_EQ(turns, 2);
  EXPECT_EQ(shown.size(), placed);
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0, 8.0}));
  EXPECT_DOUBLE_EQ(motion.headingDeg(), 90);
  // The heading repeats 90, so the position alone starts this move.
  motion.update({90, 47.0 + 0.06 / 111195.0, 8.0});  // 6 cm: a move
  EXPECT_TRUE(motion.moving());
}

TEST_P(DroneMotion, AStartingMapTakesTheKnownPositionWithoutAnimation) {
  motion.ensureInitial({30, 47.0, 8.0});
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0, 8.0}));
  EXPECT_EQ(*motion.latest(), (LatLng{47.0, 8.0}));
  EXPECT_DOUBLE_EQ(motion.headingDeg(), 30);
  motion.ensureInitial({60, 48.0, 9.0});  // only once
  EXPECT_EQ(*motion.displayed(), (LatLng{47.0, 8.0}));
  // The initial placement is not reported through the position callback; it is read from
  // displayed().
  EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Maps, DroneMotion,
                         ::testing::Values(MotionCase{false, 4, 25}, MotionCase{true, 3, 33}),
                         [](const auto& info) { return info.param.preview ? "inset" : "main"; });

}  // namespace
