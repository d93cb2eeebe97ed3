/*
 * Builds the log texts of gamepad events: axis values with three decimals, button values through
 * doubleText.
 */
#include "kelvane/manual_controls/gamepad_event.h"

#include <cstdio>

#include "contracts/include/wire_text.h"

std::string toString(GamepadEventType type) {
  return type == GamepadEventType::axis ? "GamepadEventType.axis" : "GamepadEventType.button";
}

static std::string fixed3(double v) {
  char buf[64];
  // A huge double has over 300 digits; snprintf cuts the text to 63 characters and still
  // terminates it.
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

std::string GamepadEvent::toString() const {
  if (type == GamepadEventType::axis) {
    // An axis event without an id prints as axis 0.
    return "Axis[device=" + std::to_string(deviceId) + ", axis=" + std::to_string(axisId.value_or(0)) +
           ", value=" + fixed3(value) + ", delta=" + fixed3(value - previousValue) + "]";
  }
  return "Button[device=" + std::to_string(deviceId) + ", key=unknown, value=" + doubleText(value) +
         ", delta=" + doubleText(value - previousValue) + "]";
}
