#pragma once
// ControlsMapping: the pilot's controls (keyboard letters, gamepad axes with their
// inversion, gamepad buttons, camera sensitivity, two screen flags), the one row (id 1)
// of controls_mapping. An immutable value compared field by field; change a copy and
// save it.

#include <cstddef>
#include <cstdint>
#include <functional>

#include <QString>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

// Where the input bound to a button binding comes from. A gamepad's key codes and the
// keyboard's logical key ids share numbers (a gamepad's B, Y and left shoulder are 97, 100
// and 102, the ids of the letters a, d and f), so a binding matches an event only of its
// own source. `both` is a binding's only, never an event's: a number that is a letter's id
// and a gamepad's button at once (97 to 110, a to n), where the binding has no one source
// (the default camera buttons, whose letters g, h, i and m and the gamepad's buttons of
// those numbers both act; a number stored before the bindings named their source).
enum class ButtonSource { gamepad, keyboard, both };

// One button binding: a gamepad's key code or a keyboard key's logical id (which for keys
// that are not printable lies beyond 32 bits: 2^32 + the key), or both (a letter a to n
// and the gamepad's button of its id), or none (-1, of the gamepad: a negative number
// read from a row is none).
struct ButtonBinding {
  int64_t code = -1;
  ButtonSource source = ButtonSource::gamepad;

  static ButtonBinding none() { return {}; }
  static ButtonBinding gamepad(int64_t code) { return {code, ButtonSource::gamepad}; }
  static ButtonBinding key(int64_t logicalKey) { return {logicalKey, ButtonSource::keyboard}; }
  // The letter of the id (97 to 110) and the gamepad's button of that number.
  static ButtonBinding both(int64_t code) { return {code, ButtonSource::both}; }
  // The meaning of a number stored before bindings named their source (the page stored
  // whatever was pressed, a gamepad's button or a key): both for the letters a to n
  // (97-110), which are the gamepad's face, shoulder, trigger, stick and menu buttons too;
  // a gamepad button for the other numbers a gamepad reports for a button (the d-pad
  // 19-22, 96, the extra buttons 188-193); a key otherwise (a printable character or a
  // key id beyond 32 bits, numbers no gamepad reports).
  static ButtonBinding fromUntypedCode(int64_t code);

  bool bound() const { return code >= 0; }
  // An event of the source and number (a gamepad's or the keyboard's) presses this
  // binding. A binding of both sources matches the key and the button alike; which of
  // the two is in force is the mapping's to say (ControlsMapping::inForce).
  bool matches(ButtonSource eventSource, int64_t eventCode) const {
    return bound() && code == eventCode && (source == ButtonSource::both || source == eventSource);
  }
  bool operator==(const ButtonBinding&) const = default;
};

struct ControlsMapping {
  QString keyThrustUp = QStringLiteral("r");
  QString keyThrustDown = QStringLiteral("f");
  QString keyYawLeft = QStringLiteral("q");
  QString keyYawRight = QStringLiteral("e");
  QString keyRollLeft = QStringLiteral("a");
  QString keyRollRight = QStringLiteral("d");
  QString keyPitchForward = QStringLiteral("w");
  QString keyPitchBackward = QStringLiteral("s");
  int gamepadAxisYaw = 0;
  int gamepadAxisThrust = 1;
  int gamepadAxisRoll = 17;
  int gamepadAxisPitch = 11;
  int gamepadAxisCameraPan = 0;
  int gamepadAxisCameraTilt = 1;
  bool gamepadInvertYaw = false;
  bool gamepadInvertThrust = true;
  bool gamepadInvertRoll = false;
  bool gamepadInvertPitch = true;
  bool gamepadInvertCameraPan = false;
  bool gamepadInvertCameraTilt = true;
  ButtonBinding gamepadButtonZoomIn = ButtonBinding::both(104);  // h, the left trigger
  ButtonBinding gamepadButtonZoomOut = ButtonBinding::both(105);  // i, the right trigger
  ButtonBinding gamepadButtonTakePhoto = ButtonBinding::none();
  ButtonBinding gamepadButtonCameraMode = ButtonBinding::both(103);  // g, the right shoulder
  ButtonBinding gamepadButtonCameraAuto = ButtonBinding::both(109);  // m, back
  ButtonBinding gamepadButtonManualPosition = ButtonBinding::none();
  ButtonBinding gamepadButtonManualAltitude = ButtonBinding::none();
  ButtonBinding gamepadButtonManualAttitude = ButtonBinding::none();
  double cameraSensitivity = 1.0;
  bool virtualGamepadEnabled = false;
  bool onscreenKeyboardEnabled = true;

  static ControlsMapping defaults() { return ControlsMapping{}; }

  // The letter of a logical key id (97 to 122) is one of the eight stick keys.
  bool isStickKey(int64_t logicalKey) const;
  // The binding as it acts with this mapping: one of both sources whose letter is a stick
  // key is the gamepad's button alone (the letter flies its stick and presses nothing);
  // any other as it is.
  ButtonBinding inForce(const ButtonBinding& binding) const;

  // All 31 fields equal (cameraSensitivity compared numerically; a button binding by its
  // code and source).
  bool operator==(const ControlsMapping& other) const;
  // Combines the 31 fields in table order.
  size_t hashCode() const;

  // The 31 columns in table order (no id, no updated_at), flags as 1 / 0, then the source
  // of each button binding ("gamepad" or "keyboard", NULL for both) in the column of the
  // button's name and "_source". A station that knows no source columns reads the numbers
  // as before; one that knows no binding of both sources reads the NULL as a number
  // stored without its source, the gamepad's button.
  SqlColumns toMap() const;
  // Column by column: missing or NULL takes the default's value; otherwise key columns
  // must hold text, axis / button / flag columns integers, camera_sensitivity a number.
  // Button columns take any 64-bit integer (rows written with 32-bit ids read the same).
  // A flag is on only when its integer equals 1. A button's source column holds
  // "gamepad" or "keyboard" (other text, or another kind, fails the read); missing or
  // NULL (a binding of both sources, or a row stored before the sources were) reads the
  // number by ButtonBinding::fromUntypedCode; a missing or NULL number takes the default
  // binding.
  static Result<ControlsMapping> fromMap(const SqlRow& row);
};

template <>
struct std::hash<ButtonBinding> {
  size_t operator()(const ButtonBinding& b) const noexcept {
    return std::hash<int64_t>()(b.code) * 31 + size_t(b.source);
  }
};

template <>
struct std::hash<ControlsMapping> {
  size_t operator()(const ControlsMapping& m) const noexcept { return m.hashCode(); }
};
