#pragma once
// The station's one rule for the numbers the pilot types and the numbers it writes for
// the pilot, free of Qt and of the process's locale.
//
// Written: Latin digits with a point as the decimal mark, in every language, whatever
// LC_NUMERIC says (the toolkit sets the C library's locale from the environment at start,
// so printf's "%f" writes "32,8" under a comma locale: never use it for such a text).
//
// Read: the text trimmed of spaces; the decimal mark is the point or the pilot's own
// decimal separator, the comma (Spanish) or the Arabic decimal separator U+066B, taken
// alike in every language (the station writes points and its keypad types them, a
// pilot's hardware keyboard types the pilot's own). At most one mark; a separator is
// never read as a group of thousands nor dropped: "1,5,0" and "1.500,5" are not numbers,
// nor is a text with the Arabic group separator U+066C. Digits are Latin digits or the
// Arabic-Indic digits U+0660 to U+0669, the digits of the toolkit's Arabic locale (an
// Arabic keyboard types them on its third level): "\u0662\u066B\u0665" is 2.5, as that
// locale writes it. Anything else (letters, other digits, spaces inside, a second sign)
// makes the text no number. Whether a number is in range is the field's own rule.
//
// One comma is the pilot's language's own: where a comma groups thousands (English,
// "1,000" for a thousand) a text with a comma before exactly three digits is read by no
// field as the comma's decimal, which would be a thousand times smaller than meant; the
// field refuses it with its error (groupsThousands). Every other comma is the mark in
// every language ("1,5" is 1.5), so a pilot's hardware keyboard's own mark still reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace decimal_text {

// What a comma typed in a number is in the pilot's language.
enum class Comma {
  decimalMark,  // the language's decimal mark (Spanish, Arabic): "1,000" is 1.0
  groupsThousands,  // the language's group mark (English): "1,000" is a thousand, no field's number
};

struct ReadRules {
  bool sign = false;      // a leading "-" is taken
  bool exponent = false;  // "e" or "E", an optional sign and digits may end the text
};

// The value of a decimal text ("1,5", "1.5", "٫5", "5.", "٢٫٥" read as 1.5, 1.5, 0.5, 5, 2.5), or
// none when it is not one (empty, a lone mark, two marks, a character of another kind,
// a value too large to be finite).
std::optional<double> readDecimal(std::string_view utf8, ReadRules rules = {});

// Whether a comma of the text is followed by exactly three digits (Latin or Arabic-Indic)
// and then the text's end or a character that is not a digit: "1,000", "-2,500",
// "1,000.5", "1,000,000"; not "1,5", "1,0000" nor "1.000". Where the comma groups
// thousands such a text is no number a field reads.
bool groupsThousands(std::string_view utf8);

// The value of a whole number's text: digits only (Latin or Arabic-Indic), with a leading "-" when `sign`; none
// for any decimal mark ("1,5" and "1.0" are not whole numbers) or beyond 64 bits.
std::optional<int64_t> readWhole(std::string_view utf8, bool sign = false);

// The text with each of the pilot's decimal marks replaced by a point and each
// Arabic-Indic digit by its Latin digit, everything else kept: for a field that shows the
// station's form while the pilot types. Where the comma groups thousands it is kept as
// typed (the digits after it, not typed yet, decide what it is). Each replaced character
// is one UTF-16 unit, as its replacement, so a cursor keeps its place.
std::string inStationForm(std::string_view utf8, Comma comma = Comma::decimalMark);

// Enough decimals for the exact expansion of every double.
inline constexpr int kMostDecimals = 1080;

// `value` with exactly `decimals` decimals (0 to kMostDecimals), correctly rounded from its binary
// value (as printf's "%.*f" in the C locale), a point as the mark: fixed(32.84, 1) ==
// "32.8". A value that is not finite writes "NaN", "Infinity" or "-Infinity".
std::string fixed(double value, int decimals);

}  // namespace decimal_text
