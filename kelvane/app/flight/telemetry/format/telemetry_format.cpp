/*
 * Formats flight read-outs as plain strings. fixed() is the common base: box values, distances,
 * percentages, zoom and accuracy pass through it and share its rounding and its placeholder for
 * numbers that are not finite. Texts made of whole numbers, such as the elapsed time, are built
 * directly. No state is held, and input without a meaning ends as a placeholder, an empty text or
 * a default label instead of an error.
 */
#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace telemetry_format {

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return std::string(kNoValue);
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  // For one decimal the scale is 10: 2.45 becomes about 24.5, the nudge carries it past the half,
  // round() gives 25 and the result is 2.5.
  const double scale = std::pow(10.0, decimals);
  // Half away from zero at the shown decimal; the small nudge takes values that are
  // meant to end in 5 (2.45 is stored as 2.4499...) to the side a reader expects.
  double scaled = value * scale;
  scaled = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
  double rounded = scaled / scale;
  if (rounded == 0) rounded = 0;  // no "-0.0"
  std::array<char, 64> buffer{};
  // to_chars ignores the locale, which keeps the point as the decimal mark. It writes no
  // terminating zero, so the string has to be cut at the returned end.
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                    std::chars_format::fixed, decimals);
  // A number too long for the buffer gives the placeholder, not a shortened text.
  if (error != std::errc{}) return std::string(kNoValue);
  return std::string(buffer.data(), end);
}

std::string padLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string boxValue(std::optional<double> value, int decimals, bool online) {
  if (!online || !value) return padLeft(std::string(kNoValue), 5);
  return padLeft(fixed(*value, decimals), 5);
}

std::string altitudeLabel(int altSource) {
  static constexpr std::array<std::string_view, 4> labels{"", "GND RNG", "ELL", "GND"};
  // The argument is a plain int, so the range is checked before indexing; -1 or 4 gives "ALT()".
  std::string_view source = altSource >= 0 && altSource < int(labels.size()) ? labels[size_t(altSource)] : "";
  return "ALT(" + std::string(source) + ")";
}

namespace {
std::string twoDigits(int64_t n) {
  std::string text = std::to_string(n);
  return n < 10 ? "0" + text : text;
}
}  // namespace

std::string flightElapsed(std::optional<std::chrono::microseconds> elapsed) {
  if (!elapsed || elapsed->count() < 0) return {};
  // Part seconds are cut off, not rounded. 3725 s gives 1 hour, 62 % 60 = 2 minutes and 5 seconds:
  // "1:02:05".
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(*elapsed).count();
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds / 60 % 60;
  const std::string tail = twoDigits(minutes) + ":" + twoDigits(seconds % 60);
  return hours == 0 ? tail : std::to_string(hours) + ":" + tail;
}

std::string distance(double metres) {
  if (metres >= 1000) return fixed(metres / 1000, 2) + " km";
  return fixed(metres, 0) + " m";
}

std::string degreeLabel(int degrees) { return std::to_string(degrees) + "°"; }

std::string modeName(int currentMode) {
  switch (currentMode) {
    case 0: return "IDLE";
    case 1: return "ATT";
    case 2: return "ALT";
    case 3: return "POS";
    case 4: return "DESCEND";
    case 5: return "LAND";
    case 6: return "RTH";
    case 7: return "AUTO";
    case 8: return "FOLLOW";
    case 10: return "GOTO";
    default: return "NONE";
  }
}

std::string zoomFactor(int zoomTimes100) { return fixed(zoomTimes100 / 100.0, 1); }

std::string percent(std::optional<double> value) {
  return value ? fixed(*value, 1) + " %" : std::string(kNoValue);
}

// 1250 gives 1.25 m and reads "1.3 m"; 85 gives 8.5 cm and reads "9 cm".
std::string accuracy(uint16_t millimetres) {
  if (millimetres == 0xFFFF) return std::string(kNoValue);
  const double metres = millimetres / 1000.0;
  if (metres >= 1) return fixed(metres, 1) + " m";
  return fixed(metres * 100, 0) + " cm";
}

}  // namespace telemetry_format
