/*
 * Checks where a camera ray meets the ground and what is sent to the aircraft as a result. The
 * first tests call traceRayToGround directly over terrain that counts its lookups, so they check
 * how soon a trace ends as well as where. The fixture tests start the service on a fake link, feed
 * it positions and statuses, advance the fake clock and read what the link recorded. Sends happen
 * on timer ticks, so 50 ms of fake time gives at most one message.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "kelvane/manual_controls/camera_target_service.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/tests/test_support.h"

namespace {

constexpr double kMetresPerDegree = RayTrace::kEarthRadius * std::numbers::pi / 180;

// Flat terrain at a height, counting lookups; none beyond |lat| 80 when so asked.
struct FlatTerrain {
  double height = 20;
  int lookups = 0;
  // The returned function points to this object, so the terrain must stay in place for as long as
  // the function is used.
  ElevationLookup lookup() {
    return [this](double, double) -> std::optional<double> {
      ++lookups;
      return height;
    };
  }
};

struct RayCase {
  const char* name;
  double north, east, down;
  double startAlt, startLat, startLon;
  bool hit;
  double northMetres;  // of the hit from the start
  double eastMetres;
  // -1 leaves the exact count unchecked; the cap of 58 still applies.
  int lookups;
};

TEST(TraceRayTest, FlatTerrainCases) {
  const RayCase cases[] = {
      {"straight down", 0, 0, 1, 120, 47, 8, true, 0, 0, 8},
      {"45 degrees north", 0.7071, 0, 0.7071, 120, 47, 8, true, 100.5, 0, -1},
      {"45 degrees east at the equator", 0, 0.7071, 0.7071, 120, 0, 8, true, 0, 100.5, -1},
      {"horizontal over lower terrain", 1, 0, 0, 120, 47, 8, false, 0, 0, 51},
      {"upward", 0, 0, -1, 120, 47, 8, false, 0, 0, 51},
      {"start at ground level", 0, 0, 1, 20, 47, 8, true, 0, 0, -1},
  };
  for (const auto& c : cases) {
    FlatTerrain terrain;
    // The components go in as down, east, north, the reverse of their order in RayCase. All are
    // doubles, so a swap would still compile.
    auto hit = traceRayToGround(terrain.lookup(), c.down, c.east, c.north, c.startAlt, c.startLat, c.startLon);
    ASSERT_EQ(hit.has_value(), c.hit) << c.name;
    if (c.lookups >= 0) {
      EXPECT_EQ(terrain.lookups, c.lookups) << c.name;
    }
    EXPECT_LE(terrain.lookups, 58) << c.name;
    if (!hit) continue;
    EXPECT_EQ(hit->alt, 20) << c.name;
    // A 45 degree ray from 120 m to ground at 20 m drops 100 m and so moves 100 m sideways; 100.5
    // with a tolerance of 0.6 accepts 99.9 to 101.1.
    EXPECT_NEAR((hit->lat - c.startLat) * kMetresPerDegree, c.northMetres, 0.6) << c.name;
    EXPECT_NEAR((hit->lon - c.startLon) * kMetresPerDegree * std::cos(c.startLat * std::numbers::pi / 180),
                c.eastMetres, 0.6)
        << c.name;
  }
}

TEST(TraceRayTest, NoHitCases) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double north, east, down, lat;
    int lookups;
  } cases[] = {
      {"NaN component", kNaN, 0, 1, 47, 0},
      {"infinite component", 0, kInf, 1, 47, 0},
      {"latitude beyond 85", 0, 0, 1, 85.0001, 0},
      {"latitude not available (214.7)", 0, 0, 1, 214.7483647, 0},
  };
  for (auto c : cases) {
    FlatTerrain terrain;
    // The expected count of 0 means that bad input is refused before the terrain is asked at all.
    EXPECT_FALSE(traceRayToGround(terrain.lookup(), c.down, c.east, c.north, 120, c.lat, 8)) << c.name;
    EXPECT_EQ(terrain.lookups, c.lookups) << c.name;
  }
  // The ground is known for two lookups and unknown at the third. The trace has to give up there,
  // so the count stays at 3.
  int calls = 0;
  auto unknown = [&](double, double) -> std::optional<double> {
    ++calls;
    return calls < 3 ? std::optional<double>(0) : std::nullopt;
  };
  EXPECT_FALSE(traceRayToGround(unknown, 0.1, 0, 0.01, 120, 47, 8));
  EXPECT_EQ(calls, 3);
}

TEST(TraceRayTest, CrossesTheAntimeridian) {
  FlatTerrain terrain;
  auto hit = traceRayToGround(terrain.lookup(), 0.7071, 0.7071, 0, 120, 0, 179.9999);
  ASSERT_TRUE(hit);
  // 100.5 m is about 0.0009 degrees at the equator, so the hit lies about 0.0008 past 180 and must
  // come back as about -179.9992. An unwrapped 180.0008 would fail both checks.
  double excess = 179.9999 + 100.5 / kMetresPerDegree - 180;
  EXPECT_NEAR(hit->lon, -180 + excess, 1e-5);
  EXPECT_LT(hit->lon, -179.99);
}

struct TargetFixture : ::testing::Test {
  FakeClock clock;
  FlatTerrain terrain;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  // Declared after terrain so that it is destroyed first: its lookup function points into terrain.
  CameraTargetService service{terrain.lookup(), clock};

  // Angles are in 1e-7 degrees and altitude in millimetres, so the defaults mean 47, 8 and 120 m,
  // which is 100 m above the terrain.
  void position(int32_t lat = 470000000, int32_t lon = 80000000, int32_t altMm = 120000) {
    VehiclePosition p;
    p.lat = lat;
    p.lon = lon;
    p.alt_el = altMm;
    link->positions.add(p);
  }
  void status(bool tracking, std::array<double, 3> vec = {0, 0, 1}) {
    GimbalCameraStatus s;
    if (tracking) s.flags.set(CameraControlFlags::tracking);
    s.track_vec = vec;
    link->gimbal.add(s);
  }
  // Compares bits because NaN is unequal even to itself, and because isnan would also accept NaNs
  // with another sign or payload.
  static bool isNoTarget(double v) { return std::bit_cast<uint64_t>(v) == 0xFFF8000000000000ull; }
  static bool isNoTarget(const SetTargetLla& t) { return isNoTarget(t.lat) && isNoTarget(t.lon) && isNoTarget(t.alt); }
};

TEST_F(TargetFixture, NothingUntilPositionAndStatusArrived) {
  service.start(link);
  position();
  clock.advance(Millis(200));
  EXPECT_TRUE(link->targetSends.empty());
  status(false);
  clock.advance(Millis(50));
  ASSERT_EQ(link->targetSends.size(), 1u);
  EXPECT_TRUE(isNoTarget(link->targetSends[0]));
}

TEST_F(TargetFixture, TrackingSendsTheGroundPointWhileFresh) {
  service.start(link);
  position();
  status(true);
  clock.advance(Millis(50));
  ASSERT_EQ(link->targetSends.size(), 1u);
  EXPECT_NEAR(link->targetSends[0].lat, 47, 1e-9);
  EXPECT_NEAR(link->targetSends[0].lon, 8, 1e-9);
  EXPECT_EQ(link->targetSends[0].alt, 20);
  clock.advance(Millis(400));  // 450 ms since the status: still tracking
  EXPECT_FALSE(isNoTarget(link->targetSends.back()));
  clock.advance(Millis(50));  // 500 ms: stale, counts as not tracking
  EXPECT_TRUE(isNoTarget(link->targetSends.back()));
  EXPECT_TRUE(service.isTracking().value());  // the flag itself follows the statuses only
  status(true);
  clock.advance(Millis(50));
  EXPECT_FALSE(isNoTarget(link->targetSends.back()));
}

TEST_F(TargetFixture, UnfollowableRaySendsNothingThatTick) {
  service.start(link);
  position();
  status(true, {1, 0, 0});  // horizontal over lower terrain
  clock.advance(Millis(100));
  // Neither a point nor a no-target message goes out, so a failed trace is not reported as
  // tracking having ended.
  EXPECT_TRUE(link->targetSends.empty());
}

TEST_F(TargetFixture, PositionNotAvailable) {
  service.start(link);
  position(2147483647);
  status(true);
  clock.advance(Millis(50));
  EXPECT_TRUE(link->targetSends.empty());  // latitude 214.7: no hit while tracking
  // Without tracking no ray is needed, so the same unusable latitude no longer holds back the
  // no-target message.
  status(false);
  clock.advance(Millis(50));
  ASSERT_EQ(link->targetSends.size(), 1u);
  EXPECT_TRUE(isNoTarget(link->targetSends[0]));
}

TEST_F(TargetFixture, IsTrackingNotifiesOnlyOnChanges) {
  service.start(link);
  int notes = 0;
  auto sub = service.isTracking().addListener([&] { ++notes; });
  status(true);
  status(true);
  status(true);
  status(false);
  status(false);
  EXPECT_EQ(notes, 2);
  status(true);
  service.stop();
  EXPECT_FALSE(service.isTracking().value());
  // The new true is the third note; stop() resets the value to false, which is the fourth.
  EXPECT_EQ(notes, 4);
}

TEST_F(TargetFixture, StopForgetsEverythingAndStartTwiceKeepsOneTimer) {
  service.start(link);
  service.start(link);
  position();
  status(false);
  clock.advance(Millis(50));
  // A second timer left by the repeated start would show up here as a second send.
  EXPECT_EQ(link->targetSends.size(), 1u);
  EXPECT_EQ(clock.pendingTimers(), 1u);
  service.stop();
  clock.advance(Millis(200));
  EXPECT_EQ(link->targetSends.size(), 1u);
  service.start(link);
  clock.advance(Millis(100));  // position and status were forgotten
  EXPECT_EQ(link->targetSends.size(), 1u);
}

TEST_F(TargetFixture, DisposedControllerGetsNothing) {
  service.start(link);
  position();
  status(false);
  // Position and status are both there and would give a no-target message, so the silence comes
  // from the dead link.
  link->isAlive = false;
  clock.advance(Millis(100));
  EXPECT_TRUE(link->targetSends.empty());
}

}  // namespace
