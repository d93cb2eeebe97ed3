/*
 * Compares, hashes and stores the pilot's control mapping, and settles whether a button number
 * means a keyboard key, a gamepad button or both. A button takes two columns, its number and its
 * source: toMap() writes them, with sourceText() giving the source, and fromMap() reads them back
 * through readButton(). A number without a source goes to fromUntypedCode(), which judges by value
 * alone and may answer "both". inForce() then narrows such a binding when its letter already
 * steers a stick.
 */
#include "kelvane/storage/entities/controls_mapping.h"

#include <functional>

#include "kelvane/storage/entities/row_reader.h"

// Must agree with hashCode(): a field hashed there but not compared here would let two equal
// mappings have different hashes. cameraSensitivity is compared exactly, without a tolerance, so a
// NaN makes a mapping unequal even to itself.
bool ControlsMapping::operator==(const ControlsMapping& o) const {
  return keyThrustUp == o.keyThrustUp &&
         keyThrustDown == o.keyThrustDown &&
         keyYawLeft == o.keyYawLeft &&
         keyYawRight == o.keyYawRight &&
         keyRollLeft == o.keyRollLeft &&
         keyRollRight == o.keyRollRight &&
         keyPitchForward == o.keyPitchForward &&
         keyPitchBackward == o.keyPitchBackward &&
         gamepadAxisYaw == o.gamepadAxisYaw &&
         gamepadAxisThrust == o.gamepadAxisThrust &&
         gamepadAxisRoll == o.gamepadAxisRoll &&
         gamepadAxisPitch == o.gamepadAxisPitch &&
         gamepadAxisCameraPan == o.gamepadAxisCameraPan &&
         gamepadAxisCameraTilt == o.gamepadAxisCameraTilt &&
         gamepadInvertYaw == o.gamepadInvertYaw &&
         gamepadInvertThrust == o.gamepadInvertThrust &&
         gamepadInvertRoll == o.gamepadInvertRoll &&
         gamepadInvertPitch == o.gamepadInvertPitch &&
         gamepadInvertCameraPan == o.gamepadInvertCameraPan &&
         gamepadInvertCameraTilt == o.gamepadInvertCameraTilt &&
         gamepadButtonZoomIn == o.gamepadButtonZoomIn &&
         gamepadButtonZoomOut == o.gamepadButtonZoomOut &&
         gamepadButtonTakePhoto == o.gamepadButtonTakePhoto &&
         gamepadButtonCameraMode == o.gamepadButtonCameraMode &&
         gamepadButtonCameraAuto == o.gamepadButtonCameraAuto &&
         gamepadButtonManualPosition == o.gamepadButtonManualPosition &&
         gamepadButtonManualAltitude == o.gamepadButtonManualAltitude &&
         gamepadButtonManualAttitude == o.gamepadButtonManualAttitude &&
         cameraSensitivity == o.cameraSensitivity &&
         virtualGamepadEnabled == o.virtualGamepadEnabled &&
         onscreenKeyboardEnabled == o.onscreenKeyboardEnabled;
}

namespace {
// Multiplying before adding makes the order of the calls count, so two mappings that differ only
// by a swap of two keys normally hash differently. Overflow is harmless, since size_t wraps
// around.
template <typename T>
void combine(size_t& seed, const T& v) {
  seed = seed * 31 + std::hash<T>()(v);
}

// The text for the "_source" column. "both" has no text of its own: it is stored as NULL, and
// readButton() then works the source out again from the number.
QVariant sourceText(const ButtonBinding& b) {
  switch (b.source) {
    case ButtonSource::keyboard:
      return QStringLiteral("keyboard");
    case ButtonSource::gamepad:
      return QStringLiteral("gamepad");
    case ButtonSource::both:
      break;
  }
  return QVariant();
}

// A button's number and the source column beside it (the number's column and "_source").
ButtonBinding readButton(RowReader& r, const char* column, const ButtonBinding& fallback) {
  // Kept in a named string because c_str() below points into it.
  const std::string sourceColumn = std::string(column) + "_source";
  // Without a number the source column is not looked at; the default binding is taken whole, its
  // own source included.
  if (!r.has(column) || isSqlNull(r.raw(column))) return fallback;
  const int64_t code = r.integerOr(column, fallback.code);
  const QString source = r.textOr(sourceColumn.c_str(), QString());
  if (r.failed()) return fallback;
  // Tested before the source, so a negative number is an unassigned button whatever text stands
  // beside it.
  if (code < 0) return ButtonBinding::none();
  // A null QString is the fallback given to textOr() above and means that no source is stored.
  // isNull() differs from isEmpty(): an empty but non-null text is not taken as missing and ends
  // in the failure below.
  if (source.isNull()) return ButtonBinding::fromUntypedCode(code);
  if (source == QLatin1String("keyboard")) return ButtonBinding::key(code);
  if (source == QLatin1String("gamepad")) return ButtonBinding::gamepad(code);
  // An unknown source is recorded in the reader rather than guessed at. The fallback returned next
  // only completes the call, because fromMap() checks failed() before it hands out the mapping.
  r.fail(QStringLiteral("Column '%1' holds an unknown source").arg(QString::fromStdString(sourceColumn)));
  return fallback;
}
}  // namespace

