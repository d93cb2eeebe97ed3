#pragma once
// The parameter editor's decisions that need no page: how a value is written, which
// parameters are listed and in what order, what the editor accepts while typing, how a
// typed text is read and how a value is encoded for the aircraft.
//
// Every text uses a point as the decimal separator, a leading "-" for negative numbers
// and no digit grouping, whatever the interface language. Rounding is half away from
// zero on the exact binary value (0.015625 to five decimals is 0.01563).

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "common/bytes/shared_bytes.h"
#include "common/text/decimal_text.h"
#include "kelvane/drone_controller/parameter.h"

// ---- value texts ---------------------------------------------------------------------

// The text of a value of the given type: int32 in decimal, float32 by toSixDigits,
// float64 with one to eight decimals ("3.0", "0.12345679"). A value whose variant does
// not match the type is converted first. Not-a-number is "NaN", infinities "Infinity"
// and "-Infinity".
QString formatParam(const ParameterNumber& value, ParameterValueType type);

// x with six digits in all: "0" for zero; with d integer digits (d <= 6) rounded to
// 6 - d decimals and trimmed of decimal zeros. An integer part of seven or more digits
// is written as the rounded whole number. A value that rounds to zero is "0", never "-0".
QString toSixDigits(double x);

// Removes the zeros at the end of a text that holds a point, then a point left at its
// end ("100.000" -> "100", "0.50000" -> "0.5"); a text without a point is unchanged.
QString trimDecimalZeros(const QString& text);

// Modified: the texts of value and defaultValue (formatParam by its type) differ.
bool isModified(const Parameter& parameter);

// ---- the visible list ------------------------------------------------------------------

// The indices into `params` of the parameters shown, in display order. Visible: developer
// mode is on or the space is user, and the name in lower case contains the query in lower
// case (an empty query matches all). Order: modified first, then the space's number
// ascending, then the name by UTF-16 code units.
std::vector<size_t> visibleParameterIndices(const std::vector<Parameter>& params, const QString& searchQuery,
                                            bool developerMode);

// ---- typing into the editor ------------------------------------------------------------

// The editor after one change of its text: the pilot's own decimal marks "," and U+066B
// become "." (the comma stays as typed where it groups thousands in the station's
// language: the digits after it decide) and the blanks at the text's ends are dropped,
// every other character kept (a letter gets the live check's error, never dropped), and
// then the live check: incomplete texts pass silently; for the floats a text with a comma
// before three digits where the comma groups thousands ("1,000") gets "Write 1000 or
// 1.5"; an unreadable text gets "Invalid number"; a float32 that single precision cannot
// hold as written ("16777217", "3.14159265": the float nearest to it is neither the
// number nor told by a shortest text that reads as it) gets "Too many digits to store
// exactly; nearest: " and that float's shortest text; a readable one stays as typed: the
// pilot's text is never rewritten under the next key, nor a digit dropped.
struct EditorText {
  QString text;
  int cursor = 0;
  QString errorText;  // empty: none

  bool operator==(const EditorText&) const = default;
};
EditorText editorTextAfterChange(const QString& typedText, int typedCursor, ParameterValueType type,
                                 decimal_text::Comma comma = decimal_text::Comma::decimalMark);

// The live check alone, for a text as typed and its cursor.
EditorText liveCheck(const QString& text, int cursor, ParameterValueType type,
                     decimal_text::Comma comma = decimal_text::Comma::decimalMark);

// ---- saving ------------------------------------------------------------------------------

// The typed text (already trimmed) read as the type's number, or the error text to show:
// "Must be a whole number" for int32, "Must be a decimal number" for the floats. A whole
// number outside the signed 32-bit range is refused with the int32 range text, never
// wrapped; a float text with a comma that groups thousands and a float32 that single
// precision cannot hold as written are refused with the live check's errors.
struct ParsedNumber {
  std::optional<ParameterNumber> value;
  QString errorText;
};
ParsedNumber parseCommitText(const QString& text, ParameterValueType type,
                             decimal_text::Comma comma = decimal_text::Comma::decimalMark);

// The bytes of a value by its type: int32 4 bytes two's complement, float32 4 bytes IEEE
// single (rounded to single precision), float64 8 bytes IEEE double; all little-endian.
Bytes encodeParameterNumber(const ParameterNumber& value, ParameterValueType type);

// Whether a failure of the parameter read is a request time-out: a TimeoutError, or a
// UserError whose cause is one.
bool isRequestTimeout(const ErrorPtr& error);

// ---- layout decisions -------------------------------------------------------------------

// The list's bottom padding: while a row is edited and the on-screen keyboard is on, the
// larger of screenWidth / 3.5 + 24 and listHeight - 64; otherwise 0.
double editingBottomPadding(bool editing, bool onscreenKeyboard, double screenWidth, double listHeight);
