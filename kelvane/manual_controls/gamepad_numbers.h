#pragma once
// The axis and button numbers that our gamepad channel reports, in one place.
//
// The controls mapping stores these numbers, and its default assignment (yaw axis 0,
// thrust 1, roll 17, pitch 11; camera pan/tilt 0/1; camera-mode button 103, zoom in 104,
// zoom out 105, camera auto 109) must fly a common gamepad as pilots expect:
//   left stick  X -> 0 (yaw)    left stick  Y -> 1 (thrust, inverted: up is positive)
//   right stick X -> 17 (roll)  right stick Y -> 11 (pitch, inverted: up is forward)
// The button codes follow the usual gamepad key codes (A 96, B 97, X 99, Y 100,
// shoulders 102/103, start 108, back 109, guide 110). The analog triggers report an axis
// (left 23, right 22) and also a button (left 104 zoom in, right 105 zoom out) that is
// pressed from half travel and released below a quarter.
// Axis values: sticks -1..1 with positive Y downward as the controller reports it,
// triggers 0..1.
//
// PadAxis and PadButton list the controller's controls in the order of SDL's
// game-controller enums (checked where the SDL layer converts them).

#include <array>
#include <cstdint>
#include <optional>

enum class PadAxis : int { leftX, leftY, rightX, rightY, triggerLeft, triggerRight, count };

enum class PadButton : int {
  a,
  b,
  x,
  y,
  back,
  guide,
  start,
  leftStick,
  rightStick,
  leftShoulder,
  rightShoulder,
  dpadUp,
  dpadDown,
  dpadLeft,
  dpadRight,
  misc1,
  paddle1,
  paddle2,
  paddle3,
  paddle4,
  touchpad,
  count
};

struct GamepadNumbers {
  static constexpr std::array<int, int(PadAxis::count)> axisIds = {0, 1, 17, 11, 23, 22};
  static constexpr std::array<int64_t, int(PadButton::count)> buttonCodes = {
      96,   // a
      97,   // b
      99,   // x
      100,  // y
      109,  // back
      110,  // guide
      108,  // start
      106,  // left stick press
      107,  // right stick press
      102,  // left shoulder
      103,  // right shoulder (camera mode)
      19,   // d-pad up
      20,   // d-pad down
      21,   // d-pad left
      22,   // d-pad right
      188,  // misc (share / capture)
      189,  // paddle 1
      190,  // paddle 2
      191,  // paddle 3
      192,  // paddle 4
      193,  // touchpad press
  };
  static constexpr int64_t triggerLeftButton = 104;   // zoom in by default
  static constexpr int64_t triggerRightButton = 105;  // zoom out by default
  static constexpr double triggerPressAt = 0.5;
  static constexpr double triggerReleaseBelow = 0.25;

  static std::optional<int> axisId(PadAxis axis) {
    int i = int(axis);
    if (i < 0 || i >= int(PadAxis::count)) return std::nullopt;
    return axisIds[size_t(i)];
  }
  static std::optional<int64_t> buttonCode(PadButton button) {
    int i = int(button);
    if (i < 0 || i >= int(PadButton::count)) return std::nullopt;
    return buttonCodes[size_t(i)];
  }
};
