#pragma once
// The 3-byte frame header in front of every datagram of the aircraft link. Received frame
// bytes are read but never validated.

#include <cstdint>
#include <span>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

struct FrameHeader {
  static constexpr size_t kSize = 3;
  // What the station writes.
  static constexpr uint8_t kProto = 201;
  static constexpr uint8_t kSrc = 0;
  static constexpr uint8_t kDst = 255;

  uint8_t proto = kProto;
  uint8_t src = kSrc;
  uint8_t dst = kDst;

  // Writes the three bytes at the start of the target.
  Status pack(std::span<uint8_t> target) const;
  static Result<struct Frame> unpack(const SharedBytes& bytes);
};

struct Frame {
  FrameHeader header;
  SharedBytes payload;  // the bytes behind the header, shared with the datagram

  // "<Frame src=0 dst=255 proto=201 len=2 payload=[1, 2]>"
  std::string toString() const;
};

// Decimal byte values in square brackets, separated by ", ".
std::string bytesToDecimalList(ByteView bytes);
