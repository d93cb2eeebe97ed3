/*
 * Reads and writes little-endian numbers, counted byte runs and UTF-8 strings over a caller's
 * memory, behind a position that moves forward. Each number goes through readLe or writeLe, which
 * check the space left before touching a byte and move the position only on success. Running out
 * of space comes back as an error value, not an exception.
 */
#include "quelmo/src/buffer.h"

#include <bit>
#include <cstring>

ErrorPtr makeBufferError(std::string message) { return std::make_shared<BufferError>(std::move(message)); }

Status BufferReader::checkRemaining(size_t n) const {
  size_t left = remaining();
  if (left >= n) return {};
  return makeBufferError("Need " + std::to_string(n) + " bytes but only " + std::to_string(left) + " available");
}

// Builds the value by shifts, so the host's byte order does not matter: bytes 34 12 read as u16
// give 0x34 | 0x12 << 8 = 0x1234.
template <typename T>
Result<T> BufferReader::readLe() {
  if (Status s = checkRemaining(sizeof(T)); !s) return s.error();
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(_bytes[_position + i]) << (8 * i);
  _position += sizeof(T);
  using U = std::make_unsigned_t<T>;
  // Narrowing to the unsigned type of the same width first lets the sign come from T's own top
  // bit: byte FF as int8_t becomes 255, then -1.
  return static_cast<T>(static_cast<U>(v));
}

Result<uint8_t> BufferReader::readUint8() { return readLe<uint8_t>(); }
Result<int8_t> BufferReader::readInt8() { return readLe<int8_t>(); }
Result<uint16_t> BufferReader::readUint16() { return readLe<uint16_t>(); }
Result<int16_t> BufferReader::readInt16() { return readLe<int16_t>(); }
Result<uint32_t> BufferReader::readUint32() { return readLe<uint32_t>(); }
Result<int32_t> BufferReader::readInt32() { return readLe<int32_t>(); }
Result<int64_t> BufferReader::readInt64() { return readLe<int64_t>(); }

Result<double> BufferReader::readFloat32() {
  auto bits = readLe<uint32_t>();
  if (!bits) return bits.error();
  return double(std::bit_cast<float>(*bits));
}

Result<double> BufferReader::readFloat64() {
  auto bits = readLe<uint64_t>();
  if (!bits) return bits.error();
  return std::bit_cast<double>(*bits);
}

Result<Bytes> BufferReader::readBytes() {
  auto count = readUint32();
  if (!count) return count.error();
  // Checked before the copy is allocated, so a huge count in a short input costs no memory. On
  // this error the four count bytes are already consumed.
  if (Status s = checkRemaining(*count); !s) return s.error();
  Bytes out(_bytes.begin() + _position, _bytes.begin() + _position + *count);
  _position += *count;
  return out;
}

Result<std::string> BufferReader::readString() {
  auto count = readUint32();
  if (!count) return count.error();
  if (Status s = checkRemaining(*count); !s) return s.error();
  ByteView text = _bytes.subspan(_position, *count);
  // Moves on before the text is checked, so after a UTF-8 error the reader stands behind the
  // string.
  _position += *count;
  if (std::string why = utf8Problem(text); !why.empty())
    return makeBufferError("Failed to decode UTF-8 string: " + why);
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Stops at the end instead of failing: advance(10) with 3 bytes left moves by 3.
void BufferReader::advance(size_t n) { _position += std::min(n, remaining()); }

Status BufferWriter::checkRemaining(size_t n) const {
  // The comparison keeps the unsigned subtraction from wrapping to a huge number of free bytes.
  size_t left = _position <= _target.size() ? _target.size() - _position : 0;
  if (left >= n) return {};
  return makeBufferError("Need " + std::to_string(n) + " bytes but only " + std::to_string(left) +
                         " available in output buffer");
}

// Writes the low `width` bytes, lowest first. Negative numbers arrive as two's complement, so -2
// through writeInt16 becomes FE FF.
Status BufferWriter::writeLe(uint64_t v, size_t width) {
  if (Status s = checkRemaining(width); !s) return s;
  for (size_t i = 0; i < width; ++i) _target[_position + i] = uint8_t(v >> (8 * i));
  _position += width;
  return {};
}

Status BufferWriter::writeUint8(uint64_t v) { return writeLe(v, 1); }
Status BufferWriter::writeUint16(uint64_t v) { return writeLe(v, 2); }
Status BufferWriter::writeInt16(int64_t v) { return writeLe(uint64_t(v), 2); }
Status BufferWriter::writeUint32(uint64_t v) { return writeLe(v, 4); }
Status BufferWriter::writeInt32(int64_t v) { return writeLe(uint64_t(v), 4); }
Status BufferWriter::writeUint64(uint64_t v) { return writeLe(v, 8); }
Status BufferWriter::writeInt64(int64_t v) { return writeLe(uint64_t(v), 8); }
Status BufferWriter::writeFloat32(double v) { return writeLe(std::bit_cast<uint32_t>(float(v)), 4); }
Status BufferWriter::writeFloat64(double v) { return writeLe(std::bit_cast<uint64_t>(v), 8); }

Status BufferWriter::writeString(const std::string& v) {
  return writeBytes(ByteView(reinterpret_cast<const uint8_t*>(v.data()), v.size()));
}

Status BufferWriter::writeBytes(ByteView v) {
  // The count is a u32 on the wire; a longer payload would get a wrong count.
  if (v.size() > UINT32_MAX)
    return makeBufferError("Cannot write " + std::to_string(v.size()) + " bytes with a 32-bit count");
  if (Status s = writeUint32(v.size()); !s) return s;
  // The count is already written when this fails, leaving the position four bytes further on.
  if (Status s = checkRemaining(v.size()); !s) return s;
  if (!v.empty()) std::memcpy(_target.data() + _position, v.data(), v.size());
  _position += v.size();
  return {};
}

// Returns an empty string for valid text, else the reason with the offset of the sequence's first
// byte. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC, which passes.
std::string utf8Problem(ByteView b) {
  size_t i = 0;
  while (i < b.size()) {
    uint8_t c = b[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return "Unexpected byte 0x" + toHex(b.subspan(i, 1)) + " at offset " + std::to_string(i);
    // Must come before the loop below, which reads up to b[i + len - 1].
    if (i + len > b.size()) return "Unfinished UTF-8 octet sequence at offset " + std::to_string(i);
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80)
        return "Bad UTF-8 encoding 0x" + toHex(b.subspan(i, len)) + " at offset " + std::to_string(i);
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Smallest code point for each length, indexed by it, to refuse overlong forms: C0 80 decodes
    // to 0, below 0x80. The test also refuses surrogates and values above 0x10FFFF, such as F4 90
    // 80 80.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return "Bad UTF-8 encoding 0x" + toHex(b.subspan(i, len)) + " at offset " + std::to_string(i);
    i += len;
  }
  return {};
}
