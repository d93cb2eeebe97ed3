/*
 * Writes and reads the three header bytes in front of a payload, and renders frames as text.
 */
#include "varsk_transport/src/frame.h"

#include "varsk_transport/src/bincursor.h"

Status FrameHeader::pack(std::span<uint8_t> target) const {
  // Checked before the first write, so a target that is too small stays untouched.
  if (target.size() < kSize) return makeInternalError("buffer is too small for frame header");
  target[0] = proto;
  target[1] = src;
  target[2] = dst;
  return {};
}

Result<Frame> FrameHeader::unpack(const SharedBytes& bytes) {
  // Exactly three bytes are accepted and give an empty payload.
  if (bytes.size() < kSize) return makeInternalError("wrong frame size");
  BinCursor c(bytes);
  auto proto = c.u8();
  auto src = c.u8();
  auto dst = c.u8();
  if (!proto || !src || !dst) return makeInternalError("failed to unpack frame header");
  // The three reads moved the cursor to offset 3, so what remains is the payload.
  return Frame{FrameHeader{*proto, *src, *dst}, c.peekRemaining()};
}

std::string Frame::toString() const {
  return "<Frame src=" + std::to_string(header.src) + " dst=" + std::to_string(header.dst) +
         " proto=" + std::to_string(header.proto) + " len=" + std::to_string(payload.size()) +
         " payload=" + bytesToDecimalList(payload) + ">";
}

std::string bytesToDecimalList(ByteView bytes) {
  std::string out = "[";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += "]";
  return out;
}
