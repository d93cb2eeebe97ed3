/*
 * Turns binding ids into reads and edits of single ControlsMapping fields, and the page's numbers
 * and buttons into text and back. Three private tables tie an id to a member pointer; the ...Of
 * functions read through it, and the with... functions write through it into a copy, so the
 * mapping passed in stays as it was. mappingBindings() is a separate list that describes the rows,
 * and its ids must match those of the tables, or a row finds no field. Beyond these constant
 * tables nothing is kept between calls, so the functions can be called in any order.
 */
#include "kelvane/app/settings/controls_mapping/mapping_bindings.h"

#include "common/text/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <QKeySequence>

namespace {

// The member pointer names a field of whichever mapping it is applied to, so one entry serves both
// reading and writing to a copy.
struct KeyField {
  const char* id;
  QString ControlsMapping::*field;
};
// An axis row has two ids: id reaches the axis number, invertId the flag. Toggling "invertYaw"
// therefore leaves the number of "axisYaw" alone.
struct AxisField {
  const char* id;
  const char* invertId;
  int ControlsMapping::*axis;
  bool ControlsMapping::*invert;
};
struct ButtonField {
  const char* id;
  ButtonBinding ControlsMapping::*field;
};

// Ids are matched exactly, case included. A key row listed in mappingBindings() but missing here
// would be found by findBinding, while keyOf and withKey give none for it.
const KeyField kKeys[] = {
    {"keyThrustUp", &ControlsMapping::keyThrustUp},         {"keyThrustDown", &ControlsMapping::keyThrustDown},
    {"keyYawLeft", &ControlsMapping::keyYawLeft},           {"keyYawRight", &ControlsMapping::keyYawRight},
    {"keyRollLeft", &ControlsMapping::keyRollLeft},         {"keyRollRight", &ControlsMapping::keyRollRight},
    {"keyPitchForward", &ControlsMapping::keyPitchForward}, {"keyPitchBackward", &ControlsMapping::keyPitchBackward},
};
const AxisField kAxes[] = {
    {"axisYaw", "invertYaw", &ControlsMapping::gamepadAxisYaw, &ControlsMapping::gamepadInvertYaw},
    {"axisThrust", "invertThrust", &ControlsMapping::gamepadAxisThrust, &ControlsMapping::gamepadInvertThrust},
    {"axisRoll", "invertRoll", &ControlsMapping::gamepadAxisRoll, &ControlsMapping::gamepadInvertRoll},
    {"axisPitch", "invertPitch", &ControlsMapping::gamepadAxisPitch, &ControlsMapping::gamepadInvertPitch},
    {"axisCameraPan", "invertCameraPan", &ControlsMapping::gamepadAxisCameraPan,
     &ControlsMapping::gamepadInvertCameraPan},
    {"axisCameraTilt", "invertCameraTilt", &ControlsMapping::gamepadAxisCameraTilt,
     &ControlsMapping::gamepadInvertCameraTilt},
};
const ButtonField kButtons[] = {
    {"buttonCameraMode", &ControlsMapping::gamepadButtonCameraMode},
    {"buttonCameraAuto", &ControlsMapping::gamepadButtonCameraAuto},
    {"buttonZoomIn", &ControlsMapping::gamepadButtonZoomIn},
    {"buttonZoomOut", &ControlsMapping::gamepadButtonZoomOut},
    {"buttonTakePhoto", &ControlsMapping::gamepadButtonTakePhoto},
    {"buttonManualPosition", &ControlsMapping::gamepadButtonManualPosition},
    {"buttonManualAltitude", &ControlsMapping::gamepadButtonManualAltitude},
    {"buttonManualAttitude", &ControlsMapping::gamepadButtonManualAttitude},
};

// The array is taken by reference, so its length N is deduced and a new entry needs no count
// changed. The first match wins: an id repeated in a table would leave the later entry out of
// reach.
template <typename F, size_t N>
const F* find(const F (&table)[N], const QString& id) {
  for (const F& f : table)
    if (id == QLatin1String(f.id)) return &f;
  return nullptr;
}

// find compares only id, so invert ids need their own search: "invertYaw" finds the yaw entry
// here, "axisYaw" finds nothing.
const AxisField* findInvert(const QString& invertId) {
  for (const AxisField& f : kAxes)
    if (invertId == QLatin1String(f.invertId)) return &f;
  return nullptr;
}

}  // namespace

