/*
 * Runs GotoCommand against lambdas that stand in for the aircraft, the fence check and the go-to
 * service, then compares the recorded calls, the reports and the mode switch. The fixture's fields
 * are the settings: the lambdas read them when called, so a test can change them after the command
 * is made. Calls pile up in checks and gotos until a test clears them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "kelvane/app/map/goto/goto_command.h"
#include "kelvane/app/maintenance/pairing/tests/pairing_test_support.h"
#include "testkit/src/run_task.h"

namespace {

constexpr const char* kViolation = "GoTo target violates geofence rules";

// Fields follow the parameter order of the go-to call, since the tests fill them by position.
// Exact comparison of the doubles works because the command passes them on without arithmetic.
struct GotoCall {
  bool onGround;
  double altitude, lat, lon, targetLat, targetLon;
  bool operator==(const GotoCall&) const = default;
};
struct CheckCall {
  LatLng position;
  // Kept optional so that no flight (none) and a flight without fences (an empty set) compare as
  // different.
  std::optional<std::set<int64_t>> loadedIds;
  LatLng target;
  bool operator==(const CheckCall&) const = default;
};

class GotoCommandTest : public ReportsTest {
 protected:
  GotoCommandTest() {
    // The command gets a copy of inputs, but the copied lambdas still point at this fixture and
    // see later changes to its fields.
    inputs.hasActiveAircraft = [this] { return active; };
    inputs.geofenceEnabled = [this] { return geofence; };
    inputs.readings.position = [this] { return fix; };
    inputs.readings.onGround = [this] { return onGround; };
    inputs.readings.activeFlightGeoFenceIds = [this] { return flightIds; };
    inputs.validateTarget = [this](LatLng p, std::optional<std::set<int64_t>> ids, LatLng t) {
      checks.push_back(CheckCall{p, ids, t});
      return readyStatus(checkResult);
    };
    inputs.gotoPoint = [this](bool g, double alt, double lat, double lon, double tlat, double tlon) {
      gotos.push_back(GotoCall{g, alt, lat, lon, tlat, tlon});
      // With a completer set, the call stays open until the test completes it; otherwise it
      // answers at once with gotoResult.
      if (gotoPending) return statusWhen(*gotoPending);
      return readyStatus(gotoResult);
    };
    gotoMode.toggle();  // the map is in go-to mode when it taps
  }

  std::unique_ptr<GotoCommand> make() { return std::make_unique<GotoCommand>(inputs, gotoMode, reporter); }
  void tap(GotoCommand& command, double lat = 47.5, double lon = 8.25) {
    runTask(command.executeGoto(lat, lon, QString(kViolation)));
    settle();
  }

  // The defaults describe a tap that succeeds: active aircraft, complete fix, fencing off, both
  // results ok. Each test changes only what it is about.
  bool active = true;
  bool geofence = false;
  bool onGround = false;
  std::optional<GotoAircraftFix> fix = GotoAircraftFix{47.0, 8.0, 512.5};
  std::optional<std::set<int64_t>> flightIds;
  Status checkResult;
  Status gotoResult;
  std::optional<Completer<Status>> gotoPending;
  std::vector<CheckCall> checks;
  std::vector<GotoCall> gotos;
  GotoCommandInputs inputs;
  FlagNotifier gotoMode;
};

// Each precondition that fails reports its own English text and sends nothing.
TEST_F(GotoCommandTest, EachMissingPreconditionReportsItsTextAndSendsNothing) {
  const struct {
    const char* name;
    bool active;
    std::optional<GotoAircraftFix> fix;
    const char* report;
  } cases[] = {
      {"no aircraft", false, GotoAircraftFix{47.0, 8.0, 500.0}, "No drone registered"},
      {"no position", true, std::nullopt, "GoTo failed: no drone position available"},
      {"no latitude", true, GotoAircraftFix{std::nullopt, 8.0, 500.0}, "GoTo failed: no drone position available"},
      {"no longitude", true, GotoAircraftFix{47.0, std::nullopt, 500.0}, "GoTo failed: no drone position available"},
      // A rangefinder height does not stand in for the ellipsoid altitude.
      {"no ellipsoid altitude", true, GotoAircraftFix{47.0, 8.0, std::nullopt}, "GoTo failed: no drone altitude available"},
  };
  // Fencing is on so that the empty checks list at the end shows the preconditions come before the
  // fence check.
  geofence = true;
  auto command = make();
  for (const auto& c : cases) {
    active = c.active;
    fix = c.fix;
    // Only the reports are cleared for each case; checks and gotos are left to collect, so the
    // expectations after the loop cover all the cases.
    reports.clear();
    tap(*command);
    EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport(c.report)}) << c.name;
  }
  EXPECT_TRUE(checks.empty());
  EXPECT_TRUE(gotos.empty());
  EXPECT_TRUE(gotoMode.state());
}

TEST_F(GotoCommandTest, GeofenceCheckUsesTheFlightsFencesOrEveryFenceWithoutAFlight) {
  const struct {
    bool geofence;
    std::optional<std::set<int64_t>> flightIds;
    size_t checksExpected;
  } cases[] = {
      {false, std::set<int64_t>{1, 2}, 0},
      {true, std::nullopt, 1},               // no active flight: every fence near the aircraft
      {true, std::set<int64_t>{}, 1},        // a flight that loaded no fence
      {true, std::set<int64_t>{4, 9}, 1},
  };
  auto command = make();
  for (const auto& c : cases) {
    geofence = c.geofence;
    flightIds = c.flightIds;
    checks.clear();
    gotos.clear();
    // The go-to of the previous case succeeded and closed the mode, so it is opened again for this
    // one.
    if (!gotoMode.state()) gotoMode.toggle();
    tap(*command, 47.5, 8.25);
    // An assertion that ends the test, because checks[0] below must not be read from an empty
    // list.
    ASSERT_EQ(checks.size(), c.checksExpected);
    if (c.checksExpected) {
      EXPECT_EQ(checks[0], (CheckCall{LatLng{47.0, 8.0}, c.flightIds, LatLng{47.5, 8.25}}));
    }
    EXPECT_EQ(gotos.size(), 1u);
    EXPECT_FALSE(gotoMode.state());
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(GotoCommandTest, AFenceRefusalReportsTheViolationTextWithTheChecksReasonAndSendsNothing) {
  geofence = true;
  checkResult = makeUserError("Target is inside restricted zone 'Airport'", makeInternalError("rule 3"));
  auto command = make();
  tap(*command);
  // The reason is the text of the check's own user error; its inner cause, "rule 3", does not
  // appear.
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport(
                         "GoTo target violates geofence rules. Reason: Target is inside restricted zone 'Airport'")});
  EXPECT_TRUE(gotos.empty());
  EXPECT_TRUE(gotoMode.state());
}

TEST_F(GotoCommandTest, TheGotoGetsTheReadingsAndItsOutcomeDecidesTheMode) {
  onGround = true;
  auto command = make();
  tap(*command, 46.9, 7.4);
  // The aircraft's 47.0, 8.0 and the target's 46.9, 7.4 all differ, so swapped arguments would
  // fail here.
  EXPECT_EQ(gotos, (std::vector<GotoCall>{{true, 512.5, 47.0, 8.0, 46.9, 7.4}}));
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(gotoMode.state());

  // The success above closed the mode; it must be on again for the failure below to show that it
  // stays on.
  gotoMode.toggle();
  gotoResult = makeUserError("Terrain samples are missing for requested GoTo path", makeInternalError("sample"));
  tap(*command);
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport(
                         "GoTo failed. Reason: Terrain samples are missing for requested GoTo path")});
  EXPECT_TRUE(gotoMode.state());
}

TEST_F(GotoCommandTest, TwoTapsRunIndependentlyAndACommandGoneMeanwhileTouchesNothing) {
  Completer<Status> first;
  // The fixture holds a copy of the completer, yet completing the local one must finish the
  // waiting call.
  gotoPending = first;
  auto command = make();
  auto a = command->executeGoto(1, 2, kViolation);
  Completer<Status> second;
  // Replaces the completer for the second call only; the first call goes on waiting for its own.
  gotoPending = second;
  auto b = command->executeGoto(3, 4, kViolation);
  // Both calls were sent although neither has finished: a tap does not wait for the one before it.
  EXPECT_EQ(gotos.size(), 2u);

  // The later tap finishes first. Its bare internal error adds no reason to the report.
  second.complete(Status(makeInternalError("link down")));
  settle();
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("GoTo failed")});
  EXPECT_TRUE(gotoMode.state());

  // The first call is still waiting when the command goes. Its success would otherwise close the
  // mode, so the unchanged mode and report count show that it stopped.
  command.reset();
  first.complete(Status());
  settle();
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_TRUE(gotoMode.state());  // the gone command did not switch the mode off
}

}  // namespace
