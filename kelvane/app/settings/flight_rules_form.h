#pragma once
// The flight rules editor's number texts.

#include <optional>

#include <QString>

// A real number as the editor shows it: the shortest decimal text that reads back as the
// same double, a whole number with ".0" (20 -> "20.0", 0.5 -> "0.5"); below 1e-6 or from
// 1e21 on in exponent form ("1e-7", "1.5e+21").
QString formatRuleNumber(double value);

// The text of a rule field read by the station's decimal rule (common/text/decimal_text.h:
// the point, the comma and the Arabic decimal separator are the mark), when it is a finite
// number greater than 0; none otherwise (empty, a lone separator, two separators, a
// letter, 0, a value too large to be finite). Every text formatRuleNumber writes for such a number reads back as
// that number, the exponent forms included ("1e-7", "1e+21").
std::optional<double> parsePositiveRuleNumber(const QString& text);
