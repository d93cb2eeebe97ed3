#pragma once
// Little-endian reader and writer of the aircraft wire formats. Nothing here throws:
// every read and write returns its error as a value. A reader reads a view of the
// caller's bytes; the caller keeps them alive while the reader lives.

#include <cstdint>
#include <span>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

// A state error of the buffers; its text is "Bad state: " and the message.
class BufferError : public ZeError {
 public:
  explicit BufferError(std::string message) : ZeError(ZeLogLevel::error), _message(std::move(message)) {}
  const std::string& message() const { return _message; }
  ZeErrorKind kind() const override { return ZeErrorKind::other; }
  std::string userMessage() const override { return {}; }
  std::string internalMessage() const override { return "Bad state: " + _message; }
  std::string stackTraceString() const override { return {}; }

 private:
  std::string _message;
};

ErrorPtr makeBufferError(std::string message);

class BufferReader {
 public:
  explicit BufferReader(ByteView bytes) : _bytes(bytes) {}

  size_t position() const { return _position; }
  size_t remaining() const { return _position <= _bytes.size() ? _bytes.size() - _position : 0; }
  ByteView bytes() const { return _bytes; }
  // The bytes from the read position on.
  ByteView rest() const { return _bytes.subspan(std::min(_position, _bytes.size())); }

  Result<uint8_t> readUint8();
  Result<int8_t> readInt8();
  Result<uint16_t> readUint16();
  Result<int16_t> readInt16();
  Result<uint32_t> readUint32();
  Result<int32_t> readInt32();
  // Also used for u64 fields: the same 64 bits in a signed integer.
  Result<int64_t> readInt64();
  Result<double> readFloat32();
  Result<double> readFloat64();
  Result<Bytes> readBytes();
  Result<std::string> readString();
  // Moves the position forward by n; never past the end.
  void advance(size_t n);

 private:
  Status checkRemaining(size_t n) const;
  template <typename T>
  Result<T> readLe();

  ByteView _bytes;
  size_t _position = 0;
};

class BufferWriter {
 public:
  explicit BufferWriter(std::span<uint8_t> target) : _target(target) {}

  size_t position() const { return _position; }

  Status writeUint8(uint64_t v);
  Status writeUint16(uint64_t v);
  Status writeInt16(int64_t v);
  Status writeUint32(uint64_t v);
  Status writeInt32(int64_t v);
  Status writeUint64(uint64_t v);
  Status writeInt64(int64_t v);
  Status writeFloat32(double v);
  Status writeFloat64(double v);
  Status writeString(const std::string& v);
  Status writeBytes(ByteView v);

 private:
  Status checkRemaining(size_t n) const;
  Status writeLe(uint64_t v, size_t width);

  std::span<uint8_t> _target;
  size_t _position = 0;
};

// Strict UTF-8 check; on failure the reason, else empty.
std::string utf8Problem(ByteView bytes);