const std::vector<MappingBinding>& mappingBindings() {
  // Built on the first call and constant from then on, so the pointers findBinding hands out into
  // it stay valid.
  static const std::vector<MappingBinding> all = {
      {"keyThrustUp", "", "Thrust Up", BindingKind::key, false},
      {"keyThrustDown", "", "Thrust Down", BindingKind::key, false},
      {"keyYawLeft", "", "Yaw Left", BindingKind::key, false},
      {"keyYawRight", "", "Yaw Right", BindingKind::key, false},
      {"keyRollLeft", "", "Roll Left", BindingKind::key, false},
      {"keyRollRight", "", "Roll Right", BindingKind::key, false},
      {"keyPitchForward", "", "Pitch Forward", BindingKind::key, false},
      {"keyPitchBackward", "", "Pitch Backward", BindingKind::key, false},
      {"axisYaw", "invertYaw", "Yaw", BindingKind::axis, false},
      {"axisThrust", "invertThrust", "Thrust", BindingKind::axis, false},
      {"axisRoll", "invertRoll", "Roll", BindingKind::axis, false},
      {"axisPitch", "invertPitch", "Pitch", BindingKind::axis, false},
      {"axisCameraPan", "invertCameraPan", "Camera Pan", BindingKind::axis, true},
      {"axisCameraTilt", "invertCameraTilt", "Camera Tilt", BindingKind::axis, true},
      {"buttonCameraMode", "", "Camera Mode (modifier)", BindingKind::button, false},
      {"buttonCameraAuto", "", "Reset Camera", BindingKind::button, false},
      {"buttonZoomIn", "", "Zoom In", BindingKind::button, false},
      {"buttonZoomOut", "", "Zoom Out", BindingKind::button, false},
      {"buttonTakePhoto", "", "Take Photo", BindingKind::button, false},
      {"buttonManualPosition", "", "Position mode", BindingKind::button, false},
      {"buttonManualAltitude", "", "Altitude mode", BindingKind::button, false},
      {"buttonManualAttitude", "", "Attitude mode", BindingKind::button, false},
  };
  return all;
}

const MappingBinding* findBinding(const QString& id) {
  for (const MappingBinding& b : mappingBindings())
    if (id == QLatin1String(b.id)) return &b;
  return nullptr;
}

// Each kind is looked up in its own table, so a valid id of another kind gives none as well:
// keyOf(m, "axisYaw") is nullopt.
std::optional<QString> keyOf(const ControlsMapping& m, const QString& id) {
  if (const KeyField* f = find(kKeys, id)) return m.*(f->field);
  return std::nullopt;
}
std::optional<int> axisOf(const ControlsMapping& m, const QString& id) {
  if (const AxisField* f = find(kAxes, id)) return m.*(f->axis);
  return std::nullopt;
}
std::optional<ButtonBinding> buttonOf(const ControlsMapping& m, const QString& id) {
  if (const ButtonField* f = find(kButtons, id)) return m.*(f->field);
  return std::nullopt;
}
std::optional<bool> invertOf(const ControlsMapping& m, const QString& invertId) {
  if (const AxisField* f = findInvert(invertId)) return m.*(f->invert);
  return std::nullopt;
}

