#include "kelvane/app/maintenance/parameter_values.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/text/decimal_text.h"
#include "kelvane/app/maintenance/maintenance_texts.h"

namespace {

double asReal(const ParameterNumber& n) {
  if (const auto* i = std::get_if<int64_t>(&n)) return double(*i);
  return std::get<double>(n);
}

int64_t asWhole(const ParameterNumber& n) {
  if (const auto* i = std::get_if<int64_t>(&n)) return *i;
  double d = std::get<double>(n);
  if (!std::isfinite(d)) return 0;
  d = std::round(d);
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(d);
}

QString nonFiniteText(double x) {
  if (std::isnan(x)) return QStringLiteral("NaN");
  return x < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// |x| with `decimals` decimals, rounded half away from zero on the exact binary value;
// "-" in front when x is negative and the result is not zero.
std::string fixedHalfUp(double x, int decimals) {
  // A double's exact decimal expansion has at most 1074 fractional digits.
  // Written by the station's rule: printf's "%f" would write the C locale's mark.
  const std::string exact = decimal_text::fixed(std::fabs(x), decimal_text::kMostDecimals);
  const size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, size_t(decimals));
  const bool roundUp = exact[point + 1 + size_t(decimals)] >= '5';
  if (roundUp) {
    int i = int(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[size_t(i)] == '9') {
        digits[size_t(i)] = '0';
      } else {
        ++digits[size_t(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  const size_t whole = digits.size() - size_t(decimals);
  std::string out = digits.substr(0, whole);
  if (decimals > 0) out += "." + digits.substr(whole);
  const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  if (x < 0 && !zero) out.insert(out.begin(), '-');
  return out;
}

// The number of decimal digits of floor(ax); 0 counts as one digit.
int integerDigitsCount(double ax) { return std::max(int(decimal_text::fixed(std::floor(ax), 0).size()), 1); }


// Digits, a point and digits, or a point and digits; an optional "-" in front.
const QRegularExpression& digitsThenPointPattern() {
  static const QRegularExpression re(QStringLiteral("^-?[0-9]+\\.$"));
  return re;
}

bool isFloatType(ParameterValueType type) { return type != ParameterValueType::int32; }

bool isIncomplete(const QString& t, ParameterValueType type) {
  if (t.isEmpty() || t == QLatin1String("-")) return true;
  if (!isFloatType(type)) return false;
  return t == QLatin1String(".") || t == QLatin1String("-.") || digitsThenPointPattern().match(t).hasMatch();
}

// A whole number of any size as typed, or none when it is not one or does not fit 64 bits.
std::optional<int64_t> readWhole(const QString& t) { return decimal_text::readWhole(t.toStdString(), true); }

// Read by the station's decimal rule, with a sign and without an exponent.
std::optional<double> readDecimal(const QString& t) {
  return decimal_text::readDecimal(t.toStdString(), {.sign = true});
}

// The single-precision number nearest to d when it is not d as written: none when the
// float holds d exactly, or when its shortest text (the digits that tell it from every
// other float) reads as d ("0.1", "1e-7", "3.1415927"). Beyond the float's range the
// nearest is its largest number of that sign.
std::optional<float> float32Changing(double d) {
  constexpr float kLargest = std::numeric_limits<float>::max();
  if (std::fabs(d) > double(kLargest)) return d < 0 ? -kLargest : kLargest;
  const float f = float(d);
  if (double(f) == d) return std::nullopt;
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
  double shortest = 0;
  const bool readsAsTyped = ec == std::errc() && std::from_chars(buffer, end, shortest).ec == std::errc() && shortest == d;
  if (readsAsTyped) return std::nullopt;
  return f;
}

// A float's shortest text in fixed notation ("16777216", "3.1415927", "0.0000001").
QString float32Text(float f) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::fixed);
  return ec == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString::number(double(f));
}

QString groupedError() {
  return maintenanceText(kParameterPageContext, QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Write 1000 or 1.5"));
}

QString float32Error(float nearest) {
  return maintenanceText(kParameterPageContext, QT_TRANSLATE_NOOP("ParameterSettingsDialog",
                                                                  "Too many digits to store exactly; nearest: %1"))
      .arg(float32Text(nearest));
}

bool refusedAsGrouped(const QString& t, decimal_text::Comma comma) {
  return comma == decimal_text::Comma::groupsThousands && decimal_text::groupsThousands(t.toStdString());
}

bool fitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The typed text without the blanks at its ends (a pasted text's); every other character
// is kept, so that a letter is refused with the field's error rather than dropped (a
// dropped letter would join the digits around it: "1a5" read as 15).
QString trimBlanks(const QString& typed, int cursor, int* trimmedCursor) {
  qsizetype start = 0;
  qsizetype end = typed.size();
  while (start < end && typed.at(start).isSpace()) ++start;
  while (end > start && typed.at(end - 1).isSpace()) --end;
  *trimmedCursor = int(std::clamp<qsizetype>(cursor, start, end) - start);
  return typed.mid(start, end - start);
}

}  // namespace

QString trimDecimalZeros(const QString& text) {
  if (!text.contains(QLatin1Char('.'))) return text;
  QString t = text;
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t;
}

QString toSixDigits(double x) {
  if (!std::isfinite(x)) return nonFiniteText(x);
  if (x == 0) return QStringLiteral("0");
  const int d = integerDigitsCount(std::fabs(x));
  if (d >= 6) return QString::fromStdString(fixedHalfUp(x, 0));
  return trimDecimalZeros(QString::fromStdString(fixedHalfUp(x, 6 - d)));
}

QString formatParam(const ParameterNumber& value, ParameterValueType type) {
  switch (type) {
    case ParameterValueType::int32:
      return QString::number(asWhole(value));
    case ParameterValueType::float32:
      return toSixDigits(asReal(value));
    case ParameterValueType::float64: {
      const double x = asReal(value);
      if (!std::isfinite(x)) return nonFiniteText(x);
      QString t = QString::fromStdString(fixedHalfUp(x, 8));
      while (t.endsWith(QLatin1Char('0')) && !t.endsWith(QLatin1String(".0"))) t.chop(1);
      return t;
    }
  }
  return QString::number(asReal(value));
}

bool isModified(const Parameter& p) {
  return formatParam(p.value, p.valueType) != formatParam(p.defaultValue, p.valueType);
}

std::vector<size_t> visibleParameterIndices(const std::vector<Parameter>& params, const QString& searchQuery,
                                            bool developerMode) {
  const QString query = searchQuery.toLower();
  struct Entry {
    size_t index;
    bool modified;
    int space;
    QString name;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < params.size(); ++i) {
    const Parameter& p = params[i];
    if (!developerMode && p.parameterSpace != ParameterSpace::user) continue;
    QString name = QString::fromStdString(p.name);
    if (!query.isEmpty() && !name.toLower().contains(query)) continue;
    entries.push_back(Entry{i, isModified(p), int(p.parameterSpace), std::move(name)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.modified != b.modified) return a.modified;
    if (a.space != b.space) return a.space < b.space;
    return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;  // UTF-16 code units
  });
  std::vector<size_t> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.index);
  return out;
}

EditorText liveCheck(const QString& t, int cursor, ParameterValueType type, decimal_text::Comma comma) {
  EditorText out{t, std::clamp(cursor, 0, int(t.size())), {}};
  if (isIncomplete(t, type)) return out;
  if (isFloatType(type) && refusedAsGrouped(t, comma)) {
    out.errorText = groupedError();
    return out;
  }
  std::optional<ParameterNumber> parsed;
  if (isFloatType(type)) {
    if (auto d = readDecimal(t)) parsed = *d;
  } else if (auto w = readWhole(t); w && fitsInt32(*w)) {
    parsed = *w;
  }
  if (!parsed) {
    out.errorText =
        maintenanceText(kParameterPageContext, QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Invalid number"));
    return out;
  }
  if (type == ParameterValueType::float32) {
    if (const std::optional<float> nearest = float32Changing(asReal(*parsed))) {
      out.errorText = float32Error(*nearest);
      return out;
    }
  }
  // A readable text stays as typed: a text rewritten while the pilot types would move the
  // characters under the next key ("1" shown as "1.0" takes the "." typed after the 1 as
  // "1..0"). The value is read from it on commit and shown in its written form after.
  return out;
}

EditorText editorTextAfterChange(const QString& typedText, int typedCursor, ParameterValueType type,
                                 decimal_text::Comma comma) {
  int cursor = 0;
  // The pilot's own decimal mark and digits are shown as the station writes them, never
  // dropped (a dropped mark would join the digits around it: "1,5" read as 15). Each is
  // one character, as is its replacement: the cursor keeps its place. A comma that may
  // group thousands stays as typed.
  const QString pointed = QString::fromStdString(decimal_text::inStationForm(typedText.toStdString(), comma));
  const QString text = trimBlanks(pointed, typedCursor, &cursor);
  return liveCheck(text, cursor, type, comma);
}

ParsedNumber parseCommitText(const QString& text, ParameterValueType type, decimal_text::Comma comma) {
  if (type == ParameterValueType::int32) {
    auto w = readWhole(text);
    if (!w)
      return {std::nullopt, maintenanceText(kParameterPageContext,
                                            QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Must be a whole number"))};
    if (!fitsInt32(*w)) {
      return {std::nullopt,
              maintenanceText(kParameterPageContext,
                              QT_TRANSLATE_NOOP("ParameterSettingsDialog",
                                                "Must be a whole number from -2147483648 to 2147483647"))};
    }
    return {ParameterNumber(*w), {}};
  }
  if (refusedAsGrouped(text, comma)) return {std::nullopt, groupedError()};
  auto d = readDecimal(text);
  if (!d)
    return {std::nullopt, maintenanceText(kParameterPageContext,
                                          QT_TRANSLATE_NOOP("ParameterSettingsDialog", "Must be a decimal number"))};
  if (type == ParameterValueType::float32) {
    if (const std::optional<float> nearest = float32Changing(*d)) return {std::nullopt, float32Error(*nearest)};
  }
  return {ParameterNumber(*d), {}};
}

Bytes encodeParameterNumber(const ParameterNumber& value, ParameterValueType type) {
  Bytes out;
  auto append = [&out](auto v) {
    // The wire is little-endian; so is every host the station runs on.
    static_assert(std::endian::native == std::endian::little);
    uint8_t b[sizeof(v)];
    std::memcpy(b, &v, sizeof(v));
    out.insert(out.end(), b, b + sizeof(v));
  };
  switch (type) {
    case ParameterValueType::int32:
      append(int32_t(asWhole(value)));
      break;
    case ParameterValueType::float32:
      append(float(asReal(value)));
      break;
    case ParameterValueType::float64:
      append(asReal(value));
      break;
  }
  return out;
}

bool isRequestTimeout(const ErrorPtr& error) { return isCausedByTimeout(error); }

double editingBottomPadding(bool editing, bool onscreenKeyboard, double screenWidth, double listHeight) {
  if (!editing || !onscreenKeyboard) return 0;
  return std::max(screenWidth / 3.5 + 24, listHeight - 64);
}
