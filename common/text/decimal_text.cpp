/*
 * Turns typed number text into values and values into text, without regard to the locale. The
 * readers first rewrite Arabic-Indic digits as Latin ones, so that the later steps deal with ASCII
 * digits only, then trim, check each character and leave the conversion to from_chars. Text that
 * is not wholly a number gives nullopt, never a partial value.
 */
#include "common/text/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace decimal_text {
namespace {

constexpr std::string_view kArabicDecimalSeparator = "\xD9\xAB";  // U+066B in UTF-8

// The length of the decimal mark at the text's position i, 0 when none starts there.
size_t markAt(std::string_view s, size_t i) {
  // The comma counts as a decimal mark here; a caller that takes it for a thousands separator must
  // test for it first. The position must lie inside the text.
  if (s[i] == '.' || s[i] == ',') return 1;
  if (s.substr(i, kArabicDecimalSeparator.size()) == kArabicDecimalSeparator) return kArabicDecimalSeparator.size();
  return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The Latin digit of the Arabic-Indic digit at the text's position i (U+0660 to U+0669,
// "\xD9\xA0" to "\xD9\xA9" in UTF-8), 0 when none starts there.
char latinOfArabicDigitAt(std::string_view s, size_t i) {
  if (i + 1 >= s.size() || s[i] != '\xD9') return 0;
  // Plain char may be signed, which would make 0xA0 negative and the range test below fail.
  const auto second = static_cast<unsigned char>(s[i + 1]);
  return second >= 0xA0 && second <= 0xA9 ? char('0' + (second - 0xA0)) : 0;
}

// The text with its Arabic-Indic digits written as Latin ones, everything else kept.
std::string withLatinDigits(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Latin '0' is the character 0x30, not 0, so an Arabic zero still counts as found.
    if (const char digit = latinOfArabicDigitAt(s, i)) {
      out += digit;
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The result is a view into the argument, so callers keep the converted string in a variable of
// its own.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// With both rules on, " -1,5E+2 " becomes "-1.5e+2" and gives -150. A lone comma is a decimal
// mark, so "1,234" gives 1.234, while "1,234.5" has two marks and is refused.
std::optional<double> readDecimal(std::string_view utf8, ReadRules rules) {
  const std::string latin = withLatinDigits(utf8);
  const std::string_view s = trimmed(latin);
  // The same number in the form from_chars reads: digits, one point, the exponent.
  std::string plain;
  size_t i = 0;
  if (rules.sign && i < s.size() && s[i] == '-') plain += s[i++];
  int digits = 0;
  bool mark = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      plain += s[i];
      ++digits;
      continue;
    }
    if (const size_t length = markAt(s, i)) {
      if (mark) return std::nullopt;
      mark = true;
      plain += '.';
      // The loop adds the last step itself; only the two-byte Arabic mark needs one more here.
      i += length - 1;
      continue;
    }
    break;
  }
  // Refuses empty text, a lone minus and a lone mark, yet lets ".5" and "5." through.
  if (digits == 0) return std::nullopt;
  if (i < s.size()) {
    if (!rules.exponent || (s[i] != 'e' && s[i] != 'E')) return std::nullopt;
    plain += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
    if (i == s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      plain += s[i];
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A value out of range, such as 1e999, is refused rather than turned into infinity.
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// True when some comma has exactly three digits after it: "1,234" does, "1,5" and "1,2345" do not.
// What stands before the comma is not looked at.
bool groupsThousands(std::string_view utf8) {
  const std::string latin = withLatinDigits(utf8);
  for (size_t i = 0; i < latin.size(); ++i) {
    if (latin[i] != ',') continue;
    size_t digits = 0;
    while (i + 1 + digits < latin.size() && isDigit(latin[i + 1 + digits])) ++digits;
    if (digits == 3) return true;
  }
  return false;
}

std::optional<int64_t> readWhole(std::string_view utf8, bool sign) {
  const std::string latin = withLatinDigits(utf8);
  const std::string_view s = trimmed(latin);
  const size_t first = sign && !s.empty() && s.front() == '-' ? 1 : 0;
  // Nothing is left to read in empty text or a lone minus, and all_of below would be true for no
  // characters.
  if (first == s.size()) return std::nullopt;
  // from_chars accepts a minus by itself, so this check is what refuses one when sign is false.
  if (!std::all_of(s.begin() + first, s.end(), isDigit)) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A number beyond int64_t, such as 9223372036854775808, ends here with an error.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string inStationForm(std::string_view utf8, Comma comma) {
  const std::string latin = withLatinDigits(utf8);
  std::string out;
  out.reserve(latin.size());
  for (size_t i = 0; i < latin.size(); ++i) {
    // Tested before markAt, which would turn the comma into a point: "1,234.5" stays as it is
    // under groupsThousands, and otherwise "1,5" becomes "1.5".
    if (latin[i] == ',' && comma == Comma::groupsThousands) {
      out += ',';
    } else if (const size_t length = markAt(latin, i)) {
      out += '.';
      i += length - 1;
    } else {
      out += latin[i];
    }
  }
  return out;
}

std::string fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  decimals = std::clamp(decimals, 0, kMostDecimals);
  // The largest double has 309 whole digits.
  std::string out(size_t(decimals) + 320, '\0');
  // A sign, 309 digits, the point and the decimals fit the buffer with 9 characters to spare.
  const auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "NaN";
  out.resize(size_t(end - out.data()));
  return out;
}

}  // namespace decimal_text