// Judges a number stored without a source. For example, 98 gives both, 96 and 200 give a gamepad
// button, 113 ('q') gives a key, and -1 gives none.
ButtonBinding ButtonBinding::fromUntypedCode(int64_t code) {
  if (code < 0) return none();
  // 'a' is 97 and 110 is 'n', so these numbers are letters and also lie in the gamepad range 96 to
  // 110 below. The number alone cannot tell the two apart, so both are kept. This test must come
  // before padButton, which would claim them for the gamepad.
  if (code >= 'a' && code <= 110) return both(code);
  const bool padButton = (code >= 19 && code <= 22) || (code >= 96 && code <= 110) || (code >= 188 && code <= 193);
  // Keys are the printable ASCII codes 0x20 to 0x7e and anything from 2^32 up; what is left over
  // counts as a gamepad button. Of the padButton ranges only 96 still matters at this point, since
  // it is the one value that would otherwise pass as a printable key.
  const bool key = !padButton && ((code >= 0x20 && code < 0x7f) || code >= (int64_t(1) << 32));
  return key ? ButtonBinding::key(code) : ButtonBinding::gamepad(code);
}

// Tells whether a lower-case letter is one of the eight movement keys of this mapping. The
// comparison is case-sensitive and on the whole text, so a movement key held as "W" or as a longer
// name does not match.
bool ControlsMapping::isStickKey(int64_t logicalKey) const {
  // Also guards the cast below: char16_t keeps only 16 bits, so 4294967415 (2^32 + 119) would
  // otherwise turn into 'w'.
  if (logicalKey < 'a' || logicalKey > 'z') return false;
  const QString letter{QChar(char16_t(logicalKey))};
  // The list holds pointers so that the eight strings are not copied for each lookup.
  for (const QString* key : {&keyThrustUp, &keyThrustDown, &keyYawLeft, &keyYawRight, &keyRollLeft, &keyRollRight,
                             &keyPitchForward, &keyPitchBackward})
    if (*key == letter) return true;
  return false;
}

// Gives the binding to act on, so that one key press does not both steer and trigger a button. If
// keyYawLeft is "a", a binding of 97 for both sources becomes gamepad button 97 only. A binding
// set expressly to the keyboard is left alone even if its letter is a movement key. The stored
// mapping is not changed, so the binding is whole again once the letter is freed.
ButtonBinding ControlsMapping::inForce(const ButtonBinding& binding) const {
  if (binding.source == ButtonSource::both && isStickKey(binding.code)) return ButtonBinding::gamepad(binding.code);
  return binding;
}

size_t ControlsMapping::hashCode() const {
  size_t seed = 17;
  combine(seed, keyThrustUp.toStdString());
  combine(seed, keyThrustDown.toStdString());
  combine(seed, keyYawLeft.toStdString());
  combine(seed, keyYawRight.toStdString());
  combine(seed, keyRollLeft.toStdString());
  combine(seed, keyRollRight.toStdString());
  combine(seed, keyPitchForward.toStdString());
  combine(seed, keyPitchBackward.toStdString());
  combine(seed, gamepadAxisYaw);
  combine(seed, gamepadAxisThrust);
  combine(seed, gamepadAxisRoll);
  combine(seed, gamepadAxisPitch);
  combine(seed, gamepadAxisCameraPan);
  combine(seed, gamepadAxisCameraTilt);
  combine(seed, gamepadInvertYaw);
  combine(seed, gamepadInvertThrust);
  combine(seed, gamepadInvertRoll);
  combine(seed, gamepadInvertPitch);
  combine(seed, gamepadInvertCameraPan);
  combine(seed, gamepadInvertCameraTilt);
  // Needs a std::hash for ButtonBinding, which must give equal bindings equal hashes for the rule
  // between hashCode() and operator== to hold.
  combine(seed, gamepadButtonZoomIn);
  combine(seed, gamepadButtonZoomOut);
  combine(seed, gamepadButtonTakePhoto);
  combine(seed, gamepadButtonCameraMode);
  combine(seed, gamepadButtonCameraAuto);
  combine(seed, gamepadButtonManualPosition);
  combine(seed, gamepadButtonManualAltitude);
  combine(seed, gamepadButtonManualAttitude);
  combine(seed, cameraSensitivity == 0.0 ? 0.0 : cameraSensitivity);  // -0.0 == 0.0
  combine(seed, virtualGamepadEnabled);
  combine(seed, onscreenKeyboardEnabled);
  return seed;
}

