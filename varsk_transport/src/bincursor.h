#pragma once
// Little-endian reader of the transport's own headers, and the writer of their words. A
// read past the end gives none and leaves the position where it was; nothing throws.

#include <cstdint>
#include <optional>

#include "common/bytes/shared_bytes.h"

// Writes v little-endian into the four bytes at p.
inline void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

class BinCursor {
 public:
  explicit BinCursor(SharedBytes data) : _data(std::move(data)) {}

  std::optional<uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return _data[_pos++];
  }
  std::optional<uint16_t> u16() {
    if (remaining() < 2) return std::nullopt;
    uint16_t v = uint16_t(_data[_pos] | (_data[_pos + 1] << 8));
    _pos += 2;
    return v;
  }
  std::optional<uint32_t> u32() {
    if (remaining() < 4) return std::nullopt;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(_data[_pos + i]) << (8 * i);
    _pos += 4;
    return v;
  }

  // The bytes from the position to the end, sharing the input; the position stays.
  SharedBytes peekRemaining() const { return _data.slice(_pos); }
  size_t position() const { return _pos; }
  size_t remaining() const { return _data.size() - _pos; }

 private:
  SharedBytes _data;
  size_t _pos = 0;
};