std::optional<ControlsMapping> withKey(const ControlsMapping& m, const QString& id, const QString& letter) {
  const KeyField* f = find(kKeys, id);
  if (!f) return std::nullopt;
  ControlsMapping copy = m;
  copy.*(f->field) = letter;
  return copy;
}
// Stores whatever int it is given, negative ones included; the rules for typed text are in
// parseAxisText and are not repeated here.
std::optional<ControlsMapping> withAxis(const ControlsMapping& m, const QString& id, int axis) {
  const AxisField* f = find(kAxes, id);
  if (!f) return std::nullopt;
  ControlsMapping copy = m;
  copy.*(f->axis) = axis;
  return copy;
}
std::optional<ControlsMapping> withButton(const ControlsMapping& m, const QString& id, const ButtonBinding& button) {
  const ButtonField* f = find(kButtons, id);
  if (!f) return std::nullopt;
  ControlsMapping copy = m;
  copy.*(f->field) = button;
  return copy;
}
std::optional<ControlsMapping> withInvertToggled(const ControlsMapping& m, const QString& invertId) {
  const AxisField* f = findInvert(invertId);
  if (!f) return std::nullopt;
  ControlsMapping copy = m;
  // The new flag is derived from the mapping passed in, so callers must pass the one in force: two
  // toggles from the same old copy give the same result, not the original back.
  copy.*(f->invert) = !(m.*(f->invert));
  return copy;
}

std::optional<int> parseAxisText(const QString& text, bool cameraAxis) {
  const std::optional<int64_t> value = decimal_text::readWhole(text.toStdString(), cameraAxis);
  // The range is checked while the value is still 64 bits wide, because the cast below would
  // change a number too large for an int. With a 32-bit int, "2147483647" passes and "2147483648"
  // gives none.
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
    return std::nullopt;
  return int(*value);
}

std::optional<double> parseSensitivityText(const QString& text) {
  const std::optional<double> value = decimal_text::readDecimal(text.toStdString());
  // Written as !(value > 0) so that NaN, for which the comparison is false, is refused too. 0 is
  // refused and 10 is accepted.
  if (!value || !(*value > 0) || *value > kMaxCameraSensitivity) return std::nullopt;
  return value;
}

QString formatSensitivity(double value) {
  // "inf" and "nan" have no exponent to trim, so they leave before the steps that look for an 'e'.
  if (!std::isfinite(value)) return QString::number(value);
  char buf[64];
  const double magnitude = std::fabs(value);
  // Zero lies below 1e-6 but must read "0.0", so it is named on its own. The bounds also keep the
  // fixed form short enough for buf: at most 21 digits stand before the point.
  if (value == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // Without a precision, to_chars writes 2.0 as "2", which becomes "2.0" here; 0.5 already has
    // its point.
    if (s.find('.') == std::string::npos) s += ".0";
    return QString::fromStdString(s);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, r.ptr);
  // "1e-07" -> "1e-7": no padding zeros in the exponent.
  const size_t e = s.find('e');
  // Skips the 'e' and the sign. For "1e-07" e is 1 and digits is 3: the '0' there goes, and the
  // loop stops at "1e-7" because one digit must remain. In "1e+21" the '2' stops it at once.
  size_t digits = e + 2;
  while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  return QString::fromStdString(s);
}

QString buttonBoxText(const ButtonBinding& button) {
  if (!button.bound()) return QStringLiteral("—");
  const QString padText = QStringLiteral("btn ") + QString::number(button.code);
  if (button.source == ButtonSource::gamepad) return padText;
  if (button.source == ButtonSource::both)
    return QString(QChar(char16_t(button.code))).toUpper() + QStringLiteral(" / ") + padText;
  const int64_t qtKeyBase = int64_t(1) << 32;  // the logical ids of keys that are not printable
  // Must come before the QChar line, which keeps only the low 16 bits of the code. For 2^32 +
  // 0x01000034 the subtraction leaves 0x01000034, Qt::Key_F5, which fits an int and is shown as
  // "F5".
  if (button.code >= qtKeyBase) return QKeySequence(int(button.code - qtKeyBase)).toString(QKeySequence::NativeText);
  return QString(QChar(char16_t(button.code))).toUpper();
}
