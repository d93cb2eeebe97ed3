/*
 * Turns packets into bytes and back, multi-byte fields low byte first. Packing copies the payload
 * behind the header; unpacking reads the header fields out and makes the payload a slice of the
 * received storage. The datagram functions do the same with a frame header in front. Sizes are
 * checked before bytes are read or written, and a wrong size comes back as an error value.
 */
#include "varsk_transport/src/zepacket.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "varsk_transport/src/bincursor.h"
#include "varsk_transport/src/frame.h"

namespace {
std::string hex8(uint32_t v) {
  // Room for "0x", eight digits and the closing zero: 2 + 8 + 1 = 11.
  char buf[11];
  std::snprintf(buf, sizeof buf, "0x%08x", unsigned(v));
  return buf;
}
}  // namespace

Status ZEPacket::packHeader(std::span<uint8_t> target) const {
  if (target.size() < kHeaderSize) return makeInternalError("can't pack zepacket, input buffer is too short");
  uint8_t* p = target.data();
  putLe32(p, src);
  putLe32(p + 4, dst);
  p[8] = proto;
  p[9] = uint8_t(reserved);
  // A reserved value of 0x1234 goes out as 0x34, then 0x12, and readHeader() joins them in that
  // order.
  p[10] = uint8_t(reserved >> 8);
  p[11] = encrypted ? 1 : 0;
  return {};
}

Status ZEPacket::pack(std::span<uint8_t> target) const {
  // The full size is checked before the first write: packHeader() alone would accept 12 bytes, and
  // the payload copy would then run past the target.
  if (target.size() < packedSize()) return makeInternalError("can't pack zepacket, input buffer is too short");
  if (Status s = packHeader(target); !s) return s;
  if (!payload.empty()) std::memcpy(target.data() + kHeaderSize, payload.data(), payload.size());
  return {};
}

Result<ZEPacket> ZEPacket::unpack(const SharedBytes& bytes) { return unpackAt(bytes, 0); }

namespace {
// The header of the packet that starts offset bytes into the bytes, read in place into
// the packet; its payload is left to the caller.
Status readHeader(const SharedBytes& bytes, size_t offset, ZEPacket& p) {
  // The subtraction is unsigned, so the first test must come before it: 2 bytes at offset 3 would
  // wrap to a huge size and pass. At offset 3 the shortest accepted input is 15 bytes, with an
  // empty payload.
  if (bytes.size() < offset || bytes.size() - offset < ZEPacket::kHeaderSize) return makeInternalError("wrong packet size");
  const uint8_t* h = bytes.data() + offset;
  p.src = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
  p.dst = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
  p.proto = h[8];
  p.reserved = uint16_t(h[9] | h[10] << 8);
  // Any non-zero byte reads as encrypted, while packHeader() writes only 0 or 1.
  p.encrypted = h[11] != 0;
  return {};
}
}  // namespace

Result<ZEPacket> ZEPacket::unpackAt(const SharedBytes& bytes, size_t offset) {
  // The only copy of the shared storage is the payload's.
  ZEPacket p;
  if (Status s = readHeader(bytes, offset, p); !s) return s.error();
  p.payload = bytes.slice(offset + kHeaderSize);
  return p;
}

// Prints the whole payload, so the text grows with the packet; the reserved field is left out.
std::string ZEPacket::toString() const {
  return "<ZEPacket src=" + hex8(src) + " dst=" + hex8(dst) + " proto=" + std::to_string(proto) +
         " len=" + std::to_string(payload.size()) + " payload=" + bytesToDecimalList(payload) +
         " encrypted=" + (encrypted ? "true" : "false") + ">";
}

Result<Bytes> packDatagram(const ZEPacket& packet) {
  try {
    // A 2-byte payload makes a datagram of 17 bytes. A failed allocation throws, and the catch
    // below turns it into an error value.
    Bytes out(packet.payload.size() + ZEPacket::kDatagramOverhead);
    std::span<uint8_t> all(out);
    if (Status s = FrameHeader{}.pack(all); !s) return s.error();
    if (Status s = packet.pack(all.subspan(FrameHeader::kSize)); !s) return s.error();
    return out;
  } catch (const std::exception& e) {
    return makeInternalError(e.what());
  }
}

Result<ZEPacket> unpackDatagram(const SharedBytes& datagram) {
  // The frame header's bytes are read by nobody: only its size is checked.
  if (datagram.size() < FrameHeader::kSize) return makeInternalError("wrong frame size");
  return ZEPacket::unpackAt(datagram, FrameHeader::kSize);
}

Result<ZEPacket> unpackDatagram(SharedBytes&& datagram) {
  ZEPacket p;
  if (Status s = unpackDatagramInto(std::move(datagram), p); !s) return s.error();
  return p;
}

Status unpackDatagramInto(SharedBytes&& datagram, ZEPacket& packet) {
  SharedBytes taken = std::move(datagram).slice(0);  // a slice taken by move leaves the input empty
  if (taken.size() < FrameHeader::kSize) return makeInternalError("wrong frame size");
  if (Status s = readHeader(taken, FrameHeader::kSize, packet); !s) return s;  // writes only once checked
  packet.payload = std::move(taken).slice(FrameHeader::kSize + ZEPacket::kHeaderSize);
  return {};
}
