#include <gtest/gtest.h>

#include <limits>

#include "kelvane/manual_controls/camera_control_actor.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/gamepad_control_service.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "kelvane/manual_controls/manual_control_actor.h"
#include "kelvane/manual_controls/sdl_gamepad_channel.h"
#include "kelvane/manual_controls/tests/test_support.h"

namespace {

struct ControlFixture : ::testing::Test {
  FakeClock clock;
  CameraStateNotifier cameraState;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  ManualControlActor manual{[this]() -> std::optional<ActiveAircraft> { return ActiveAircraft{link, nullptr}; }, clock};
  CameraControlActor camera{cameraState, clock};
  BroadcastStream<GamepadEvent> events;
  GamepadControlService service{camera, manual};
  FailPendingAtEnd<FakeVehicleLink> closeLink{link};
  int stateUpdates = 0;
  Subscription stateSub = manual.stateStream().listen([this](const DroneControlState&) { ++stateUpdates; });

  void SetUp() override { service.start(events); }
  void axis(int id, double v) { events.add(GamepadEvent::axis(1, id, v, 0)); }
  void button(int64_t key, bool pressed) { events.add(GamepadEvent::button(1, key, pressed ? 1.0 : 0.0, 0)); }
  const DroneControlState& sticks() { return manual.state(); }
};

TEST(GamepadMappingTest, FlightDeadZoneAndRescale) {
  const struct {
    double in, out;
  } cases[] = {{0.11, 0},         {0.1199, 0},     {0.12, 0},
               {1.0, 10000},      {-1.0, -10000},  {-0.56, -5000},
               {0.56, 5000},      {0.0, 0},        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (auto c : cases) EXPECT_NEAR(GamepadControlService::mapAxisToControl(c.in), c.out, 1e-9) << c.in;
}

TEST(GamepadMappingTest, CameraRateAtPress) {
  EXPECT_EQ(GamepadControlService::mapAxisToCameraRate(std::nullopt, false, 1), 0);
  EXPECT_NEAR(GamepadControlService::mapAxisToCameraRate(0.56, false, 1), 0.5, 1e-12);
  EXPECT_NEAR(GamepadControlService::mapAxisToCameraRate(0.56, true, 2), -1.0, 1e-12);
  EXPECT_EQ(GamepadControlService::mapAxisToCameraRate(0.12, false, 1), 0);  // at the edge: 0
}

TEST_F(ControlFixture, FlightAxesDriveTheActorOnlyOnChange) {
  axis(17, 1.0);  // roll
  EXPECT_EQ(sticks().roll(), 10000);
  axis(17, 1.0);
  axis(17, 0.99999);
  EXPECT_NEAR(sticks().roll(), 9999.886, 1e-3);
  int before = stateUpdates;
  axis(17, 0.05);
  axis(17, 0.1);  // both in the dead zone: one call (to 0), then nothing
  EXPECT_EQ(stateUpdates - before, 1);
  axis(11, -1.0);  // pitch, inverted by default
  EXPECT_EQ(sticks().pitch(), 10000);
  axis(1, -1.0);  // thrust, inverted by default
  EXPECT_EQ(sticks().thrust(), 10000);
  axis(0, -0.56);  // yaw
  EXPECT_NEAR(sticks().yaw(), -5000, 1e-9);
  axis(40, 1.0);  // no stick
}

TEST_F(ControlFixture, CameraModeButtonHandsTheSharedAxesToTheGimbal) {
  axis(0, 0.56);   // yaw 5000 (camera pan shares axis 0)
  axis(1, -1.0);   // thrust 10000 (camera tilt shares axis 1)
  axis(17, 1.0);   // roll 10000
  int before = stateUpdates;
  button(103, true);
  EXPECT_EQ(stateUpdates - before, 1);  // yaw and thrust to 0 in one call
  EXPECT_EQ(sticks().yaw(), 0);
  EXPECT_EQ(sticks().thrust(), 0);
  EXPECT_EQ(sticks().roll(), 10000);
  EXPECT_NEAR(camera.yawRate(), 0.5, 1e-12);     // stored 0.56 with the rescale
  EXPECT_NEAR(camera.pitchRate(), 1.0, 1e-12);   // tilt inverted: -(-1.0)

  axis(0, 0.56);  // held phase: plain product
  EXPECT_NEAR(camera.yawRate(), 0.56, 1e-12);
  axis(0, 0.1);
  EXPECT_EQ(camera.yawRate(), 0);
  axis(0, -1.0);
  EXPECT_EQ(camera.yawRate(), -1.0);
  EXPECT_EQ(sticks().yaw(), 0);  // the flight stick stays at 0 while held

  camera.setZoomRate(0.5);
  button(103, false);
  EXPECT_EQ(camera.yawRate(), 0);
  EXPECT_EQ(camera.pitchRate(), 0);
  EXPECT_EQ(camera.zoomRate(), 0.5);
  EXPECT_EQ(sticks().yaw(), -10000);  // the stick's current position
  EXPECT_EQ(sticks().thrust(), 10000);
  EXPECT_EQ(sticks().roll(), 10000);
}

// A stick held while its axis is mapped anew: the old axis's release no longer reaches
// the stick, so the stick takes the place of the axis now mapped to it.
TEST_F(ControlFixture, ANewMappingLeavesNoStickAtAnAxisThatNoLongerDrivesIt) {
  axis(17, 1.0);  // roll held
  axis(5, 0.56);  // an axis no stick reads, standing off centre
  ControlsMapping next = service.mapping;
  next.gamepadAxisRoll = 5;
  service.setMapping(next);
  EXPECT_NEAR(sticks().roll(), 5000, 1e-9);
  axis(17, 0.0);  // the old axis let go: no longer the roll's
  EXPECT_NEAR(sticks().roll(), 5000, 1e-9);
  next.gamepadAxisRoll = 9;  // an axis not seen yet: at rest
  service.setMapping(next);
  EXPECT_EQ(sticks().roll(), 0);

  // With the camera-mode button held, a stick on an axis the gimbal shares stays at 0
  // until the release; one moved off the shared axes takes its place at once.
  axis(0, 0.56);   // yaw 5000, shared with the camera pan
  axis(2, -1.0);
  button(103, true);
  EXPECT_EQ(sticks().yaw(), 0);
  next.gamepadAxisYaw = 2;
  service.setMapping(next);
  EXPECT_EQ(sticks().yaw(), -10000);
  next.gamepadAxisYaw = 0;
  service.setMapping(next);
  EXPECT_EQ(sticks().yaw(), 0);
  button(103, false);
  EXPECT_NEAR(sticks().yaw(), 5000, 1e-9);
}

TEST_F(ControlFixture, SensitivityScalesTheHeldPhase) {
  service.mapping.cameraSensitivity = 2.0;
  button(103, true);
  axis(0, 0.5);
  EXPECT_NEAR(camera.yawRate(), 1.0, 1e-12);
  service.mapping.gamepadInvertCameraPan = true;  // read at every event
  axis(0, 0.5);
  EXPECT_NEAR(camera.yawRate(), -1.0, 1e-12);
}

TEST_F(ControlFixture, ButtonRules) {
  button(104, true);
  EXPECT_EQ(camera.zoomRate(), 0.5);
  button(104, false);
  EXPECT_EQ(camera.zoomRate(), 0);
  button(105, true);
  EXPECT_EQ(camera.zoomRate(), -0.5);
  button(105, false);

  camera.start(link);
  button(109, true);
  EXPECT_EQ(link->cameraModeRequests, std::vector<CameraMode>{CameraMode::mode_auto});

  auto& m = service.mapping;
  m.gamepadButtonTakePhoto = ButtonBinding::gamepad(96);
  m.gamepadButtonManualPosition = ButtonBinding::gamepad(97);
  m.gamepadButtonManualAltitude = ButtonBinding::gamepad(99);
  m.gamepadButtonManualAttitude = ButtonBinding::gamepad(97);  // a later rule with the same number never applies
  button(96, true);
  EXPECT_EQ(link->photoRequests, 1);
  button(97, true);
  button(97, false);  // a release of a mode button does nothing
  button(99, true);
  EXPECT_EQ(link->modeRequests, (std::vector<ControlMode>{ControlMode::manual_position, ControlMode::manual_altitude}));
  button(-1, true);  // unassigned buttons (-1) match nothing
  EXPECT_EQ(link->modeRequests.size(), 2u);
}

TEST_F(ControlFixture, FailedModeChangeIsLogged) {
  LogCapture log;
  link->modeResult = makeInternalError("rejected");
  service.mapping.gamepadButtonManualAttitude = ButtonBinding::gamepad(100);
  button(100, true);
  EXPECT_TRUE(log.contains("GamepadControl: failed to set mode manual_attitude: "));
}

TEST_F(ControlFixture, StopZeroesEverythingAndIgnoresLaterEvents) {
  axis(17, 1.0);
  button(103, true);
  axis(0, 1.0);
  camera.setZoomRate(0.5);
  service.stop();
  EXPECT_EQ(sticks().roll(), 0);
  EXPECT_EQ(camera.yawRate(), 0);
  EXPECT_EQ(camera.zoomRate(), 0);
  axis(17, 1.0);
  EXPECT_EQ(sticks().roll(), 0);
  service.start(events);
  button(103, false);  // the held flag did not survive the stop
  axis(0, 0.56);
  EXPECT_EQ(camera.yawRate(), 0);
  EXPECT_NEAR(sticks().yaw(), 5000, 1e-9);
}

TEST_F(ControlFixture, StartTwiceListensOnceAndKeepsTheSticks) {
  axis(17, 1.0);
  BroadcastStream<GamepadEvent> other;
  service.start(other);
  EXPECT_EQ(sticks().roll(), 10000);
  int before = stateUpdates;
  axis(17, 0.5);  // the first stream is no longer heard
  EXPECT_EQ(stateUpdates, before);
  other.add(GamepadEvent::axis(1, 17, 0.5, 0));
  EXPECT_EQ(stateUpdates - before, 1);
}

// The whole road from the SDL layer's maps to the aircraft: a gamepad unplugged with its
// sticks deflected sends zeros on the next tick.
TEST(GamepadRoadTest, UnpluggedMidDeflectionSendsZerosOnTheNextTick) {
  FakeClock clock;
  CameraStateNotifier cameraState;
  auto link = std::make_shared<FakeVehicleLink>();
  ManualControlActor manual([&]() -> std::optional<ActiveAircraft> { return ActiveAircraft{link, nullptr}; }, clock);
  CameraControlActor camera(cameraState, clock);
  GamepadEventsService events(nullptr, nullptr);
  ASSERT_TRUE(events.initialize().ok());
  GamepadControlService control(camera, manual);
  control.start(events.events());
  GamepadChannelTranslator pad([&](const QVariantMap& m) { events.handleNativeEvent(m); });

  manual.start();
  pad.axisMoved(2, PadAxis::rightX, 32767);   // roll full right
  pad.axisMoved(2, PadAxis::leftY, -32768);   // left stick up: thrust full
  pad.axisMoved(2, PadAxis::rightY, -16384);  // right stick half up: pitch forward
  clock.advance(Millis(50));
  ASSERT_EQ(link->manualSends.size(), 1u);
  EXPECT_EQ(link->manualSends[0][0], 10000);
  EXPECT_EQ(link->manualSends[0][3], 10000);
  EXPECT_GT(link->manualSends[0][1], 4000);

  pad.deviceRemoved(2);
  clock.advance(Millis(50));
  ASSERT_EQ(link->manualSends.size(), 2u);
  EXPECT_EQ(link->manualSends[1], (std::array<int16_t, 4>{0, 0, 0, 0}));
}

// The window's keys and a gamepad on the one event stream, as the station wires them,
// with every button binding on a gamepad button: the gamepad's key codes include the
// letters' ids (B 97 is a, Y 100 is d, the left shoulder 102 is f, the right 103 is g),
// and a key must never act as the gamepad's button of its number.
struct KeysAndPadButtons : ControlFixture {
  KeyEventHub hub{clock};
  GamepadEventsService pad{nullptr, &hub};
  void SetUp() override {
    ASSERT_TRUE(pad.initialize().ok());
    service.start(pad.events());
    camera.start(link);
    auto code = [](PadButton b) { return ButtonBinding::gamepad(*GamepadNumbers::buttonCode(b)); };
    ControlsMapping& m = service.mapping;
    m.gamepadButtonCameraMode = code(PadButton::rightShoulder);
    m.gamepadButtonCameraAuto = code(PadButton::back);
    m.gamepadButtonZoomIn = ButtonBinding::gamepad(GamepadNumbers::triggerLeftButton);
    m.gamepadButtonZoomOut = ButtonBinding::gamepad(GamepadNumbers::triggerRightButton);
    m.gamepadButtonTakePhoto = code(PadButton::a);
    m.gamepadButtonManualPosition = code(PadButton::b);
    m.gamepadButtonManualAltitude = code(PadButton::y);
    m.gamepadButtonManualAttitude = code(PadButton::leftShoulder);
  }
  void padAxis(int id, double value) {
    pad.handleNativeEvent(QVariantMap{{"method", "onAxisEvent"}, {"deviceId", 2}, {"axisId", id}, {"value", value}});
  }
  void padButton(int64_t code, bool down) {
    pad.handleNativeEvent(QVariantMap{
        {"method", "onButtonEvent"}, {"deviceId", 2}, {"keyCode", qint64(code)}, {"action", down ? "down" : "up"}});
  }
};

TEST_F(KeysAndPadButtons, NoLetterKeyActsAsAGamepadButtonAndEachButtonStillActs) {
  for (int64_t letter = 'a'; letter <= 'z'; ++letter) {
    SCOPED_TRACE(std::string(1, char(letter)));
    hub.press(letter, letter, std::string(1, char(letter)));
    for (int i = 0; i < 10; ++i) {  // held, as an X server repeats it
      clock.advance(Millis(40));
      hub.release(letter, letter, "");
      hub.press(letter, letter, "");
    }
    EXPECT_EQ(camera.zoomRate(), 0);
    padAxis(0, 0.56);  // with the camera-mode button held this would turn the gimbal
    EXPECT_EQ(camera.yawRate(), 0);
    EXPECT_NEAR(sticks().yaw(), 5000, 1e-9);
    padAxis(0, 0);
    hub.release(letter, letter, "");
    clock.advance(HeldBackReleases::kRepeatPairWithin);
  }
  EXPECT_TRUE(link->modeRequests.empty());
  EXPECT_EQ(link->photoRequests, 0);
  EXPECT_TRUE(link->cameraModeRequests.empty());

  padButton(GamepadNumbers::triggerLeftButton, true);
  EXPECT_EQ(camera.zoomRate(), 0.5);
  padButton(GamepadNumbers::triggerLeftButton, false);
  padButton(GamepadNumbers::triggerRightButton, true);
  EXPECT_EQ(camera.zoomRate(), -0.5);
  padButton(GamepadNumbers::triggerRightButton, false);
  EXPECT_EQ(camera.zoomRate(), 0);
  padButton(*GamepadNumbers::buttonCode(PadButton::rightShoulder), true);
  padAxis(0, 0.56);
  EXPECT_NEAR(camera.yawRate(), 0.56, 1e-9);
  padButton(*GamepadNumbers::buttonCode(PadButton::rightShoulder), false);
  for (PadButton b : {PadButton::back, PadButton::a, PadButton::b, PadButton::y, PadButton::leftShoulder}) {
    padButton(*GamepadNumbers::buttonCode(b), true);
    padButton(*GamepadNumbers::buttonCode(b), false);
  }
  EXPECT_EQ(link->cameraModeRequests, std::vector<CameraMode>{CameraMode::mode_auto});
  EXPECT_EQ(link->photoRequests, 1);
  EXPECT_EQ(link->modeRequests, (std::vector<ControlMode>{ControlMode::manual_position, ControlMode::manual_altitude,
                                                          ControlMode::manual_attitude}));
}

// The same numbers bound to keys act for the keys and not for the gamepad.
TEST_F(KeysAndPadButtons, AButtonBoundToAKeyTakesOnlyTheKey) {
  service.mapping.gamepadButtonManualAttitude = ButtonBinding::key('f');
  padButton(*GamepadNumbers::buttonCode(PadButton::leftShoulder), true);
  EXPECT_TRUE(link->modeRequests.empty());
  hub.press(41, 'f', "f");
  EXPECT_EQ(link->modeRequests, std::vector<ControlMode>{ControlMode::manual_attitude});
}

// The keys and the gamepad on the one stream with a mapping of numbers that are both a
// letter's id and a gamepad's button: the default camera buttons, and a row stored before
// the bindings named their source.
struct KeysAndPadOfAMapping : KeysAndPadButtons {
  KeyboardControlService keyboard{manual, hub, clock};
  void SetUp() override {
    KeysAndPadButtons::SetUp();
    setMapping(ControlsMapping::defaults());
    keyboard.start();
  }
  void TearDown() override { keyboard.stop(); }
  void setMapping(const ControlsMapping& m) {
    service.mapping = m;
    keyboard.updateMapping(m);
  }
  void answerCameraModeRequests() {
    for (auto& reply : std::exchange(link->cameraModeReplies, {})) reply.complete(Unit{});
  }
  void tapKey(char letter) {
    hub.press(letter, letter, std::string(1, letter));
    hub.release(letter, letter, "");
    clock.advance(HeldBackReleases::kRepeatPairWithin);
  }
};

TEST_F(KeysAndPadOfAMapping, TheDefaultCameraButtonsAreTheirLettersAndTheGamepadsButtons) {
  const struct {
    char letter;
    int64_t pad;
    double zoomRate;
  } zooms[] = {{'h', 104, 0.5}, {'i', 105, -0.5}};
  for (const auto& c : zooms) {
    SCOPED_TRACE(c.letter);
    hub.press(c.letter, c.letter, std::string(1, c.letter));
    EXPECT_EQ(camera.zoomRate(), c.zoomRate);
    hub.release(c.letter, c.letter, "");
    clock.advance(HeldBackReleases::kRepeatPairWithin);
    EXPECT_EQ(camera.zoomRate(), 0);
    padButton(c.pad, true);
    EXPECT_EQ(camera.zoomRate(), c.zoomRate);
    padButton(c.pad, false);
    EXPECT_EQ(camera.zoomRate(), 0);
  }
  // G held: the camera pan axis turns the gimbal; so with the gamepad's 103.
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "g" : "pad 103");
    if (byKey) hub.press('g', 'g', "g");
    else padButton(103, true);
    padAxis(0, 0.56);
    EXPECT_NEAR(camera.yawRate(), 0.56, 1e-9);
    EXPECT_EQ(sticks().yaw(), 0);
    if (byKey) hub.release('g', 'g', "");
    else padButton(103, false);
    clock.advance(HeldBackReleases::kRepeatPairWithin);
    padAxis(0, 0);
    EXPECT_EQ(camera.yawRate(), 0);
  }
  // M and the gamepad's 109 each hand the camera, in its manual mode, back to the
  // automatic one.
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "m" : "pad 109");
    answerCameraModeRequests();
    GimbalCameraStatus manualMode;
    manualMode.camera_mode = CameraMode::manual;
    link->gimbal.add(manualMode);
    link->cameraModeRequests.clear();
    if (byKey) tapKey('m');
    else {
      padButton(109, true);
      padButton(109, false);
    }
    EXPECT_EQ(link->cameraModeRequests, std::vector<CameraMode>{CameraMode::mode_auto});
  }
}

