#pragma once
// The four stick values of manual flight, in the order roll, pitch, yaw, thrust, each
// held within ±10000. A value that is not a number counts as 0 (infinities clamp), so
// nothing that is not a finite number ever reaches the integer encoding.

#include <array>
#include <cstdint>
#include <string>

class DroneControlState {
 public:
  static constexpr double kLimit = 10000;

  void setRoll(double v) { _roll = clampStick(v); }
  void setPitch(double v) { _pitch = clampStick(v); }
  void setYaw(double v) { _yaw = clampStick(v); }
  void setThrust(double v) { _thrust = clampStick(v); }

  double roll() const { return _roll; }
  double pitch() const { return _pitch; }
  double yaw() const { return _yaw; }
  double thrust() const { return _thrust; }
  bool allZero() const { return _roll == 0 && _pitch == 0 && _yaw == 0 && _thrust == 0; }

  // Each value rounded to the nearest integer (halves away from zero), within ±10000.
  std::array<int16_t, 4> getControlValues() const;
  static int16_t encode(double v);
  static double clampStick(double v);

  // "DroneControlState(roll: 1, pitch: 0, yaw: -3, thrust: 10000)"
  std::string toString() const;

 private:
  double _roll = 0;
  double _pitch = 0;
  double _yaw = 0;
  double _thrust = 0;
};
