#pragma once
// ControlsMapping: the pilot's controls (keyboard letters, gamepad axes with their
// inversion, gamepad buttons, camera sensitivity, two screen flags), the one row (id 1)
// of controls_mapping. An immutable value compared field by field; change a copy and
// save it.

#include <cstddef>
#include <cstdint>

#include <QString>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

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
  // Button key ids, -1 for none: a gamepad's key code, or a keyboard key's logical id,
  // which for keys that are not printable lies beyond 32 bits (2^32 + the key).
  int64_t gamepadButtonZoomIn = 104;
  int64_t gamepadButtonZoomOut = 105;
  int64_t gamepadButtonTakePhoto = -1;
  int64_t gamepadButtonCameraMode = 103;
  int64_t gamepadButtonCameraAuto = 109;
  int64_t gamepadButtonManualPosition = -1;
  int64_t gamepadButtonManualAltitude = -1;
  int64_t gamepadButtonManualAttitude = -1;
  double cameraSensitivity = 1.0;
  bool virtualGamepadEnabled = false;
  bool onscreenKeyboardEnabled = true;

  static ControlsMapping defaults() { return ControlsMapping{}; }

  // All 31 fields equal (cameraSensitivity compared numerically).
  bool operator==(const ControlsMapping& other) const;
  // Combines the 31 fields in table order.
  size_t hashCode() const;

  // The 31 columns in table order (no id, no updated_at), flags as 1 / 0.
  SqlColumns toMap() const;
  // Column by column: missing or NULL takes the default's value; otherwise key columns
  // must hold text, axis / button / flag columns integers, camera_sensitivity a number.
  // Button columns take any 64-bit integer (rows written with 32-bit ids read the same).
  // A flag is on only when its integer equals 1.
  static Result<ControlsMapping> fromMap(const SqlRow& row);
};

template <>
struct std::hash<ControlsMapping> {
  size_t operator()(const ControlsMapping& m) const noexcept { return m.hashCode(); }
};
