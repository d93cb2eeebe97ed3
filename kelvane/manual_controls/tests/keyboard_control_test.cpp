#include <gtest/gtest.h>

#include <algorithm>

#include "kelvane/manual_controls/camera_control_actor.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/manual_controls/gamepad_control_service.h"
#include "kelvane/manual_controls/gamepad_events_service.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "kelvane/manual_controls/tests/test_support.h"

namespace {

KeyEvent down(int64_t key, std::string label = "") { return {KeyEventKind::down, key + 1000, key, std::move(label)}; }
KeyEvent up(int64_t key) { return {KeyEventKind::up, key + 1000, key, ""}; }

struct KeyboardFixture : ::testing::Test {
  FakeClock clock;
  ManualControlActor actor{[]() -> std::optional<ActiveAircraft> { return std::nullopt; }, clock};
  KeyEventHub hub{clock};
  KeyboardControlService keyboard{actor, hub, clock};
  void SetUp() override { keyboard.start(); }
};

TEST(KeyBindingsTest, DefaultTable) {
  auto b = KeyboardControlService::buildKeyBindings(ControlsMapping::defaults());
  const struct {
    const char* letter;
    const char* axis;
    double value, modifierValue;
  } rows[] = {{"r", "thrust", 2900, 10000}, {"f", "thrust", -2900, -10000}, {"q", "yaw", -2600, -10000},
              {"e", "yaw", 2600, 10000},    {"a", "roll", -1300, -10000},   {"d", "roll", 1300, 10000},
              {"w", "pitch", 1300, 10000},  {"s", "pitch", -1300, -10000}};
  ASSERT_EQ(b.size(), 8u);
  for (auto r : rows) EXPECT_EQ(b.at(r.letter), (KeyConfig{r.axis, r.value, "shift", r.modifierValue})) << r.letter;
}

TEST(KeyBindingsTest, LaterRowWinsASharedLetter) {
  ControlsMapping m;
  m.keyThrustUp = "d";  // also roll right, a later row
  m.keyYawLeft = "x";
  m.keyPitchBackward = "x";
  auto b = KeyboardControlService::buildKeyBindings(m);
  EXPECT_EQ(b.at("d").axis, "roll");
  EXPECT_EQ(b.at("x").axis, "pitch");
  EXPECT_EQ(b.count("r"), 0u);
}

// A key held while the mapping changes: its release comes under the new binding, so the
// stick of the old one is let go at the change, and the key flies its new binding.
TEST_F(KeyboardFixture, ANewMappingLeavesNoStickDeflectedByAKeyNoLongerBoundToIt) {
  keyboard.handleKeyDown(down('w', "w"));
  keyboard.handleKeyDown(down('d', "d"));
  ASSERT_EQ(actor.state().pitch(), 1300);
  ControlsMapping m = ControlsMapping::defaults();
  m.keyPitchForward = "i";  // w now flies nothing
  m.keyYawRight = "d";      // d moved from roll to yaw
  m.keyRollRight = "l";
  keyboard.updateMapping(m);
  EXPECT_EQ(actor.state().pitch(), 0);
  EXPECT_EQ(actor.state().roll(), 0);
  EXPECT_EQ(actor.state().yaw(), 2600);
  keyboard.handleKeyUp(up('w'));
  keyboard.handleKeyUp(up('d'));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_EQ(actor.state().pitch(), 0);
  EXPECT_EQ(actor.state().yaw(), 0);
}

TEST_F(KeyboardFixture, LettersSetSticksAndShiftGivesFullDeflection) {
  EXPECT_TRUE(keyboard.handleKeyDown(down('w', "w")));
  EXPECT_EQ(actor.state().pitch(), 1300);
  hub.press(50, KeyEvent::kShiftLeft, "Shift");
  keyboard.handleKeyDown({KeyEventKind::down, 50, KeyEvent::kShiftLeft, "Shift"});  // not a letter
  keyboard.handleKeyRepeat();
  EXPECT_EQ(actor.state().pitch(), 10000);
  hub.release(50, KeyEvent::kShiftLeft, "Shift");
  keyboard.handleKeyUp(up(KeyEvent::kShiftLeft));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  keyboard.handleKeyRepeat();  // w still held
  EXPECT_EQ(actor.state().pitch(), 1300);
  EXPECT_TRUE(keyboard.handleKeyUp(up('w')));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_EQ(actor.state().pitch(), 0);
}

// An X server repeats only the key pressed last, each repeat a release and a press: with
// a held, d pressed, repeated and let go, a is still held and no repeat of it will come.
// The axis goes back to a as soon as d's release takes effect, and the repeats that do
// come keep it there.
TEST_F(KeyboardFixture, ReleasingOneOfTwoOppositeKeysGivesTheAxisBackToTheOtherAtOnce) {
  keyboard.handleKeyDown(down('a'));
  keyboard.handleKeyUp(up('a'));  // a's repeat
  keyboard.handleKeyDown(down('a'));
  EXPECT_EQ(actor.state().roll(), -1300);
  keyboard.handleKeyDown(down('d'));
  EXPECT_EQ(actor.state().roll(), 1300);
  keyboard.handleKeyUp(up('d'));  // d's repeat: a stays held, unrepeated
  keyboard.handleKeyDown(down('d'));
  EXPECT_EQ(actor.state().roll(), 1300);
  keyboard.handleKeyUp(up('d'));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_EQ(actor.state().roll(), -1300);
  keyboard.handleKeyRepeat();
  EXPECT_EQ(actor.state().roll(), -1300);
  keyboard.handleKeyUp(up('a'));
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_EQ(actor.state().roll(), 0);
}

TEST_F(KeyboardFixture, RepeatAppliesHeldKeysInOrderOfFirstPress) {
  keyboard.handleKeyDown(down('r'));
  keyboard.handleKeyDown(down('f'));
  keyboard.handleKeyDown(down('r'));  // already held: order unchanged
  actor.updateControl({.thrust = 0});
  keyboard.handleKeyRepeat();
  EXPECT_EQ(actor.state().thrust(), -2900);  // f was pressed after r, so it is applied last
}

TEST_F(KeyboardFixture, NonLetterStaysHeldAndResetStillZeroes) {
  LogCapture log;
  EXPECT_FALSE(keyboard.handleKeyDown(down('1')));
  EXPECT_FALSE(keyboard.handleKeyDown(down('z')));  // a letter without binding
  EXPECT_EQ(keyboard.heldKeys().size(), 2u);
  actor.updateControl({.yaw = 500});
  keyboard.resetPressedKeys();
  EXPECT_EQ(actor.state().yaw(), 0);
  EXPECT_TRUE(keyboard.heldKeys().empty());
  EXPECT_TRUE(log.contains("KeyboardControl: pressed-key state reset (focus lost)"));
  LogCapture second;
  keyboard.resetPressedKeys();  // nothing held: nothing happens
  EXPECT_FALSE(second.contains("pressed-key state reset"));
}

TEST_F(KeyboardFixture, DisabledAnswersFalse) {
  keyboard.stop();
  EXPECT_FALSE(keyboard.handleKeyDown(down('w')));
  EXPECT_FALSE(keyboard.handleKeyUp(up('w')));
  keyboard.handleKeyRepeat();
  EXPECT_EQ(actor.state().pitch(), 0);
}

TEST_F(KeyboardFixture, StopClearsHeldKeysAndSticks) {
  keyboard.handleKeyDown(down('e'));
  keyboard.stop();
  EXPECT_EQ(actor.state().yaw(), 0);
  EXPECT_TRUE(keyboard.heldKeys().empty());
}

TEST_F(KeyboardFixture, NewMappingRebindsLetters) {
  ControlsMapping m;
  m.keyPitchForward = "i";
  keyboard.updateMapping(m);
  EXPECT_FALSE(keyboard.handleKeyDown(down('w')));
  EXPECT_TRUE(keyboard.handleKeyDown(down('i')));
  EXPECT_EQ(actor.state().pitch(), 1300);
}

// An X server repeats a held key as a release and, at once, a press of the same key, not
// flagged as a repeat. Fed so, every 40 ms for 3 s, a held stick key keeps its value the
// whole time (no state published with the stick at 0); the real release centres it once
// the bound has passed.
TEST_F(KeyboardFixture, AKeyHeldWithTheXServersRepeatNeverLetsTheStickGo) {
  std::vector<double> thrusts;
  Subscription sub = actor.stateStream().listen([&](const DroneControlState& s) { thrusts.push_back(s.thrust()); });
  ASSERT_TRUE(keyboard.handleKeyDown(down('r')));
  for (int t = 0; t < 3000; t += 40) {
    clock.advance(Millis(40));
    EXPECT_TRUE(keyboard.handleKeyUp(up('r')));  // answered as handled, as a release is
    EXPECT_TRUE(keyboard.handleKeyDown(down('r')));
  }
  EXPECT_EQ(std::count(thrusts.begin(), thrusts.end(), 0.0), 0);
  EXPECT_EQ(keyboard.heldKeys(), std::vector<int64_t>{'r'});

  keyboard.handleKeyUp(up('r'));
  clock.advance(HeldBackReleases::kRepeatPairWithin - Millis(1));
  EXPECT_EQ(actor.state().thrust(), 2900);
  clock.advance(Millis(1));
  EXPECT_EQ(actor.state().thrust(), 0);
  EXPECT_TRUE(keyboard.heldKeys().empty());
}

// A release that no press follows within the bound is a release, and the next press a
// press of its own; a release held back when the pilot's keys are forgotten is dropped.
TEST_F(KeyboardFixture, AReleaseThatNoPressFollowsIsARelease) {
  keyboard.handleKeyDown(down('w'));
  keyboard.handleKeyUp(up('w'));
  clock.advance(Millis(300));
  EXPECT_EQ(actor.state().pitch(), 0);
  keyboard.handleKeyDown(down('w'));
  EXPECT_EQ(actor.state().pitch(), 1300);

  keyboard.handleKeyUp(up('w'));
  keyboard.resetPressedKeys();
  keyboard.handleKeyDown(down('a'));
  clock.advance(Millis(300));
  EXPECT_EQ(actor.state().roll(), -1300);  // no late release of w touched anything
  EXPECT_EQ(keyboard.heldKeys(), std::vector<int64_t>{'a'});
}

// The keys of the window through the key hub and the gamepad events service to the
// camera and manual-control actors, as the station wires them.
class KeysAsButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.start(link);
    ASSERT_TRUE(events.initialize().ok());
    control.start(events.events());
    // The camera buttons bound to the letters g, h, i and m of the keyboard.
    control.mapping.gamepadButtonCameraMode = ButtonBinding::key('g');
    control.mapping.gamepadButtonZoomIn = ButtonBinding::key('h');
    control.mapping.gamepadButtonZoomOut = ButtonBinding::key('i');
    control.mapping.gamepadButtonCameraAuto = ButtonBinding::key('m');
  }

  FakeClock clock;
  CameraStateNotifier cameraState;
  std::shared_ptr<FakeVehicleLink> link = std::make_shared<FakeVehicleLink>();
  ManualControlActor manual{[] { return std::optional<ActiveAircraft>(); }, clock};
  CameraControlActor camera{cameraState, clock};
  KeyEventHub hub{clock};
  GamepadEventsService events{nullptr, &hub};
  GamepadControlService control{camera, manual};
  FailPendingAtEnd<FakeVehicleLink> closeLink{link};
};

