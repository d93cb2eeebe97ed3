#pragma once
// One change of a gamepad axis or button, or of a keyboard key taken as a button, and
// the per-device state the gamepad event service keeps of what it last emitted.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kelvane/storage/entities/controls_mapping.h"

enum class GamepadEventType { axis, button };

// "GamepadEventType.axis" / "GamepadEventType.button"
std::string toString(GamepadEventType type);

struct GamepadEvent {
  GamepadEventType type = GamepadEventType::axis;
  int64_t deviceId = 0;
  std::optional<int64_t> key;  // buttons: the host's key code or the logical key id
  std::optional<int> axisId;   // axes: the host's axis number
  double value = 0;            // axis position; buttons 1.0 pressed, 0.0 released
  double previousValue = 0;    // last emitted value of the same axis / button, 0.0 when none
  // Buttons: a gamepad's button or a keyboard key taken as a button; the key's numbers are
  // of that source only (a gamepad's 102 and the key f's 102 are different buttons).
  ButtonSource source = ButtonSource::gamepad;

  static GamepadEvent axis(int64_t deviceId, int axisId, double value, double previousValue) {
    return {GamepadEventType::axis, deviceId, std::nullopt, axisId, value, previousValue};
  }
  static GamepadEvent button(int64_t deviceId, int64_t key, double value, double previousValue,
                             ButtonSource source = ButtonSource::gamepad) {
    return {GamepadEventType::button, deviceId, key, std::nullopt, value, previousValue, source};
  }

  // "Axis[device=1, axis=0, value=0.500, delta=0.500]" or
  // "Button[device=1, key=unknown, value=1.0, delta=1.0]" (the key is never printed).
  std::string toString() const;
  bool operator==(const GamepadEvent&) const = default;
};

// What was last emitted for one device; replaced whole on every change.
struct GamepadState {
  int64_t deviceId = 0;
  std::map<int64_t, bool> buttonStates;
  std::map<int, double> axisStates;

  GamepadState copyWith(std::optional<std::map<int, double>> axisStates = std::nullopt,
                        std::optional<std::map<int64_t, bool>> buttonStates = std::nullopt) const {
    return {deviceId, buttonStates ? std::move(*buttonStates) : this->buttonStates,
            axisStates ? std::move(*axisStates) : this->axisStates};
  }
};
