#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "kelvane/manual_controls/tests/test_support.h"

namespace {

TEST(DroneControlStateTest, ClampsAndRoundsHalvesAwayFromZero) {
  const struct {
    double in;
    double stored;
    int16_t sent;
  } cases[] = {
      {12000, 10000, 10000}, {-12000, -10000, -10000}, {0.5, 0.5, 1},    {-0.5, -0.5, -1},
      {1.49, 1.49, 1},       {2.5, 2.5, 3},            {-2.5, -2.5, -3}, {9999.5, 9999.5, 10000},
      {kNaN, 0, 0},          {kInf, 10000, 10000},     {-kInf, -10000, -10000},
  };
  for (auto c : cases) {
    DroneControlState s;
    s.setRoll(c.in);
    s.setThrust(c.in);
    EXPECT_EQ(s.roll(), c.stored) << c.in;
    EXPECT_EQ(s.getControlValues()[0], c.sent) << c.in;
    EXPECT_EQ(s.getControlValues()[3], c.sent) << c.in;
  }
}

TEST(DroneControlStateTest, TextForm) {
  DroneControlState s;
  s.setRoll(1.4);
  s.setPitch(-2.6);
  s.setYaw(0);
  s.setThrust(10000);
  EXPECT_EQ(s.toString(), "DroneControlState(roll: 1, pitch: -3, yaw: 0, thrust: 10000)");
}

struct ActorFixture : ::testing::Test {
  FakeClock clock;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  std::shared_ptr<FakeFlights> flights = std::make_shared<FakeFlights>();
  bool active = true;
  std::vector<ErrorPtr> reported;  // what the pilot was shown
  ManualControlActor actor{[this]() -> std::optional<ActiveAircraft> {
                             if (!active) return std::nullopt;
                             return ActiveAircraft{link, flights};
                           },
                           clock, [this](const ErrorPtr& e) { reported.push_back(e); }};
  FailPendingAtEnd<FakeVehicleLink> closeLink{link};
  FailPendingAtEnd<FakeFlights> closeFlights{flights};

  ActorFixture() {
    actor.setArmSequence(this, [f = flights] { return armByTheStationsSequence(f); });
  }

  void pose() { actor.updateControl({.roll = -9000, .pitch = -9000, .yaw = 9000, .thrust = -9000}); }
  void armedStatus(bool armed) {
    VehicleStatus s;
    if (armed) s.flags.set(VehicleStatusFlags::armed);
    link->statuses.add(s);
  }
};

TEST_F(ActorFixture, SendsEvery50msWhileStarted) {
  actor.updateControl({.roll = 0.5, .yaw = -0.5});
  actor.start();
  clock.advance(Millis(49));
  EXPECT_TRUE(link->manualSends.empty());  // the first one period after the start
  clock.advance(Millis(1));
  ASSERT_EQ(link->manualSends.size(), 1u);
  EXPECT_EQ(link->manualSends[0], (std::array<int16_t, 4>{1, 0, -1, 0}));
  actor.updateControl({.thrust = 12000});
  clock.advance(Millis(100));
  ASSERT_EQ(link->manualSends.size(), 3u);
  EXPECT_EQ(link->manualSends[2], (std::array<int16_t, 4>{1, 0, -1, 10000}));
}

TEST_F(ActorFixture, StopZeroesWithoutSendingAndRestartCarriesNewValues) {
  actor.start();
  actor.updateControl({.pitch = 500});
  clock.advance(Millis(50));
  actor.stop();
  EXPECT_EQ(actor.state().pitch(), 0);
  clock.advance(Millis(200));
  EXPECT_EQ(link->manualSends.size(), 1u);
  actor.updateControl({.yaw = 300});
  actor.start();
  clock.advance(Millis(50));
  ASSERT_EQ(link->manualSends.size(), 2u);
  EXPECT_EQ(link->manualSends[1], (std::array<int16_t, 4>{0, 0, 300, 0}));
}

TEST_F(ActorFixture, StartWhileStartedKeepsOneTimerAndTheSticks) {
  actor.start();
  actor.updateControl({.thrust = 4000});
  actor.start();
  EXPECT_EQ(actor.state().thrust(), 4000);
  clock.advance(Millis(50));
  EXPECT_EQ(link->manualSends.size(), 1u);
  EXPECT_EQ(clock.pendingTimers(), 1u);
}

TEST_F(ActorFixture, NoAircraftOrDisposedControllerSendsNothing) {
  actor.start();
  active = false;
  clock.advance(Millis(100));
  active = true;
  link->isAlive = false;
  clock.advance(Millis(100));
  EXPECT_TRUE(link->manualSends.empty());
  active = false;
  auto task = actor.setMode(ControlMode::manual_position);
  ASSERT_TRUE(task.isReady());
}

TEST_F(ActorFixture, SetModeForwardsToTheController) {
  auto run = [](ManualControlActor* a, Status* out) -> Task<> { *out = co_await a->setMode(ControlMode::manual_altitude); };
  Status result = makeInternalError("unset");
  run(&actor, &result);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(link->modeRequests, std::vector<ControlMode>{ControlMode::manual_altitude});
  active = false;
  run(&actor, &result);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error()->internalMessage().find("No controller set") != std::string::npos, true);
}

