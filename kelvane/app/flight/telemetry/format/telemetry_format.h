#pragma once
// The texts of the flight screen's read-outs (heading strip, badges, telemetry box and
// the all-telemetry panel), as plain functions without Qt.
//
// Every number is written with a point as the decimal mark and Latin digits, whatever
// the process locale or the interface language: these are instrument read-outs. Values
// with a fixed count of decimals are rounded half away from zero at that decimal, and a
// value that rounds to zero never shows a minus sign ("-0.0" reads "0.0").

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/zelkora/proto/manet/proto_gen.h"

namespace telemetry_format {

// The placeholder of a value that is not known.
inline constexpr std::string_view kNoValue = "--";

// value with exactly `decimals` decimals (0..6), rounded half away from zero.
std::string fixed(double value, int decimals);
// text padded on the left with blanks to at least `width` characters (never cut).
std::string padLeft(std::string text, size_t width);

// --- Telemetry box -------------------------------------------------------------------
// One value of the box: "--" when offline or absent, else the value with `decimals`
// decimals, padded on the left to five characters.
std::string boxValue(std::optional<double> value, int decimals, bool online);
// "ALT(" + the source's label + ")": "", "GND RNG", "ELL", "GND" for none, the
// rangefinder, the ellipsoid altitude and the terrain-derived altitude (the AltSource
// order 0..3); any other value gives the empty pair.
std::string altitudeLabel(int altSource);
// Elapsed flight time: empty for none or a negative time; "mm:ss" below an hour; from an
// hour "h:mm:ss" with the hours unpadded.
std::string flightElapsed(std::optional<std::chrono::microseconds> elapsed);

// --- Heading strip -------------------------------------------------------------------
// From 1000 m on: metres / 1000 with two decimals and " km"; below: whole metres and " m".
std::string distance(double metres);
// The heading label of a tape tick: whole degrees and "°".
std::string degreeLabel(int degrees);

// --- Badges and zoom read-out --------------------------------------------------------
// The flight-mode badge text of a `current_mode` value ("NONE" for 9, 11 and above).
std::string modeName(int currentMode);
// The zoom factor of a gimbal zoom (factor x 100) with one decimal: 250 gives "2.5".
std::string zoomFactor(int zoomTimes100);

// --- Panel values ----------------------------------------------------------------------
// A link-quality percentage: "--" for none, else one decimal and " %".
std::string percent(std::optional<double> value);
// A position accuracy in millimetres: 65535 gives "--"; from one metre the metres with
// one decimal and " m"; below, whole centimetres and " cm".
std::string accuracy(uint16_t millimetres);
// Flag sets and enumerations read as the generated catalogue names them (toString):
// "{hot | warning}", "rtk_fix", and "unknown(N)" for a number without a name.

}  // namespace telemetry_format