// A button's number and source must be saved together: a new number beside an old source would be
// read back as the wrong kind of button. Numbers are passed as qint64 because key codes can reach
// beyond 32 bits.
SqlColumns ControlsMapping::toMap() const {
  return {
      {QStringLiteral("key_thrust_up"), keyThrustUp},
      {QStringLiteral("key_thrust_down"), keyThrustDown},
      {QStringLiteral("key_yaw_left"), keyYawLeft},
      {QStringLiteral("key_yaw_right"), keyYawRight},
      {QStringLiteral("key_roll_left"), keyRollLeft},
      {QStringLiteral("key_roll_right"), keyRollRight},
      {QStringLiteral("key_pitch_forward"), keyPitchForward},
      {QStringLiteral("key_pitch_backward"), keyPitchBackward},
      {QStringLiteral("gamepad_axis_yaw"), gamepadAxisYaw},
      {QStringLiteral("gamepad_axis_thrust"), gamepadAxisThrust},
      {QStringLiteral("gamepad_axis_roll"), gamepadAxisRoll},
      {QStringLiteral("gamepad_axis_pitch"), gamepadAxisPitch},
      {QStringLiteral("gamepad_axis_camera_pan"), gamepadAxisCameraPan},
      {QStringLiteral("gamepad_axis_camera_tilt"), gamepadAxisCameraTilt},
      {QStringLiteral("gamepad_invert_yaw"), gamepadInvertYaw ? 1 : 0},
      {QStringLiteral("gamepad_invert_thrust"), gamepadInvertThrust ? 1 : 0},
      {QStringLiteral("gamepad_invert_roll"), gamepadInvertRoll ? 1 : 0},
      {QStringLiteral("gamepad_invert_pitch"), gamepadInvertPitch ? 1 : 0},
      {QStringLiteral("gamepad_invert_camera_pan"), gamepadInvertCameraPan ? 1 : 0},
      {QStringLiteral("gamepad_invert_camera_tilt"), gamepadInvertCameraTilt ? 1 : 0},
      {QStringLiteral("gamepad_button_zoom_in"), qint64(gamepadButtonZoomIn.code)},
      {QStringLiteral("gamepad_button_zoom_out"), qint64(gamepadButtonZoomOut.code)},
      {QStringLiteral("gamepad_button_take_photo"), qint64(gamepadButtonTakePhoto.code)},
      {QStringLiteral("gamepad_button_camera_mode"), qint64(gamepadButtonCameraMode.code)},
      {QStringLiteral("gamepad_button_camera_auto"), qint64(gamepadButtonCameraAuto.code)},
      {QStringLiteral("gamepad_button_manual_position"), qint64(gamepadButtonManualPosition.code)},
      {QStringLiteral("gamepad_button_manual_altitude"), qint64(gamepadButtonManualAltitude.code)},
      {QStringLiteral("gamepad_button_manual_attitude"), qint64(gamepadButtonManualAttitude.code)},
      {QStringLiteral("camera_sensitivity"), cameraSensitivity},
      {QStringLiteral("virtual_gamepad_enabled"), virtualGamepadEnabled ? 1 : 0},
      {QStringLiteral("onscreen_keyboard_enabled"), onscreenKeyboardEnabled ? 1 : 0},
      {QStringLiteral("gamepad_button_zoom_in_source"), sourceText(gamepadButtonZoomIn)},
      {QStringLiteral("gamepad_button_zoom_out_source"), sourceText(gamepadButtonZoomOut)},
      {QStringLiteral("gamepad_button_take_photo_source"), sourceText(gamepadButtonTakePhoto)},
      {QStringLiteral("gamepad_button_camera_mode_source"), sourceText(gamepadButtonCameraMode)},
      {QStringLiteral("gamepad_button_camera_auto_source"), sourceText(gamepadButtonCameraAuto)},
      {QStringLiteral("gamepad_button_manual_position_source"), sourceText(gamepadButtonManualPosition)},
      {QStringLiteral("gamepad_button_manual_altitude_source"), sourceText(gamepadButtonManualAltitude)},
      {QStringLiteral("gamepad_button_manual_attitude_source"), sourceText(gamepadButtonManualAttitude)},
  };
}