TEST_F(ActorFixture, GestureHold499DoesNothing500ArmsOnce) {
  LogCapture log;
  pose();
  clock.advance(Millis(499));
  actor.updateControl({.roll = 0});  // leaves the pose
  clock.advance(Millis(1000));
  EXPECT_EQ(flights->starts, 0);

  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 1);
  EXPECT_TRUE(log.contains("ManualControlActor: arm sent by stick hold"));
  pose();  // staying in the pose (new values, same pose) does not trigger again
  clock.advance(Millis(2000));
  EXPECT_EQ(flights->starts, 1);

  actor.updateControl({.yaw = 0});
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 2);
  EXPECT_EQ(flights->finishes, 0);
}

TEST_F(ActorFixture, PoseNeedsAllFourStrictly) {
  const StickUpdate notPoses[] = {
      {.roll = -8000, .pitch = -9000, .yaw = 9000, .thrust = -9000},
      {.roll = -9000, .pitch = -9000, .yaw = 8000, .thrust = -9000},
      {.roll = -9000, .pitch = -7000, .yaw = 9000, .thrust = -9000},
      {.roll = -9000, .pitch = -9000, .yaw = 9000, .thrust = 9000},
  };
  for (const auto& u : notPoses) {
    actor.updateControl(u);
    clock.advance(Millis(600));
  }
  EXPECT_EQ(flights->starts, 0);
}

TEST_F(ActorFixture, ArmedStatusMakesTheGestureDisarm) {
  actor.updateControl({.roll = 1});  // first detector run subscribes to the armed state
  armedStatus(true);
  EXPECT_TRUE(actor.armed());
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->finishes, 1);
  EXPECT_EQ(flights->starts, 0);
}

// The pilot holding the sticks sees a gesture that failed, as a failed arm button shows
// it; a gesture that succeeded shows nothing.
TEST_F(ActorFixture, AFailedGestureIsReportedToThePilotOnce) {
  const struct {
    bool armed;
    const char* shown;
  } cases[] = {{false, "Failed to arm drone"}, {true, "Failed to disarm drone"}};
  actor.updateControl({.roll = 1});  // subscribes to the armed state
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    armedStatus(c.armed);
    reported.clear();
    const ErrorPtr cause = makeTimeoutError("Request timeout");
    flights->result = cause;
    actor.updateControl({.roll = 0});  // out of the pose: a new hold may begin
    pose();
    clock.advance(Millis(500));
    ASSERT_EQ(reported.size(), 1u);
    ASSERT_EQ(reported[0]->kind(), ZeErrorKind::user);
    const auto& shown = static_cast<const UserError&>(*reported[0]);
    EXPECT_EQ(shown.message(), c.shown);
    EXPECT_EQ(shown.cause(), cause);

    flights->result = Status();
    actor.updateControl({.roll = 0});
    pose();
    clock.advance(Millis(500));
    EXPECT_EQ(reported.size(), 1u);
  }
  EXPECT_EQ(flights->starts, 2);
  EXPECT_EQ(flights->finishes, 2);
}

// The gesture arms only by the station's arm sequence, which its owner sets and takes
// back: without one, a hold arms nothing and the pilot is told; the disarm needs none.
TEST_F(ActorFixture, WithoutAnArmSequenceTheGestureArmsNothingAndDisarmsAtOnce) {
  int otherOwner = 0;
  actor.clearArmSequence(&otherOwner);  // not the owner's: the sequence stays
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 1);

  actor.clearArmSequence(this);
  actor.updateControl({.roll = 0});
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0]->userMessage().rfind("Failed to arm drone", 0), 0u) << reported[0]->userMessage();

  armedStatus(true);
  actor.updateControl({.roll = 0});
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->finishes, 1);
}

TEST_F(ActorFixture, BusyGestureStartsNoSecondOperation) {
  flights->hold = true;
  pose();
  clock.advance(Millis(500));
  actor.updateControl({.roll = 0});
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 1);
  flights->replies[0].complete(Unit{});
  actor.updateControl({.roll = 0});
  pose();
  clock.advance(Millis(500));
  EXPECT_EQ(flights->starts, 2);
}

TEST_F(ActorFixture, ResetCancelsARunningHold) {
  pose();
  clock.advance(Millis(300));
  actor.resetControls();
  EXPECT_FALSE(actor.holdRunning());
  clock.advance(Millis(1000));
  EXPECT_EQ(flights->starts, 0);
}

