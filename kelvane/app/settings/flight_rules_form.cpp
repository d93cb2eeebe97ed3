#include "kelvane/app/settings/flight_rules_form.h"

#include "common/text/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string>

QString formatRuleNumber(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  char buffer[64];
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    // "1e-07" -> "1e-7", "1.5e+21" stays: the exponent without leading zeros, with its sign.
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const char sign = text[e + 1];
    std::string digits = text.substr(e + 2);
    while (digits.size() > 1 && digits.front() == '0') digits.erase(digits.begin());
    return QString::fromStdString(mantissa + 'e' + sign + digits);
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  (void)ec;
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return QString::fromStdString(text);
}

std::optional<double> parsePositiveRuleNumber(const QString& text) {
  // The exponent is the form formatRuleNumber writes at the ends of the range ("1e-7",
  // "1e+21"), so that the editor reads back every text it writes.
  const std::optional<double> value = decimal_text::readDecimal(text.toStdString(), {.exponent = true});
  if (!value || *value <= 0) return std::nullopt;
  return value;
}