// Keys bound as buttons reach the gamepad control as presses and releases of those keys.
TEST_F(KeysAsButtonsTest, LettersActAsCameraButtons) {
  hub.press(43, 'h', "h");
  EXPECT_EQ(camera.zoomRate(), 0.5);
  hub.press(43, 'h', "h", true);
  hub.release(43, 'h', "h", true);  // the toolkit's auto-repeat release is not a release
  EXPECT_EQ(camera.zoomRate(), 0.5);
  hub.release(43, 'h', "h");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  EXPECT_EQ(camera.zoomRate(), 0);
  hub.press(31, 'i', "i");
  EXPECT_EQ(camera.zoomRate(), -0.5);
  hub.release(31, 'i', "i");
  clock.advance(HeldBackReleases::kRepeatPairWithin);
  const size_t modeRequests = link->cameraModeRequests.size();  // zooming asked for the manual mode
  hub.press(58, 'm', "m");
  ASSERT_EQ(link->cameraModeRequests.size(), modeRequests + 1);
  EXPECT_EQ(link->cameraModeRequests.back(), CameraMode::mode_auto);
  hub.press(42, 'g', "g");
  manual.updateControl({.yaw = 700});
  EXPECT_EQ(camera.yawRate(), 0);  // no stored axis: rate 0 at the press
}

