/*
 * Drives the camera control actor with a fake clock and a fake aircraft link, and checks what it
 * sends and requests. A typical test starts the actor on the link, changes set points or rates,
 * and advances the clock in 50 ms ticks, each sending one camera command while the link is alive.
 * Aircraft reports are pushed through the link's streams, and replies to mode requests stay
 * pending until a test answers them. The first two tests call the static zoom helpers alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kelvane/manual_controls/camera_control_actor.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/tests/test_support.h"

namespace {

// Members are destroyed in reverse order: closeLink goes first, while the actor still exists, and
// the actor goes before the clock and camera state it was built on.
struct CameraFixture : ::testing::Test {
  FakeClock clock;
  CameraStateNotifier cameraState;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  CameraControlActor actor{cameraState, clock};
  FailPendingAtEnd<FakeVehicleLink> closeLink{link};

  void tick(int n = 1) { clock.advance(Millis(50 * n)); }
  void gimbal(CameraMode mode, uint16_t zoom = 0) {
    GimbalCameraStatus s;
    s.camera_mode = mode;
    s.zoom = zoom;
    link->gimbal.add(s);
  }
  void answerModeRequests() {
    // The replies are moved out before they are completed, so a request made from within a
    // completion lands in the fresh list and is not answered in the same pass.
    auto replies = std::exchange(link->cameraModeReplies, {});
    for (auto& r : replies) r.complete(Unit{});
  }
};

TEST(CameraMathTest, FieldOfViewAtZoom) {
  const struct {
    double fov, zoom, perUnit;
  } cases[] = {
      {63.7, 1, 1.0},
      {38.5, 1, 1.0},
      {63.7, 2, 0.5418},
      {38.5, 2, 0.5145},
  };
  for (auto c : cases) EXPECT_NEAR(CameraControlActor::fovZoom(c.fov, c.zoom) / c.fov, c.perUnit, 5e-5);
}

// Zoom goes out in hundredths, kept within 100 to 12000: 1.234 gives 123.4 and is sent as 123,
// while 0 and NaN end at the lower bound.
TEST(CameraMathTest, ZoomEncodingRoundsAndStaysInRange) {
  const struct {
    double zoom;
    uint16_t sent;
  } cases[] = {{1.234, 123}, {1.0, 100}, {2.5, 250}, {120, 12000}, {0, 100}, {500, 12000}, {kNaN, 100}, {kInf, 12000}};
  for (auto c : cases) EXPECT_EQ(CameraControlActor::encodeZoom(c.zoom), c.sent) << c.zoom;
}

TEST_F(CameraFixture, RateTurnsOneDegreePerTickAtZoomOne) {
  actor.start(link);
  actor.setYawRate(1);
  tick(20);
  EXPECT_NEAR(actor.yawDeg(), 20, 1e-9);  // 20° a second
  ASSERT_EQ(link->cameraSends.size(), 20u);
  // The first send already contains the first tick's one-degree step: the set point moves before
  // it is sent.
  EXPECT_NEAR(link->cameraSends[0].xSp, std::numbers::pi / 180, 1e-12);
}

TEST_F(CameraFixture, RateStepsShrinkWithTheZoomedFieldOfView) {
  actor.start(link);
  actor.axisZoom(std::log(2.0) / CameraControlActor::kAxisZoomRate);  // zoom 2
  ASSERT_NEAR(actor.zoom(), 2, 1e-12);
  actor.setYawRate(1);
  actor.setPitchRate(1);
  tick();
  EXPECT_NEAR(actor.yawDeg(), 0.5418, 5e-5);
  EXPECT_NEAR(actor.pitchDeg(), 0.5145, 5e-5);
  EXPECT_EQ(link->cameraSends.back().zoom, 200);
}

// Each tick's step follows the zoom and the field of view of that tick, however long
// either stood still before.
TEST_F(CameraFixture, RateStepsFollowChangesOfZoomAndFieldOfView) {
  actor.start(link);
  actor.setYawRate(1);
  tick(3);
  EXPECT_NEAR(actor.yawDeg(), 3, 1e-9);
  actor.axisZoom(std::log(2.0) / CameraControlActor::kAxisZoomRate);  // zoom 2
  tick();
  EXPECT_NEAR(actor.yawDeg(), 3.5418, 5e-5);
  VideoData frame;
  // At zoom 2 a field of 38.5 degrees gives a step of 0.5145, its ratio to its own unzoomed width,
  // not to the earlier field.
  frame.fov = 38.5;
  cameraState.setFromVideoData(frame);
  ASSERT_EQ(actor.hfovDeg(), 38.5);
  tick();
  EXPECT_NEAR(actor.yawDeg(), 3.5418 + 0.5145, 1e-4);
}

TEST_F(CameraFixture, YawOf90DegreesIsSentInRadians) {
  actor.start(link);
  actor.changeYaw(90);
  actor.changePitch(-45);
  tick();
  ASSERT_EQ(link->cameraSends.size(), 1u);
  EXPECT_NEAR(link->cameraSends[0].xSp, 1.5708, 5e-5);
  EXPECT_NEAR(link->cameraSends[0].ySp, -0.7854, 5e-5);
  EXPECT_EQ(link->cameraSends[0].zoom, 100);
}

TEST_F(CameraFixture, AxisZoomIsImmediateAndBounded) {
  actor.axisZoom(1);
  EXPECT_NEAR(actor.zoom(), 1.0898, 5e-5);
  EXPECT_EQ(actor.targetZoom(), actor.zoom());
  const double inputs[] = {1000, -1000, kInf, -kInf, kNaN, 3, -7};
  for (double x : inputs) {
    actor.axisZoom(x);
    EXPECT_GE(actor.zoom(), 1);
    EXPECT_LE(actor.zoom(), 120);
    EXPECT_FALSE(std::isnan(actor.zoom()));
  }
}

TEST_F(CameraFixture, ZoomByEasesToTheTargetIn44Ticks) {
  actor.start(link);
  // Each tick closes 15% of the remaining gap: 1 + 0.15 = 1.15, then 1.15 + 0.15 * 0.85 = 1.2775.
  // After 43 ticks 0.85^43, about 0.0009, is left; the next tick has to land exactly on the
  // target, which the shrinking steps alone would not do.
  actor.zoomBy(2);
  EXPECT_EQ(actor.zoom(), 1);
  tick();
  EXPECT_NEAR(actor.zoom(), 1.15, 1e-12);
  tick();
  EXPECT_NEAR(actor.zoom(), 1.2775, 1e-12);
  tick(41);
  EXPECT_NE(actor.zoom(), 2.0);  // 43 ticks: not there yet
  tick();
  EXPECT_EQ(actor.zoom(), 2.0);  // exactly on the 44th
}

TEST_F(CameraFixture, ZoomByFactorsNeverLeaveTheRange) {
  // The order of the cases matters: a factor acts on the target the case before left, so 0.5 turns
  // 120 into 60. Applied to the current zoom, still 1, it would end at 1.
  const struct {
    double factor, target;
  } cases[] = {{0, 1}, {kNaN, 1}, {kInf, 120}, {-3, 1}, {200, 120}, {0.5, 60}};
  for (auto c : cases) {
    actor.zoomBy(c.factor);
    EXPECT_EQ(actor.targetZoom(), c.target) << c.factor;
  }
}

TEST_F(CameraFixture, NonFiniteMovesAndRatesCountAsZero) {
  actor.start(link);
  // A NaN added to a set point would stay in it through every later sum, so such input has to
  // count as zero before it is added.
  actor.changeYaw(kNaN);
  actor.changePitch(kInf);
  actor.setYawRate(kNaN);
  actor.setPitchRate(-kInf);
  actor.setZoomRate(kNaN);
  tick();
  ASSERT_EQ(link->cameraSends.size(), 1u);
  EXPECT_EQ(link->cameraSends[0].xSp, 0);
  EXPECT_EQ(link->cameraSends[0].ySp, 0);
  EXPECT_EQ(link->cameraSends[0].zoom, 100);
}

TEST_F(CameraFixture, AutoStatusTakesTheCamerasZoomAndCentres) {
  actor.start(link);
  actor.changeYaw(30);
  actor.setYawRate(2);
  actor.setZoomRate(1);
  gimbal(CameraMode::mode_auto, 250);
  EXPECT_EQ(actor.zoom(), 2.5);
  EXPECT_EQ(actor.targetZoom(), 2.5);
  EXPECT_EQ(actor.yawDeg(), 0);
  EXPECT_EQ(actor.pitchDeg(), 0);
  EXPECT_EQ(actor.yawRate(), 0);
  EXPECT_EQ(actor.zoomRate(), 0);
  EXPECT_EQ(actor.cameraMode(), CameraMode::mode_auto);
}

TEST_F(CameraFixture, AutoStatusWithZoomZeroKeepsZoomAtOne) {
  actor.start(link);
  // A reported zoom of 0 cannot be taken over as it is: a field of view at zoom 0 has no meaning,
  // and the rate step checked below depends on it.
  gimbal(CameraMode::mode_auto, 0);
  EXPECT_EQ(actor.zoom(), 1);
  actor.setYawRate(1);
  tick();
  EXPECT_NEAR(actor.yawDeg(), 1, 1e-12);
  EXPECT_EQ(link->cameraSends.back().zoom, 100);
}

TEST_F(CameraFixture, LightModeKeepsOtherBits) {
  // The tracking bit goes in first, to show that the later light modes replace only the light
  // bits.
  actor.setLightMode(CameraControlFlags::tracking);
  actor.setLightMode(1);
  actor.setLightMode(2);
  CameraControlFlags f = actor.flags();
  EXPECT_FALSE(f.has(CameraControlFlags::light_day));
  EXPECT_TRUE(f.has(CameraControlFlags::light_night));
  EXPECT_FALSE(f.has(CameraControlFlags::thermal));
  EXPECT_TRUE(f.has(CameraControlFlags::tracking));
}

TEST_F(CameraFixture, OneManualModeRequestInFlight) {
  actor.start(link);
  actor.changeYaw(1);
  actor.changePitch(1);  // two drags before the gimbal reports manual
  EXPECT_EQ(link->cameraModeRequests, std::vector<CameraMode>{CameraMode::manual});
  // The answer alone does not count as manual mode. Until the gimbal reports it, a move asks
  // again, though not while a request is pending.
  answerModeRequests();
  actor.changeYaw(1);  // still not reported manual: asked again
  EXPECT_EQ(link->cameraModeRequests.size(), 2u);
  answerModeRequests();
  gimbal(CameraMode::manual);
  actor.changeYaw(1);
  actor.zoomBy(2);
  EXPECT_EQ(link->cameraModeRequests.size(), 2u);
}

TEST_F(CameraFixture, AutoModeRequestRecordsAutoOnSuccess) {
  actor.start(link);
  actor.setAutoMode();
  actor.setAutoMode();
  EXPECT_EQ(link->cameraModeRequests, std::vector<CameraMode>{CameraMode::mode_auto});
  // Unlike manual mode, a successful reply is enough here: the mode becomes auto without a gimbal
  // report, so the third call requests nothing.
  answerModeRequests();
  EXPECT_EQ(actor.cameraMode(), CameraMode::mode_auto);
  actor.setAutoMode();
  EXPECT_EQ(link->cameraModeRequests.size(), 1u);
}

TEST_F(CameraFixture, FailedModeRequestIsLoggedAndCanBeRetried) {
  LogCapture log;
  actor.start(link);
  actor.changeYaw(1);
  // A failure must also end the in-flight state, or later drags could no longer ask for manual
  // mode.
  link->cameraModeReplies[0].fail(makeInternalError("refused"));
  EXPECT_TRUE(log.contains("CameraControlActor: setManualCameraMode failed: "));
  actor.changeYaw(1);
  EXPECT_EQ(link->cameraModeRequests.size(), 2u);
}

TEST_F(CameraFixture, StopResetsSetPointsButKeepsTheController) {
  actor.start(link);
  actor.changeYaw(10);
  actor.zoomBy(3);
  actor.setLightMode(3);
  tick();
  actor.stop();
  EXPECT_FALSE(actor.isRunning());
  EXPECT_EQ(actor.yawDeg(), 0);
  EXPECT_EQ(actor.zoom(), 1);
  EXPECT_EQ(actor.targetZoom(), 1);
  EXPECT_EQ(actor.flags().value, 0);
  EXPECT_FALSE(actor.cameraMode());
  size_t sends = link->cameraSends.size();
  tick(5);
  EXPECT_EQ(link->cameraSends.size(), sends);
  actor.takePhoto();  // the last aircraft's controller still takes photos
  EXPECT_EQ(link->photoRequests, 1);
}

TEST_F(CameraFixture, DisposedControllerIsNeverCalledAfterStop) {
  actor.start(link);
  actor.stop();
  link->isAlive = false;
  size_t modeRequests = link->cameraModeRequests.size();
  actor.takePhoto();
  actor.setAutoMode();
  actor.changeYaw(5);
  actor.axisZoom(1);
  EXPECT_EQ(link->photoRequests, 0);
  EXPECT_EQ(link->cameraModeRequests.size(), modeRequests);
  EXPECT_EQ(actor.yawDeg(), 5);  // set points still change
}

TEST_F(CameraFixture, DisposedControllerWhileRunningSendsNothing) {
  actor.start(link);
  link->isAlive = false;
  actor.setYawRate(1);
  tick(3);
  EXPECT_TRUE(link->cameraSends.empty());
  EXPECT_EQ(actor.yawDeg(), 0);
}

TEST_F(CameraFixture, StartWhileRunningStopsFirst) {
  auto other = std::make_shared<FakeVehicleLink>();
  FailPendingAtEnd<FakeVehicleLink> closeOther{other};
  actor.start(link);
  actor.changeYaw(10);
  actor.start(other);
  tick();
  EXPECT_TRUE(link->cameraSends.empty());
  ASSERT_EQ(other->cameraSends.size(), 1u);
  EXPECT_EQ(other->cameraSends[0].xSp, 0);
  // One pending timer shows that the first start's timer is gone; a second would send twice per
  // period.
  EXPECT_EQ(clock.pendingTimers(), 1u);
  link->gimbal.add(GimbalCameraStatus{});  // the old aircraft's streams are no longer heard
  EXPECT_FALSE(actor.cameraMode());
}

TEST_F(CameraFixture, FollowsUsableFieldsOfView) {
  actor.start(link);
  VideoData frame;
  frame.fov = 60;
  cameraState.setFromVideoData(frame);  // no picture size yet: vertical 0 is not usable
  EXPECT_EQ(actor.hfovDeg(), 60);
  EXPECT_EQ(actor.vfovDeg(), CameraControlActor::kDefaultVfovDeg);
  cameraState.setAspectRatio(16.0 / 9);
  // The vertical field goes by tangents: tan(30°) * 9 / 16 = 0.3248, a half angle of 17.99
  // degrees, doubled to about 36. Scaling the angle itself would give 33.75.
  EXPECT_NEAR(actor.vfovDeg(), 36.0, 0.1);
  actor.setPitchRate(1);
  tick();
  EXPECT_NEAR(actor.pitchDeg(), 1, 1e-12);
}

TEST_F(CameraFixture, VideoStateGivesDegreesPerPixel) {
  actor.start(link);
  link->videoStates.add(VideoState{});
  EXPECT_EQ(actor.degPerPx(), 0);
  CameraState cam;
  cam.deg_per_px = 0.05;
  link->videoStates.add(VideoState({cam}));
  EXPECT_EQ(actor.degPerPx(), 0.05);
}

TEST_F(CameraFixture, PhotoErrorIsLogged) {
  LogCapture log;
  actor.start(link);
  link->photoResult = makeInternalError("no card");
  actor.takePhoto();
  EXPECT_TRUE(log.contains("CameraControl: takePhoto error: "));
}

}  // namespace