// Columns are read with a default to fall back on, so a misspelt column name here or in toMap()
// shows up as a setting that returns to its default, not as an error.
Result<ControlsMapping> ControlsMapping::fromMap(const SqlRow& row) {
  RowReader r(row);
  // An untouched default mapping that supplies the fallbacks, so they do not depend on what has
  // already been read into m.
  const ControlsMapping d;
  ControlsMapping m;
  m.keyThrustUp = r.textOr("key_thrust_up", d.keyThrustUp);
  m.keyThrustDown = r.textOr("key_thrust_down", d.keyThrustDown);
  m.keyYawLeft = r.textOr("key_yaw_left", d.keyYawLeft);
  m.keyYawRight = r.textOr("key_yaw_right", d.keyYawRight);
  m.keyRollLeft = r.textOr("key_roll_left", d.keyRollLeft);
  m.keyRollRight = r.textOr("key_roll_right", d.keyRollRight);
  m.keyPitchForward = r.textOr("key_pitch_forward", d.keyPitchForward);
  m.keyPitchBackward = r.textOr("key_pitch_backward", d.keyPitchBackward);
  m.gamepadAxisYaw = r.int32Or("gamepad_axis_yaw", d.gamepadAxisYaw);
  m.gamepadAxisThrust = r.int32Or("gamepad_axis_thrust", d.gamepadAxisThrust);
  m.gamepadAxisRoll = r.int32Or("gamepad_axis_roll", d.gamepadAxisRoll);
  m.gamepadAxisPitch = r.int32Or("gamepad_axis_pitch", d.gamepadAxisPitch);
  m.gamepadAxisCameraPan = r.int32Or("gamepad_axis_camera_pan", d.gamepadAxisCameraPan);
  m.gamepadAxisCameraTilt = r.int32Or("gamepad_axis_camera_tilt", d.gamepadAxisCameraTilt);
  // Flags are on only for exactly 1; a stored 2 reads as off. The default goes in as 1 or 0 so
  // that it passes through the same comparison.
  m.gamepadInvertYaw = r.integerOr("gamepad_invert_yaw", d.gamepadInvertYaw ? 1 : 0) == 1;
  m.gamepadInvertThrust = r.integerOr("gamepad_invert_thrust", d.gamepadInvertThrust ? 1 : 0) == 1;
  m.gamepadInvertRoll = r.integerOr("gamepad_invert_roll", d.gamepadInvertRoll ? 1 : 0) == 1;
  m.gamepadInvertPitch = r.integerOr("gamepad_invert_pitch", d.gamepadInvertPitch ? 1 : 0) == 1;
  m.gamepadInvertCameraPan = r.integerOr("gamepad_invert_camera_pan", d.gamepadInvertCameraPan ? 1 : 0) == 1;
  m.gamepadInvertCameraTilt = r.integerOr("gamepad_invert_camera_tilt", d.gamepadInvertCameraTilt ? 1 : 0) == 1;
  // Each call reads two columns, the named one and the same name with "_source" added.
  m.gamepadButtonZoomIn = readButton(r, "gamepad_button_zoom_in", d.gamepadButtonZoomIn);
  m.gamepadButtonZoomOut = readButton(r, "gamepad_button_zoom_out", d.gamepadButtonZoomOut);
  m.gamepadButtonTakePhoto = readButton(r, "gamepad_button_take_photo", d.gamepadButtonTakePhoto);
  m.gamepadButtonCameraMode = readButton(r, "gamepad_button_camera_mode", d.gamepadButtonCameraMode);
  m.gamepadButtonCameraAuto = readButton(r, "gamepad_button_camera_auto", d.gamepadButtonCameraAuto);
  m.gamepadButtonManualPosition = readButton(r, "gamepad_button_manual_position", d.gamepadButtonManualPosition);
  m.gamepadButtonManualAltitude = readButton(r, "gamepad_button_manual_altitude", d.gamepadButtonManualAltitude);
  m.gamepadButtonManualAttitude = readButton(r, "gamepad_button_manual_attitude", d.gamepadButtonManualAttitude);
  m.cameraSensitivity = r.numberOr("camera_sensitivity", d.cameraSensitivity);
  m.virtualGamepadEnabled = r.integerOr("virtual_gamepad_enabled", d.virtualGamepadEnabled ? 1 : 0) == 1;
  m.onscreenKeyboardEnabled = r.integerOr("onscreen_keyboard_enabled", d.onscreenKeyboardEnabled ? 1 : 0) == 1;
  // A single column that failed to read, such as an unknown button source, refuses the whole row
  // instead of mixing stored settings with defaults.
  if (r.failed()) return r.error();
  return m;
}