// Once a hold has fired, a source moving a stick out of its part of the pose lets another
// hold begin. What the service manager does to the actor meanwhile (it starts it on the
// arm and stops it on the disarm) is not the pilot leaving the pose: the sources go on
// repeating the held pose, one stick at a time as the keyboard's repeat does, and that
// must never fire a second time.
TEST_F(ActorFixture, AFiredHoldWaitsForThePoseToBeLeftWhateverHappensMeanwhile) {
  const struct {
    const char* name;
    std::function<void(ManualControlActor&)> meanwhile;
  } cases[] = {
      {"nothing", [](ManualControlActor&) {}},
      {"started (the arm)", [](ManualControlActor& a) { a.start(); }},
      {"started then stopped (the arm, then the disarm)",
       [](ManualControlActor& a) {
         a.start();
         a.stop();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    actor.stop();
    actor.updateControl({.roll = 0});  // out of the pose
    const int before = flights->starts;
    pose();
    clock.advance(Millis(500));
    ASSERT_EQ(flights->starts, before + 1);
    c.meanwhile(actor);
    // The held keys repeat for another 1.5 s, each setting its own stick.
    for (int i = 0; i < 50; ++i) {
      actor.updateControl({.yaw = 10000});
      actor.updateControl({.roll = -10000});
      actor.updateControl({.thrust = -10000});
      actor.updateControl({.pitch = -10000});
      clock.advance(Millis(30));
    }
    EXPECT_EQ(flights->starts, before + 1);
    EXPECT_EQ(flights->finishes, 0);
    // Letting one key go and taking the pose again is a new hold, counted from then.
    actor.updateControl({.pitch = 0});
    pose();
    clock.advance(Millis(499));
    EXPECT_EQ(flights->starts, before + 1);
    clock.advance(Millis(1));
    EXPECT_EQ(flights->starts, before + 2);
  }
}

// A source that lets go of every stick it held (the keyboard losing the window's focus
// forgets its keys: their releases happen elsewhere) has left the pose: the next full pose,
// taken key by key, is a new hold, counted from when it is whole.
TEST_F(ActorFixture, AResetAfterAFiredHoldLetsTheNextFullPoseFire) {
  pose();
  clock.advance(Millis(500));
  ASSERT_EQ(flights->starts, 1);
  actor.resetControls();
  actor.updateControl({.yaw = 10000});
  actor.updateControl({.roll = -10000});
  actor.updateControl({.thrust = -10000});
  clock.advance(Millis(600));  // three of four: no pose yet
  EXPECT_EQ(flights->starts, 1);
  actor.updateControl({.pitch = -10000});
  clock.advance(Millis(499));
  EXPECT_EQ(flights->starts, 1);
  clock.advance(Millis(1));
  EXPECT_EQ(flights->starts, 2);
}

// A gamepad held in the pose reports small moves of every axis; none leaves the pose.
TEST_F(ActorFixture, JitterInsideThePoseFiresOnce) {
  pose();
  for (int i = 0; i < 100; ++i) {
    const double d = (i % 7) * 150.0;
    actor.updateControl({.yaw = 9000 + d});
    actor.updateControl({.roll = -9000 - d, .pitch = -8500 - d});
    if (i == 30) actor.start();  // the arm starts the actor while the pose is still held
    clock.advance(Millis(20));
  }
  EXPECT_EQ(flights->starts, 1);
  EXPECT_EQ(flights->finishes, 0);
}

TEST_F(ActorFixture, StopOfAStoppedActorKeepsTheGestureSubscription) {
  actor.updateControl({.roll = 1});
  ASSERT_TRUE(actor.hasArmedStateSubscription());
  actor.stop();
  EXPECT_TRUE(actor.hasArmedStateSubscription());
  actor.start();
  actor.stop();
  EXPECT_FALSE(actor.hasArmedStateSubscription());
}

TEST_F(ActorFixture, KeyConfigSetsOneStick) {
  KeyConfig pitchUp{"pitch", 1300, "Shift", 10000};
  actor.applyKeyConfig(pitchUp, false, true);
  EXPECT_EQ(actor.state().pitch(), 1300);
  actor.applyKeyConfig(pitchUp, true, true);  // modifier compared in lower case
  EXPECT_EQ(actor.state().pitch(), 10000);
  actor.applyKeyConfig(pitchUp, true, false);
  EXPECT_EQ(actor.state().pitch(), 0);
  LogCapture log;
  actor.applyKeyConfig({"camera", 5, "shift", 6}, false, true);
  EXPECT_TRUE(log.contains("Unknown action: camera"));
}

TEST_F(ActorFixture, DebugLogIsThinnedToEvery40thNonZeroSend) {
  LogCapture log;
  actor.start();
  clock.advance(Millis(50 * 3));  // zeros: not counted
  actor.updateControl({.roll = 100});
  clock.advance(Millis(50 * 81));
  EXPECT_EQ(log.count("Sent manual control: DroneControlState(roll: 100"), 3u);  // sends 0, 40, 80
}

}  // namespace