// A row stored without sources, with C (99) bound to the photo, B (98) to Position and the
// left shoulder's 102, also the thrust-down key f, to Attitude: C and the gamepad's 99
// take a photo, b and the gamepad's 98 switch to Position; F moves the thrust alone while
// it is a stick key, the gamepad's 102 switches to Attitude, and F does once the thrust
// is moved to another letter.
TEST_F(KeysAndPadOfAMapping, ARowsNumbersStoredWithoutSourcesActByTheirLetterAndTheirGamepadButton) {
  SqlRow old;
  for (const auto& [column, value] : ControlsMapping::defaults().toMap())
    if (!column.endsWith(QLatin1String("_source"))) old.insert(column, value);
  old.insert("gamepad_button_take_photo", 99);
  old.insert("gamepad_button_manual_position", 98);
  old.insert("gamepad_button_manual_attitude", 102);
  Result<ControlsMapping> read = ControlsMapping::fromMap(old);
  ASSERT_TRUE(read.ok()) << read.error()->format();
  setMapping(read.value());

  tapKey('c');
  EXPECT_EQ(link->photoRequests, 1);
  padButton(99, true);
  padButton(99, false);
  EXPECT_EQ(link->photoRequests, 2);
  tapKey('b');
  padButton(98, true);
  padButton(98, false);
  EXPECT_EQ(link->modeRequests, (std::vector<ControlMode>{ControlMode::manual_position, ControlMode::manual_position}));
  link->modeRequests.clear();

  // F held, as an X server repeats it; the flight screen hands its press to the keyboard
  // control.
  hub.press(41, 'f', "f");
  keyboard.handleKeyDown({KeyEventKind::down, 41, 'f', "f"});
  for (int i = 0; i < 10; ++i) {
    clock.advance(Millis(40));
    hub.release(41, 'f', "");
    hub.press(41, 'f', "");
  }
  EXPECT_EQ(sticks().thrust(), -2900);
  hub.release(41, 'f', "");
  keyboard.handleKeyUp({KeyEventKind::up, 41, 'f', ""});
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_TRUE(link->modeRequests.empty());
  padButton(102, true);
  padButton(102, false);
  EXPECT_EQ(link->modeRequests, std::vector<ControlMode>{ControlMode::manual_attitude});
  ControlsMapping moved = service.mapping;
  moved.keyThrustDown = QStringLiteral("v");
  setMapping(moved);
  tapKey('f');
  EXPECT_EQ(link->modeRequests, (std::vector<ControlMode>{ControlMode::manual_attitude, ControlMode::manual_attitude}));
}

}  // namespace
