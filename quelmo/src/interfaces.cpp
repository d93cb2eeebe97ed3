/*
 * Encodes a message into an array sized beforehand from serializedSize(), either bare or behind
 * the five-byte envelope header.
 */
#include "quelmo/src/interfaces.h"

Bytes serializeToBytes(const Serializable& message) {
  Bytes out(message.serializedSize(), 0);
  (void)message.serialize(out);  // sized from serializedSize: the payload always fits
  return out;
}

Bytes QuelmoProtocolMessage::serialize() const {
  const size_t n = _message->serializedSize();
  Bytes out(n + 5, 0);
  out[0] = _id;
  // Low byte first: n = 300 gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[1 + i] = uint8_t(uint32_t(n) >> (8 * i));
  (void)_message->serialize(std::span<uint8_t>(out).subspan(5));
  return out;
}
