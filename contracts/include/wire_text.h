#pragma once
// Text forms of wire values, shared by every generated type's toString():
//   integers in decimal; floating-point values as the shortest decimal that reads back to
//   the same 64-bit double (std::to_chars), with ".0" added to whole numbers ("1.0",
//   "-0.0", "1e+21" stays as it is) and "NaN", "Infinity", "-Infinity" for non-finite
//   values; texts as they are; lists, fixed arrays and byte arrays as "[a, b]"; nested
//   records, enumerations and flag sets by their own text form.

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

void appendDoubleText(std::string& out, double value);
std::string doubleText(double value);

template <std::integral T>
void appendValueText(std::string& out, T value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

inline void appendValueText(std::string& out, double value) { appendDoubleText(out, value); }
inline void appendValueText(std::string& out, const std::string& value) { out += value; }

// Enumerations: their toString, found next to the enumeration.
template <typename E>
  requires std::is_enum_v<E>
void appendValueText(std::string& out, E value) {
  out += toString(value);
}

// Records and flag sets.
template <typename T>
  requires requires(const T& t, std::string& s) { t.appendText(s); }
void appendValueText(std::string& out, const T& value) {
  value.appendText(out);
}

template <typename Range>
void appendSequenceText(std::string& out, const Range& values) {
  out += '[';
  bool first = true;
  for (const auto& element : values) {
    if (!first) out += ", ";
    appendValueText(out, element);
    first = false;
  }
  out += ']';
}

template <typename T>
void appendValueText(std::string& out, const std::vector<T>& values) {
  appendSequenceText(out, values);
}

template <typename T, size_t N>
void appendValueText(std::string& out, const std::array<T, N>& values) {
  appendSequenceText(out, values);
}
