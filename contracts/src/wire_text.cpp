/*
 * Turns a double into text: non-finite values leave early with a fixed word, the others go through
 * std::to_chars and get ".0" when the result has neither a point nor an exponent.
 */
#include "contracts/include/wire_text.h"

#include <cmath>
#include <string_view>

void appendDoubleText(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // The longest result, such as -1.7976931348623157e+308, takes 24 characters, so the conversion
  // cannot run out of room.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, size_t(result.ptr - buffer));
  out += text;
  // A whole number without exponent still reads as a floating-point value.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::string doubleText(double value) {
  std::string out;
  appendDoubleText(out, value);
  return out;
}