// Keys held when the window loses the keyboard are released everywhere: the camera stops
// zooming, the camera-mode key gives the sticks back, and the letters of the keyboard
// control fly at plain strength again.
TEST_F(KeysAsButtonsTest, ReleasingAllKeysReleasesButtonsAndShift) {
  KeyboardControlService keyboard(manual, hub, clock);
  keyboard.start();

  hub.press(43, 'h', "h");  // zoom in
  hub.press(42, 'g', "g");  // camera mode
  hub.press(50, KeyEvent::kShiftLeft, "Shift");
  manual.updateControl({.yaw = 700});
  ASSERT_EQ(camera.zoomRate(), 0.5);

  hub.releaseAll();
  EXPECT_FALSE(hub.isShiftPressed());
  EXPECT_FALSE(hub.anyKeyHeld());
  EXPECT_EQ(camera.zoomRate(), 0);
  EXPECT_EQ(manual.state().yaw(), 0);  // the camera-mode release restores the cached sticks
  EXPECT_TRUE(keyboard.handleKeyDown(down('w', "w")));
  EXPECT_EQ(manual.state().pitch(), 1300);

  // The keys come back up later, elsewhere or after the focus returned: nothing more.
  hub.release(43, 'h', "h");
  EXPECT_EQ(camera.zoomRate(), 0);
  hub.press(43, 'h', "h");  // and a new press counts again
  EXPECT_EQ(camera.zoomRate(), 0.5);
}

}  // namespace
