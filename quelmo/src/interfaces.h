#pragma once
// The contract of every generated wire type, and the message envelope:
//   offset 0: message id (u8), offset 1: payload size n (u32 LE), offset 5: n payload bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"
#include "quelmo/src/buffer.h"

class Serializable {
 public:
  virtual ~Serializable() = default;
  // The exact encoded length in bytes.
  virtual size_t serializedSize() const = 0;
  // Writes the fields in wire order from the start of the target, which holds at least
  // serializedSize() bytes; returns the first write error.
  virtual Status serialize(std::span<uint8_t> target) const = 0;
  // "TypeName(field: value, ...)".
  virtual std::string toString() const = 0;
};

// What a type's static deserialize returns: the message or none, the bytes consumed
// (0 on failure) and the error or none.
template <typename T>
struct Decoded {
  std::optional<T> message;
  size_t consumed = 0;
  ErrorPtr error;

  bool ok() const { return !error && message.has_value(); }
  static Decoded failure(ErrorPtr e) { return Decoded{std::nullopt, 0, std::move(e)}; }
};

// Writes a serializable into a new byte array of exactly its size.
Bytes serializeToBytes(const Serializable& message);

class ProtocolMessage {
 public:
  virtual ~ProtocolMessage() = default;
  virtual Bytes serialize() const = 0;
};

// An envelope around one serializable. Holds the message by shared pointer so that
// envelopes can be kept (e.g. queued for sending) after the caller's scope ends.
class QuelmoProtocolMessage : public ProtocolMessage {
 public:
  QuelmoProtocolMessage(uint8_t id, std::shared_ptr<const Serializable> message)
      : _id(id), _message(std::move(message)) {}
  template <typename T>
  static QuelmoProtocolMessage of(uint8_t id, T message) {
    return QuelmoProtocolMessage(id, std::make_shared<const T>(std::move(message)));
  }
  // An envelope that refers to the caller's message without owning it (no allocation):
  // only for a call that serializes it before returning and keeps no envelope, as sending
  // a data message does. messagePtr() of it shares no ownership.
  static QuelmoProtocolMessage borrowing(uint8_t id, const Serializable& message) {
    return QuelmoProtocolMessage(id, std::shared_ptr<const Serializable>(std::shared_ptr<const void>(), &message));
  }

  uint8_t id() const { return _id; }
  const Serializable& message() const { return *_message; }
  std::shared_ptr<const Serializable> messagePtr() const { return _message; }

  // Exactly serializedSize() + 5 bytes; a message that writes fewer leaves zeros.
  Bytes serialize() const override;

 private:
  uint8_t _id;
  std::shared_ptr<const Serializable> _message;
};
