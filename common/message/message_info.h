#pragma once
// One parsed message envelope. The payload shares the bytes it was parsed from,
// so a MessageInfo may outlive the buffer the caller parsed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes/shared_bytes.h"

struct MessageInfo {
  uint8_t id = 0;
  uint32_t size = 0;      // payload size as read from the envelope
  SharedBytes payload;    // exactly `size` bytes

  // "<MessageInfoV2 id=1 payloadLength=8 size=8>"
  std::string toString() const;
};

struct ParsedMessage {
  std::optional<MessageInfo> info;
  size_t consumed = 0;
};

class MessageInfoParser {
 public:
  // (info, n + 5) for a whole envelope at the start of the input; (none, 0) when the
  // head or the payload is short. Bytes after the envelope are not looked at.
  static ParsedMessage parse(const SharedBytes& input);
  // Every envelope placed back to back, stopping at the first that does not parse.
  static std::vector<MessageInfo> parseAll(const SharedBytes& input);
};

// Builds an envelope (id, u32 size, payload) around bytes that are already serialized.
Bytes makeEnvelope(uint8_t id, ByteView payload);
