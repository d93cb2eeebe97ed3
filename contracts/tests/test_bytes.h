/*
 * Lets a test set hand-written bytes beside the serialized form of a message, with pieces joined
 * where needed.
 */
#pragma once
// Byte vectors written as hexadecimal text in tests ("03 01 00 00 00").

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes/shared_bytes.h"
#include "quelmo/src/interfaces.h"

// Digits are taken in pairs wherever the spaces fall, in either case: "1A" and "1 a" both give 1 *
// 16 + 10 = 26. The text must hold only hexadecimal digits and whitespace.
inline Bytes hexBytes(std::string_view text) {
  Bytes out;
  // The first digit of a pair while it waits for the second; -1 when none waits, since 0 is a
  // valid digit.
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(uint8_t(high * 16 + nibble));
      high = -1;
    }
  }
  return out;
}

inline Bytes encode(const Serializable& message) { return serializeToBytes(message); }

// Takes a by value, so the caller's vector stays as it was.
inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
