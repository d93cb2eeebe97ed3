#pragma once
// A small JSON value whose objects keep their keys in insertion order, and its compact
// writer. Texts with a fixed key order (a geo-fence's stored polygon source, the node
// configuration sent when pairing) are written with it; doubles are written the way the
// station has always written them (shortest round-trip text, "1.0" for a whole value),
// which general-purpose writers do not do. Strings are escaped (quote, backslash and
// control characters); other bytes (UTF-8) pass as they are.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/errors/result.h"

class OrderedJson {
 public:
  using Array = std::vector<OrderedJson>;
  using Object = std::vector<std::pair<std::string, OrderedJson>>;

  OrderedJson() = default;  // null
  OrderedJson(bool v) : _value(v) {}                      // NOLINT
  OrderedJson(int v) : _value(int64_t(v)) {}              // NOLINT
  OrderedJson(int64_t v) : _value(v) {}                   // NOLINT
  OrderedJson(double v) : _value(v) {}                    // NOLINT
  OrderedJson(const char* v) : _value(std::string(v)) {}  // NOLINT
  OrderedJson(std::string v) : _value(std::move(v)) {}    // NOLINT
  OrderedJson(Array v) : _value(std::move(v)) {}          // NOLINT
  OrderedJson(Object v) : _value(std::move(v)) {}         // NOLINT

  const auto& value() const { return _value; }

  // Compact text, no white space between tokens. Fails for a non-finite double,
  // which JSON cannot carry.
  Result<std::string> dump() const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Array, Object> _value;
};

// The shortest decimal text that reads back to the same double; a whole value in fixed
// notation gets ".0"; exponents from 21 up and below -6 use the form "1e+21", "1.5e-7".
// Only for finite values.
std::string formatJsonDouble(double v);
