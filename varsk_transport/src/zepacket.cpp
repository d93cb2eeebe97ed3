#include "varsk_transport/src/zepacket.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "varsk_transport/src/bincursor.h"
#include "varsk_transport/src/frame.h"

namespace {
std::string hex8(uint32_t v) {
  char buf[11];
  std::snprintf(buf, sizeof buf, "0x%08x", unsigned(v));
  return buf;
}
}  // namespace

Status ZEPacket::pack(std::span<uint8_t> target) const {
  if (target.size() < packedSize()) return makeInternalError("can't pack zepacket, input buffer is too short");
  uint8_t* p = target.data();
  putLe32(p, src);
  putLe32(p + 4, dst);
  p[8] = proto;
  p[9] = uint8_t(reserved);
  p[10] = uint8_t(reserved >> 8);
  p[11] = encrypted ? 1 : 0;
  if (!payload.empty()) std::memcpy(p + kHeaderSize, payload.data(), payload.size());
  return {};
}

Result<ZEPacket> ZEPacket::unpack(const SharedBytes& bytes) {
  if (bytes.size() < kHeaderSize) return makeInternalError("wrong packet size");
  BinCursor c(bytes);
  auto src = c.u32();
  auto dst = c.u32();
  auto proto = c.u8();
  auto reserved = c.u16();
  auto flag = c.u8();
  if (!src || !dst || !proto || !reserved || !flag) return makeInternalError("failed to unpack zepacket header");
  ZEPacket p;
  p.src = *src;
  p.dst = *dst;
  p.proto = *proto;
  p.reserved = *reserved;
  p.encrypted = *flag != 0;
  p.payload = c.peekRemaining();
  return p;
}

std::string ZEPacket::toString() const {
  return "<ZEPacket src=" + hex8(src) + " dst=" + hex8(dst) + " proto=" + std::to_string(proto) +
         " len=" + std::to_string(payload.size()) + " payload=" + bytesToDecimalList(payload) +
         " encrypted=" + (encrypted ? "true" : "false") + ">";
}

Result<Bytes> packDatagram(const ZEPacket& packet) {
  try {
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
  try {
    Result<Frame> frame = FrameHeader::unpack(datagram);
    if (!frame) return frame.error();
    return ZEPacket::unpack(frame->payload);
  } catch (const std::exception& e) {
    return makeInternalError(e.what());
  }
}
