// The stick gesture arms as the ARM button does, over the rendered flight screen and the
// real station with the aircraft's peer on 127.0.0.1: the pilot's gamepad holds the arm
// pose (its axes as the gamepad channel reports them), and what reaches the aircraft, what
// the pilot is shown and what the flight row records are those of a tap on ARM under the
// same flight rules. Disarming by the gesture asks nothing first.
#include "kelvane/app/flight/controls/tests/controls_station_fixture.h"

namespace {

struct GestureCase {
  const char* name;
  bool geofence;
  bool position;
  bool allowedFence;  // an allowed area around the aircraft is stored
  bool byGesture;     // the arm pose held on the gamepad, else a tap on ARM
  bool armed;         // the arm command is sent
  const char* report;  // "" for none
};

class ArmTheWayArmDoes : public FlightControlsOnTheStation, public ::testing::WithParamInterface<GestureCase> {
 protected:
  // The default mapping's flight axes (yaw 0, thrust 1 inverted, roll 17, pitch 11
  // inverted) in the arm pose for 700 ms, then let go; the aircraft reporting itself
  // armed meanwhile when it is.
  void holdArmPose(bool aircraftArmed = false) {
    GamepadEventsService& pad = fs.station->services().gamepadService();
    auto axis = [&](int id, double value) {
      pad.handleNativeEvent(QVariantMap{{"method", "onAxisEvent"}, {"deviceId", 4}, {"axisId", id}, {"value", value}});
    };
    axis(0, 0.95);
    axis(1, 0.95);
    axis(17, -0.95);
    axis(11, 0.95);
    for (int t = 0; t < 700; t += 100) {
      if (aircraftArmed) {
        VehicleStatus status;
        status.flags.set(VehicleStatusFlags::armed);
        fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
      }
      fs.advanceUntil([] { return false; }, Millis(100));
    }
    for (int id : {0, 1, 17, 11}) axis(id, 0);
  }
  std::optional<SystemCommand> armCommand() const {
    for (const SystemCommand& c : commands())
      if (c.cmd == SystemCommandType::arm_disarm) return c;
    return std::nullopt;
  }
};

TEST_P(ArmTheWayArmDoes, UnderTheFlightRules) {
  const GestureCase& c = GetParam();
  setFlightRules(c.geofence);
  if (c.position) sendPosition();
  if (c.allowedFence) storeAllowedFence();
  if (c.byGesture) holdArmPose();
  else QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf("armButton"));

  if (c.armed) {
    ASSERT_TRUE(fs.advanceUntil([&] { return armAsked(); })) << (shown.empty() ? "" : shown.front().toStdString());
  } else {
    fs.advanceUntil([] { return false; }, Millis(2000));
    EXPECT_FALSE(armAsked());
  }
  bool uploadFirst = false;
  for (const MessageInfo& m : asked) {
    if (m.id == BinaryData::messageId) uploadFirst = true;
    if (m.id == SystemCommand::messageId) break;
  }
  EXPECT_EQ(uploadFirst, c.allowedFence);
  if (*c.report) {
    ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown.front(), QString::fromUtf8(c.report));
  } else {
    fs.advanceUntil([] { return false; }, Millis(200));
    EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
  }
  if (!c.armed) return;
  // The flight the arm named records the fences loaded for it.
  VehicleStatus status;
  status.flags.set(VehicleStatusFlags::armed);
  status.flight_id = armCommand()->param1;
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
  ActiveFlightProvider& flight = fs.station->aircraft()->activeFlightProvider();
  ASSERT_TRUE(fs.advanceUntil([&] { return flight.active(); }));
  EXPECT_EQ(flight.value()->loadedGeoFenceIds.size(), c.allowedFence ? 1u : 0u);
  EXPECT_EQ(flight.value()->loadedGeoFenceWarningDistanceMeters.has_value(), c.allowedFence);
}

const char* const kOutsideTheFence =
    "Failed to load geofences before arming. Reason: flight outside the allowed area is not possible";

INSTANTIATE_TEST_SUITE_P(
    Rules, ArmTheWayArmDoes,
    ::testing::Values(GestureCase{"ARM, geofencing off", false, false, false, false, true, ""},
                      GestureCase{"gesture, geofencing off", false, false, false, true, true, ""},
                      GestureCase{"ARM, fences uploaded first", true, true, true, false, true, ""},
                      GestureCase{"gesture, fences uploaded first", true, true, true, true, true, ""},
                      GestureCase{"ARM, upload refused", true, true, false, false, false, kOutsideTheFence},
                      GestureCase{"gesture, upload refused", true, true, false, true, false, kOutsideTheFence},
                      GestureCase{"ARM, no position", true, false, false, false, false,
                                  "Current drone position is unavailable"},
                      GestureCase{"gesture, no position", true, false, false, true, false,
                                  "Current drone position is unavailable"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Armed, the same pose disarms at once, whatever the fence rules: nothing is loaded or
// asked first, not even the position the arm would need.
TEST_F(ArmTheWayArmDoes, TheGestureDisarmsAtOnce) {
  setFlightRules(true);
  VehicleStatus status;
  status.flags.set(VehicleStatusFlags::armed);
  fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.item("followButton")->isVisible() || fs.item("positionButton")->isVisible(); }));
  holdArmPose(true);
  ASSERT_TRUE(fs.advanceUntil([&] { return armCommand().has_value(); }));
  EXPECT_EQ(armCommand()->param0, 0);
  EXPECT_EQ(asked.front().id, SystemCommand::messageId);
  fs.advanceUntil([] { return false; }, Millis(200));
  EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
}

}  // namespace
