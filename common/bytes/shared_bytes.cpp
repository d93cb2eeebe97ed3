/*
 * Spells each byte as two lower-case hex digits, high nibble first: 0x0A gives "0a".
 */
#include "common/bytes/shared_bytes.h"

std::string toHex(ByteView bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}
