#pragma once
// The transport packet: a 12-byte header (source and destination node addresses,
// protocol, a reserved field carried through unchanged, the encrypted flag) and the
// payload. A datagram is the frame header followed by a packed packet.

#include <cstdint>
#include <span>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

struct ZEPacket {
  static constexpr size_t kHeaderSize = 12;
  static constexpr uint8_t kProto = 5;
  // Frame header plus packet header in front of the payload of a datagram.
  static constexpr size_t kDatagramOverhead = 15;

  uint32_t src = 0;
  uint32_t dst = 0;
  uint8_t proto = kProto;
  uint16_t reserved = 0;
  bool encrypted = false;
  SharedBytes payload;  // on receive: shared with the datagram

  size_t packedSize() const { return kHeaderSize + payload.size(); }
  // Writes header and payload from the start of the target.
  Status pack(std::span<uint8_t> target) const;
  // Writes only the 12 header bytes (the payload goes in behind them by other means).
  Status packHeader(std::span<uint8_t> target) const;
  static Result<ZEPacket> unpack(const SharedBytes& bytes);
  // The packet that starts offset bytes into the input.
  static Result<ZEPacket> unpackAt(const SharedBytes& bytes, size_t offset);

  // "<ZEPacket src=0x00000001 dst=0x... proto=5 len=2 payload=[1, 2] encrypted=true>"
  std::string toString() const;
};

// A whole datagram: frame header 201, 0, 255, then the packed packet.
Result<Bytes> packDatagram(const ZEPacket& packet);
// Frame header, then packet; the first error is returned. The payload shares the input.
Result<ZEPacket> unpackDatagram(const SharedBytes& datagram);
// The same, the payload taking the input's share of the storage over (the input is left
// empty, also on an error).
Result<ZEPacket> unpackDatagram(SharedBytes&& datagram);
// The same into the caller's packet (unchanged on an error), for a receiver that keeps
// the packet beside other things.
Status unpackDatagramInto(SharedBytes&& datagram, ZEPacket& packet);
