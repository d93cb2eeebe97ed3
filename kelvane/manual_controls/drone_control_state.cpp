/*
 * Limits the stick values to ±10000 and turns them into 16-bit integers and a readable text.
 */
#include "kelvane/manual_controls/drone_control_state.h"

#include <algorithm>
#include <cmath>

double DroneControlState::clampStick(double v) {
  // NaN needs its own test: std::clamp would return it unchanged, and converting NaN to int16_t is
  // undefined.
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kLimit, kLimit);
}

int16_t DroneControlState::encode(double v) {
  return int16_t(std::clamp(std::round(clampStick(v)), -kLimit, kLimit));
}

std::array<int16_t, 4> DroneControlState::getControlValues() const {
  return {encode(_roll), encode(_pitch), encode(_yaw), encode(_thrust)};
}

std::string DroneControlState::toString() const {
  auto t = [](double v) { return std::to_string(int(std::round(v))); };
  return "DroneControlState(roll: " + t(_roll) + ", pitch: " + t(_pitch) + ", yaw: " + t(_yaw) +
         ", thrust: " + t(_thrust) + ")";
}
