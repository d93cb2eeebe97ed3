/*
 * Writes a JSON tree as text, depth first, with each nested array or object taking one more level
 * of recursion. All levels append to the one string made in dump(), which hands it out only when
 * the whole walk succeeded; a failure deep inside passes up at once and the partial text is
 * dropped.
 */
#include "common/json/ordered_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void appendString(std::string& out, const std::string& s) {
  out.push_back('"');
  // Read as unsigned, UTF-8 bytes from 0x80 up stay clear of the 0x20 test; as signed chars they
  // would be negative and get escaped as control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(char(c));
        }
    }
  }
  out.push_back('"');
}

Status append(std::string& out, const OrderedJson& json) {
  const auto& v = json.value();
  if (std::holds_alternative<std::monostate>(v)) {
    out += "null";
  } else if (const bool* b = std::get_if<bool>(&v)) {
    out += *b ? "true" : "false";
  } else if (const int64_t* i = std::get_if<int64_t>(&v)) {
    out += std::to_string(*i);
  } else if (const double* d = std::get_if<double>(&v)) {
    if (!std::isfinite(*d)) return makeInternalError("JSON cannot hold the number " + std::to_string(*d));
    out += formatJsonDouble(*d);
  } else if (const std::string* s = std::get_if<std::string>(&v)) {
    appendString(out, *s);
  } else if (const auto* a = std::get_if<OrderedJson::Array>(&v)) {
    out.push_back('[');
    for (size_t k = 0; k < a->size(); ++k) {
      if (k) out.push_back(',');
      if (Status s = append(out, (*a)[k]); !s) return s;
    }
    out.push_back(']');
  } else if (const auto* o = std::get_if<OrderedJson::Object>(&v)) {
    out.push_back('{');
    for (size_t k = 0; k < o->size(); ++k) {
      if (k) out.push_back(',');
      appendString(out, (*o)[k].first);
      out.push_back(':');
      if (Status s = append(out, (*o)[k].second); !s) return s;
    }
    out.push_back('}');
  }
  return {};
}

}  // namespace

Result<std::string> OrderedJson::dump() const {
  std::string out;
  if (Status s = append(out, *this); !s) return s.error();
  return out;
}

std::string formatJsonDouble(double v) {
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same double, at
  // most 24 characters, so the buffer suffices. It writes no terminating null, hence the string
  // built from the range.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  (void)ec;
  const std::string sci(buf, end);  // "-d.ddde+XX"
  const size_t ePos = sci.find('e');
  std::string mantissa = sci.substr(0, ePos);
  const int exponent = std::atoi(sci.c_str() + ePos + 1);
  std::string sign;
  if (mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const int k = int(digits.size());
  if (exponent >= 21 || exponent < -6) {
    std::string m = digits.substr(0, 1);
    if (k > 1) m += "." + digits.substr(1);
    return sign + m + "e" + (exponent >= 0 ? "+" : "-") + std::to_string(std::abs(exponent));
  }
  // Three cases follow: 0.05 has digits "5" and n = -1, giving "0." + "0" + "5"; 1500 has "15" and
  // n = 4, giving "15" + "00" + ".0"; 12.5 has "125" and n = 2, giving "12" + "." + "5".
  const int n = exponent + 1;  // digits before the point
  if (n <= 0) return sign + "0." + std::string(size_t(-n), '0') + digits;
  if (k <= n) return sign + digits + std::string(size_t(n - k), '0') + ".0";
  return sign + digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
}
