// The actors and the target service over a real DroneController (scripted socket, fake
// time): what reaches the aircraft, and nothing once the controller is disposed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kelvane/manual_controls/camera_control_actor.h"
#include "kelvane/manual_controls/camera_target_service.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "testkit/drone/drone_link_harness.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/vehicle_manual_control_gen.h"

using namespace drone_test;

namespace {

TEST(DroneLinkTest, ManualControlReachesTheAircraftAndArmedStateIsRead) {
  DroneLinkHarness h;
  auto link = std::make_shared<DroneControllerLink>(*h.controller);
  ManualControlActor actor([&]() -> std::optional<ActiveAircraft> { return ActiveAircraft{link, nullptr}; }, h.clock);
  actor.start();
  actor.updateControl({.roll = 0.5, .thrust = -12000});
  VehicleStatus status;
  status.flags.set(VehicleStatusFlags::armed);
  h.sendFromAircraft(status);
  // Both the armed status and the control messages need time to pass: the 100 ms here give two
  // control messages.
  h.advance(Millis(100), Millis(50));
  EXPECT_TRUE(actor.armed());
  auto sent = h.dataOf<VehicleManualControl>();
  ASSERT_EQ(sent.size(), 2u);
  // Roll is first and thrust last. Roll 0.5 arrives rounded to 1, not cut to 0, and thrust -12000
  // arrives limited to -10000.
  EXPECT_EQ(sent[0].controls, (std::array<int16_t, 4>{1, 0, 0, -10000}));
}

TEST(DroneLinkTest, CameraControlAndNoTargetOnTheWire) {
  DroneLinkHarness h;
  auto link = std::make_shared<DroneControllerLink>(*h.controller);
  CameraStateNotifier cameraState;
  CameraControlActor camera(cameraState, h.clock);
  CameraTargetService target([](double, double) { return std::optional<double>(0); }, h.clock);
  camera.start(link);
  target.start(link);
  // The target service sends nothing until it has both a position and a status, so even an empty
  // position is needed here.
  h.sendFromAircraft(VehiclePosition{});
  h.sendFromAircraft(GimbalCameraStatus{});  // auto mode, zoom 0: the zoom stays at 1
  h.advance(Millis(50), Millis(50));
  auto cams = h.dataOf<CameraManualControl>();
  ASSERT_FALSE(cams.empty());
  // Zoom travels in hundredths, so a zoom of 1 is 100.
  EXPECT_EQ(cams.back().zoom, 100);
  h.advance(Millis(50), Millis(50));
  auto targets = h.dataOf<SetTargetLla>();
  ASSERT_FALSE(targets.empty());
  // Comparing the bits shows that the exact NaN pattern survives the trip over the wire, which a
  // plain isnan check would not.
  EXPECT_EQ(std::bit_cast<uint64_t>(targets.back().lat), 0xFFF8000000000000ull);
  EXPECT_TRUE(std::isnan(targets.back().alt));
}

TEST(DroneLinkTest, DisposedControllerIsTreatedAsNone) {
  DroneLinkHarness h;
  auto link = std::make_shared<DroneControllerLink>(*h.controller);
  CameraStateNotifier cameraState;
  CameraControlActor camera(cameraState, h.clock);
  camera.start(link);
  camera.stop();
  h.controller->dispose();
  EXPECT_FALSE(link->alive());
  // These three calls return nothing that is checked here; the empty request list at the end of
  // the test shows that none of them reached the aircraft.
  camera.takePhoto();
  camera.setAutoMode();
  camera.changeYaw(3);
  // A call with a result has to report the disposed controller as an error, so that its caller is
  // not left waiting.
  auto r = h.run(link->setCameraMode(CameraMode::manual));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(errorMessage(r.error()), "Drone controller disposed");
  h.controller.reset();  // destroyed: the link still answers safely
  EXPECT_FALSE(link->alive());
  // There is no result to carry an error here, so the message must simply be dropped, even with
  // the controller object gone.
  link->sendManualControl({1, 2, 3, 4});
  EXPECT_TRUE(h.requests.empty());
}

}  // namespace
