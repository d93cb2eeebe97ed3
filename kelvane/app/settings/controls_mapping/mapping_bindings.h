#pragma once
// The controls mapping page's bindings: every row is named by a fixed binding id that
// names the ControlsMapping field it edits, and the pure rules of its number fields.
//
// The with... functions return a copy of the mapping with the one field replaced, or
// none when the id names no field of that kind (nothing is changed then). A value may be
// bound to several bindings; nothing here checks for duplicates.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "kelvane/storage/entities/controls_mapping.h"

enum class BindingKind { key, axis, button };

struct MappingBinding {
  const char* id;        // "keyThrustUp", "axisYaw", "buttonZoomIn", ...
  const char* invertId;  // axes only ("invertYaw"); empty otherwise
  const char* label;     // English label of the row
  BindingKind kind;
  bool cameraAxis;  // the two camera axes take signed numbers (negative: no axis of its own)
};

// Every binding in the page's order: 8 keys, 4 flight axes, 2 camera axes, 5 camera
// buttons, 3 manual-mode buttons.
const std::vector<MappingBinding>& mappingBindings();
// The binding of an id (any kind), or null.
const MappingBinding* findBinding(const QString& id);

std::optional<QString> keyOf(const ControlsMapping& m, const QString& id);
std::optional<int> axisOf(const ControlsMapping& m, const QString& id);
std::optional<ButtonBinding> buttonOf(const ControlsMapping& m, const QString& id);
std::optional<bool> invertOf(const ControlsMapping& m, const QString& invertId);

std::optional<ControlsMapping> withKey(const ControlsMapping& m, const QString& id, const QString& letter);
std::optional<ControlsMapping> withAxis(const ControlsMapping& m, const QString& id, int axis);
std::optional<ControlsMapping> withButton(const ControlsMapping& m, const QString& id, const ButtonBinding& button);
std::optional<ControlsMapping> withInvertToggled(const ControlsMapping& m, const QString& invertId);

// The number fields keep what the pilot typed, uncut: a mark or a letter dropped would
// join the digits around it ("1,5" read as axis 15).
//
// An axis text read by the station's whole-number rule (common/text/decimal_text.h:
// digits only, a leading "-" on a camera axis, whose negative numbers mean no axis of its
// own), when it fits an int; none otherwise ("", "-", "1,5", "1.5", "abc", "+3").
std::optional<int> parseAxisText(const QString& text, bool cameraAxis);
// The sensitivity's range, degrees per control tick: above 0, up to kMaxCameraSensitivity
// (at the 20 ticks a second of the hint "0.5 → 10°/s", 200°/s).
inline constexpr double kMaxCameraSensitivity = 10.0;
// A sensitivity text read by the station's decimal rule (common/text/decimal_text.h: the
// point, the comma and the Arabic decimal separator are the mark, at most one), when it is
// in the range; none otherwise.
std::optional<double> parseSensitivityText(const QString& text);
// The shortest decimal text that reads back as the same value, ".0" for a whole number
// ("1.0", "0.5"); exponent form below 1e-6 and from 1e21 on ("1e-7", "1e+21").
QString formatSensitivity(double value);

// A button box: for a gamepad's button "btn " and the number, for a key what the key
// shows, as the keyboard rows show their letters ("F", "5", "F5"), for both the letter
// and the button ("H / btn 104"); "—" for none. The page shows a binding as it is in
// force (ControlsMapping::inForce).
QString buttonBoxText(const ButtonBinding& button);
