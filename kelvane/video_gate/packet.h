#pragma once
// The clear head of a video datagram: node address (u32 LE) and stream id (u8), which
// are also the associated data of the AES-GCM seal. A 12-byte nonce follows, then the
// ciphertext and its 16-byte tag.

#include <cstdint>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

struct PacketHeader {
  static constexpr size_t size = 5;
  static constexpr size_t nonceOffset = 5;
  static constexpr size_t nonceSize = 12;
  static constexpr size_t sealedOffset = 17;

  uint32_t nodeAddress = 0;
  uint8_t streamId = 0;

  // "Video datagram too short for its header" below 5 bytes.
  static Result<PacketHeader> deserialize(ByteView datagram);
  // The gate's key of a stream: node address shifted left by 8, plus the stream id.
  uint64_t streamKey() const { return (uint64_t(nodeAddress) << 8) + streamId; }
};
