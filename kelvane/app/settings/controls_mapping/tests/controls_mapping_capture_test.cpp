// The controls mapping page's capture of a binding: a tap on a row waits for the key, the
// clear axis motion or the button press that becomes its binding, within its time; what
// ends, moves or cancels a wait.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <vector>

#include "kelvane/app/settings/controls_mapping/tests/controls_mapping_state_fixture.h"
#include "kelvane/app/settings/controls_mapping/mapping_bindings.h"

namespace controls_mapping_state {

// Keys that are not printable have the id 2^32 plus their Qt::Key value, so they cannot collide
// with character codes such as 'a' (97). buttonBoxText subtracts the same base to name the key.
constexpr int64_t kQtKeyBase = int64_t(1) << 32;
constexpr int64_t kF1 = kQtKeyBase + 0x01000030;
constexpr int64_t kArrowLeft = kQtKeyBase + 0x01000012;
constexpr int64_t kControl = kQtKeyBase + 0x01000021;
constexpr int64_t kAlt = kQtKeyBase + 0x01000023;

// The last value is "k" for every key, so a bound "a" or "z" can only have come from the id.
KeyEvent key(int64_t logical, KeyEventKind kind = KeyEventKind::down) { return {kind, logical, logical, "k"}; }

// Key capture: each sequence of keys after a tap on "keyThrustDown", then the 5 s.
TEST_F(ControlsMappingStateTest, KeyCaptureTakesTheFirstLetterKeyDown) {
  // waitsAfter tells an ignored key from a cancel: both leave the binding at "f", but after Esc
  // the wait is over, while after a digit or an arrow it still runs. In "z then y" the first
  // letter ends the wait, so y meets none.
  const struct {
    const char* name;
    std::vector<KeyEvent> keys;
    const char* bound;  // null: nothing bound
    bool waitsAfter;
  } cases[] = {
      {"shift then a", {key(KeyEvent::kShiftLeft), key('a')}, "a", false},
      {"right shift, control, alt", {key(KeyEvent::kShiftRight), key(kControl), key(kAlt), key('k')}, "k", false},
      {"digit, function key, arrow", {key('1'), key(kF1), key(kArrowLeft)}, nullptr, true},
      {"repeat and up of a letter", {key('x', KeyEventKind::repeat), key('x', KeyEventKind::up)}, nullptr, true},
      {"escape", {key(ControlsMappingState::kEscapeKey)}, nullptr, false},
      {"escape then a letter", {key(ControlsMappingState::kEscapeKey), key('z')}, nullptr, false},
      {"z then y", {key('z'), key('y')}, "z", false},
  };
  for (const auto& c : cases) {
    // Lets the waits and the saved indicator of the previous case run out, so that no case depends
    // on the one before it.
    clock.advance(Millis(6000));
    // Set through the holder, not the page, so each case starts from the same binding, "f",
    // whatever the last one bound.
    holder->notifier().updateMapping(ControlsMapping::defaults());  // keyThrustDown "f"
    // Longer than the indicator's 2 s, so saved() below speaks of this case's keys alone.
    clock.advance(Millis(3000));
    page->startListening("keyThrustDown");
    EXPECT_EQ(page->keyText("keyThrustDown"), "Press key…");
    for (const KeyEvent& k : c.keys) EXPECT_FALSE(hub.dispatch(k)) << c.name;  // never consumed
    EXPECT_EQ(mapping().keyThrustDown, c.bound ? c.bound : "f") << c.name;
    // Checked before the clock moves, while the 2 s of the indicator still run. A wait that bound
    // nothing must not show it.
    EXPECT_EQ(page->saved(), c.bound != nullptr) << c.name;
    EXPECT_EQ(page->listeningId().isEmpty(), !c.waitsAfter) << c.name;
    EXPECT_EQ(page->keyText("keyThrustDown"),
              c.waitsAfter ? QString("Press key…") : QString(c.bound ? c.bound : "f").toUpper())
        << c.name;
    // Ends the waits that are still running by their time-out. For those the box goes back to "F";
    // a letter bound earlier must stay.
    clock.advance(Millis(5000));
    EXPECT_TRUE(page->listeningId().isEmpty()) << c.name;
    EXPECT_EQ(page->keyText("keyThrustDown"), QString(c.bound ? c.bound : "f").toUpper()) << c.name;
  }
}

TEST_F(ControlsMappingStateTest, ACaptureTapRestartsOrMovesTheWait) {
  EXPECT_FALSE(hub.dispatch(key('q')));  // no wait: ignored
  EXPECT_EQ(mapping().keyThrustUp, "t");
  page->startListening("keyThrustUp");
  clock.advance(Millis(4000));
  page->startListening("keyThrustUp");  // the same box: a new 5 s
  // 8999 ms after the first tap but 4999 ms after the second: the wait is still there only if the
  // second tap restarted the time.
  clock.advance(Millis(4999));
  EXPECT_EQ(page->listeningId(), "keyThrustUp");
  clock.advance(Millis(1));
  EXPECT_TRUE(page->listeningId().isEmpty());
  EXPECT_FALSE(page->saved());

  page->startListening("keyThrustUp");
  clock.advance(Millis(4999));
  page->startListening("keyYawRight");  // moves the wait
  // The box that lost the wait shows its old letter again at once, without waiting for a time-out.
  EXPECT_EQ(page->keyText("keyThrustUp"), "T");
  EXPECT_EQ(page->keyText("keyYawRight"), "Press key…");
  clock.advance(Millis(1));  // the first 5 s would have ended here
  EXPECT_EQ(page->listeningId(), "keyYawRight");
  hub.dispatch(key('m'));
  EXPECT_EQ(mapping().keyYawRight, "m");
  EXPECT_EQ(mapping().keyThrustUp, "t");
}

TEST_F(ControlsMappingStateTest, AxisDetectionTakesTheFirstClearMotion) {
  // Magnitude counts, not sign: -0.29 falls short and -0.3 is just enough. Axis id 0 is valid,
  // while -2 is ignored even at full motion. In the last case 0.1 and 0.2 do not add up to 0.3,
  // since each event is judged alone.
  const struct {
    const char* name;
    const char* row;
    std::vector<GamepadEvent> events;
    std::optional<int> bound;
  } cases[] = {
      {"-0.29 then -0.3", "axisPitch",
       {GamepadEvent::axis(1, 4, -0.29, 0), GamepadEvent::axis(2, 6, -0.3, 0)}, 6},
      {"a button does not count", "axisPitch",
       {GamepadEvent::button(1, 96, 1.0, 0), GamepadEvent::axis(1, 23, 0.9, 0)}, 23},
      {"no axis id", "axisCameraTilt", {GamepadEvent{GamepadEventType::axis, 1, {}, {}, 1.0, 0}}, {}},
      {"camera row: negative axis ids ignored", "axisCameraTilt",
       {GamepadEvent::axis(1, -2, 1.0, 0), GamepadEvent::axis(1, 0, 0.31, 0)}, 0},
      {"first wins", "axisYaw", {GamepadEvent::axis(1, 17, 0.5, 0), GamepadEvent::axis(1, 11, 0.9, 0)}, 17},
      {"small motions only", "axisYaw", {GamepadEvent::axis(1, 3, 0.1, 0), GamepadEvent::axis(1, 3, 0.2, 0.1)}, {}},
  };
  for (const auto& c : cases) {
    clock.advance(Millis(6000));
    // The mapping is not reset between cases, so the expected result is built from what the
    // earlier ones left.
    const ControlsMapping before = mapping();
    page->startAxisDetect(c.row);
    EXPECT_EQ(page->axisDetectId(), c.row);
    for (const GamepadEvent& e : c.events) gamepad->events().add(e);
    ControlsMapping expected = before;
    // The result is dereferenced unchecked, so row must be an axis id in every case; withAxis
    // gives none for other ids. Comparing whole mappings also catches a change to a field that was
    // not asked for.
    if (c.bound) expected = *withAxis(before, c.row, *c.bound);
    EXPECT_EQ(mapping(), expected) << c.name;
    EXPECT_EQ(page->axisDetectId().isEmpty(), c.bound.has_value()) << c.name;
    EXPECT_EQ(page->saved(), c.bound.has_value()) << c.name;
    if (c.bound) {
      EXPECT_EQ(page->axisText(c.row), QString::number(*c.bound)) << c.name;
    }
    clock.advance(Millis(5000));
    EXPECT_TRUE(page->axisDetectId().isEmpty()) << c.name;
    // Holds for both endings: a bound axis and a time-out must each drop the subscription, or the
    // event below could still bind axis 9.
    EXPECT_FALSE(gamepad->events().hasListeners()) << c.name;
    axisEvent(9, 1.0);  // after the wait: nothing
    EXPECT_EQ(mapping(), expected) << c.name;
  }
}

TEST_F(ControlsMappingStateTest, ButtonDetectionTakesThePressNotTheRelease) {
  page->startButtonDetect("buttonZoomOut");
  buttonEvent(100, 0.0);  // a release alone
  axisEvent(1, 1.0);
  // Value 1.0 makes it a press, but there is no key to bind, so the wait must go on like after the
  // release and the axis event.
  gamepad->events().add(GamepadEvent{GamepadEventType::button, 1, {}, {}, 1.0, 0});  // no key
  EXPECT_EQ(page->buttonDetectId(), "buttonZoomOut");
  EXPECT_EQ(mapping().gamepadButtonZoomOut, ButtonBinding::both(105));
  buttonEvent(100, 1.0);
  // The binding is replaced as a whole: the source changes from both to gamepad along with the
  // number, so no keyboard letter stays in the box.
  EXPECT_EQ(mapping().gamepadButtonZoomOut, ButtonBinding::gamepad(100));
  EXPECT_TRUE(page->buttonDetectId().isEmpty());
  EXPECT_FALSE(gamepad->events().hasListeners());
  EXPECT_EQ(shown("buttonZoomOut").buttonText, "btn 100");
}

// A key pressed during button detection binds the key, not the gamepad's button of the
// same number (97 is also a gamepad's B): the box shows the key as the keyboard rows do,
// and the binding is stored with its source.
TEST_F(ControlsMappingStateTest, AKeyboardKeyDuringButtonDetectionBindsThatKey) {
  page->startButtonDetect("buttonManualPosition");
  hub.press(30, 'a', "a");  // the gamepad service turns the key into a button press
  EXPECT_EQ(mapping().gamepadButtonManualPosition, ButtonBinding::key(97));
  EXPECT_EQ(stored().gamepadButtonManualPosition, ButtonBinding::key(97));
  EXPECT_EQ(shown("buttonManualPosition").buttonText, "A");
  // The same row and the same number again, so only the source can tell the two bindings apart:
  // "A" for the key, "btn 97" for the gamepad.
  page->startButtonDetect("buttonManualPosition");
  buttonEvent(97, 1.0);  // the gamepad's B
  EXPECT_EQ(stored().gamepadButtonManualPosition, ButtonBinding::gamepad(97));
  EXPECT_EQ(shown("buttonManualPosition").buttonText, "btn 97");
}

// Keys that are not printable carry ids beyond 32 bits; they bind and are stored whole.
TEST_F(ControlsMappingStateTest, AKeyThatIsNotPrintableBindsByItsWholeId) {
  constexpr int64_t kEnter = kQtKeyBase + 0x01000004;
  // An id cut to 32 bits would fail here: kF1 would become 0x01000030, which is below 2^32, and
  // buttonBoxText would show its low 16 bits, 0x30, as the character "0".
  for (int64_t code : {kF1, kArrowLeft, kEnter}) {
    SCOPED_TRACE(code);
    page->startButtonDetect("buttonTakePhoto");
    // Put straight into the gamepad stream with the keyboard as source, so this covers the binding
    // of the id and not the way from the window's keyboard.
    gamepad->events().add(GamepadEvent::button(1, code, 1.0, 0, ButtonSource::keyboard));
    EXPECT_TRUE(page->buttonDetectId().isEmpty());
    EXPECT_EQ(mapping().gamepadButtonTakePhoto, ButtonBinding::key(code));
    EXPECT_EQ(stored().gamepadButtonTakePhoto, ButtonBinding::key(code));
    EXPECT_EQ(shown("buttonTakePhoto").buttonText,
              QKeySequence(int(code - kQtKeyBase)).toString(QKeySequence::NativeText));
    EXPECT_EQ(shown("buttonTakePhoto").clearable, true);
  }
}

TEST_F(ControlsMappingStateTest, AxisAndButtonWaitTogetherAndAPressEndsOnlyTheButtonWait) {
  page->startAxisDetect("axisRoll");
  page->startButtonDetect("buttonCameraMode");
  buttonEvent(102, 1.0);
  EXPECT_EQ(mapping().gamepadButtonCameraMode, ButtonBinding::gamepad(102));
  EXPECT_TRUE(page->buttonDetectId().isEmpty());
  // Both waits listen to the same stream, so the press also passes the axis wait, which must
  // neither take it nor end.
  EXPECT_EQ(page->axisDetectId(), "axisRoll");
  axisEvent(22, 0.8);
  EXPECT_EQ(mapping().gamepadAxisRoll, 22);
  EXPECT_TRUE(page->axisDetectId().isEmpty());
}

TEST_F(ControlsMappingStateTest, ARestartedDetectionWaitsForTheNewRowOnly) {
  page->startAxisDetect("axisYaw");
  clock.advance(Millis(3000));
  page->startAxisDetect("axisThrust");
  // One listener, not two: the subscription of "axisYaw" was cancelled when the wait moved. Left
  // in place, it would see the next event too.
  EXPECT_EQ(gamepad->events().listenerCount(), 1u);
  clock.advance(Millis(2000));  // the first wait's 5 s: no longer running
  EXPECT_EQ(page->axisDetectId(), "axisThrust");
  // Full motion in the negative direction binds the plain axis id, 8; the direction is not kept.
  // Yaw stays at 5 because its wait ended without a result.
  axisEvent(8, -1.0);
  EXPECT_EQ(mapping().gamepadAxisThrust, 8);
  EXPECT_EQ(mapping().gamepadAxisYaw, 5);

  page->startButtonDetect("buttonZoomIn");
  clock.advance(Millis(4000));
  page->startButtonDetect("buttonZoomOut");
  // 8999 ms after the first button wait began, so that wait's timer, had it survived, would have
  // fired by now and cleared the id.
  clock.advance(Millis(4999));
  EXPECT_EQ(page->buttonDetectId(), "buttonZoomOut");
  clock.advance(Millis(1));
  EXPECT_TRUE(page->buttonDetectId().isEmpty());
  EXPECT_FALSE(gamepad->events().hasListeners());
}

TEST_F(ControlsMappingStateTest, LeavingThePageCancelsEveryWaitAndStoresNothingLater) {
  page->startListening("keyYawLeft");
  page->startAxisDetect("axisYaw");
  page->startButtonDetect("buttonZoomIn");
  // A real change made before closing: it must survive dispose() and be in the store at the end,
  // while everything tried later leaves no trace.
  page->toggleInvert("invertRoll");
  const ControlsMapping before = mapping();
  page->dispose();
  EXPECT_FALSE(gamepad->events().hasListeners());
  axisEvent(4, 1.0);
  buttonEvent(99, 1.0);
  hub.dispatch(key('x'));
  // Change operations called directly after dispose() must do nothing either, not just events and
  // timers.
  page->assignKey("keyYawLeft", "y");
  // Longer than the 5 s of the waits and the 2 s of the indicator, so a timer left running would
  // fire while the page object still exists.
  clock.advance(Millis(10000));
  EXPECT_EQ(mapping(), before);
  // Destroying the state after dispose() covers the second way of closing: the cleanup must stand
  // being run twice.
  page.reset();  // timers that would have fired are gone with it
  clock.advance(Millis(10000));
  EXPECT_EQ(stored(), before);
}

}  // namespace controls_mapping_state
