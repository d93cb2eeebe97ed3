#include "kelvane/app/settings/flight_rules_form.h"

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
  QString normalized = text.trimmed();
  normalized.replace(QLatin1Char(','), QLatin1Char('.'));
  const std::string s = normalized.toStdString();
  if (s.empty()) return std::nullopt;
  // Digits with at most one point, then optionally the exponent that formatRuleNumber
  // writes at the ends of the range ("1e-7", "1e+21"): "e" or "E", a sign or none, and
  // digits. Anything else (a leading sign, a name of infinity) is refused. So the editor
  // reads back every text it writes.
  const std::size_t e = s.find_first_of("eE");
  const std::string mantissa = s.substr(0, e);
  int points = 0;
  int digits = 0;
  for (char c : mantissa) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return std::nullopt;
  }
  if (points > 1 || digits == 0) return std::nullopt;
  if (e != std::string::npos) {
    std::size_t at = e + 1;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    if (at == s.size()) return std::nullopt;
    for (; at < s.size(); ++at)
      if (s[at] < '0' || s[at] > '9') return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}
