/*
 * Reads and builds envelopes of one id byte, a four-byte length and the payload. parseAll() steps
 * through a buffer by the consumed count from parse(), and makeEnvelope() writes the layout
 * parse() reads.
 */
#include "common/message/message_info.h"

#include <cstring>

std::string MessageInfo::toString() const {
  return "<MessageInfoV2 id=" + std::to_string(id) + " payloadLength=" + std::to_string(payload.size()) +
         " size=" + std::to_string(size) + ">";
}

ParsedMessage MessageInfoParser::parse(const SharedBytes& input) {
  if (input.size() < 5) return {};
  uint32_t n = 0;
  // Lowest byte first: 08 01 00 00 gives 8 + 256 = 264.
  for (int i = 0; i < 4; ++i) n |= uint32_t(input[1 + i]) << (8 * i);
  // Compared in 64 bits: 5 + n cannot wrap.
  if (uint64_t(input.size()) - 5 < uint64_t(n)) return {};
  MessageInfo info;
  info.id = input[0];
  info.size = n;
  info.payload = input.slice(5, n);
  return {std::move(info), size_t(n) + 5};
}

std::vector<MessageInfo> MessageInfoParser::parseAll(const SharedBytes& input) {
  std::vector<MessageInfo> out;
  size_t offset = 0;
  // The subtraction cannot wrap, since parse() accepts only envelopes that fit. Five bytes are the
  // smallest envelope, one without payload.
  while (input.size() - offset > 4) {
    ParsedMessage p = parse(input.slice(offset));
    if (!p.info) break;
    out.push_back(std::move(*p.info));
    offset += p.consumed;
  }
  return out;
}

Bytes makeEnvelope(uint8_t id, ByteView payload) {
  Bytes out(payload.size() + 5);
  out[0] = id;
  for (int i = 0; i < 4; ++i) out[1 + i] = uint8_t(uint32_t(payload.size()) >> (8 * i));
  if (!payload.empty()) std::memcpy(out.data() + 5, payload.data(), payload.size());
  return out;
}
