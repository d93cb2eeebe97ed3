/*
 * Turns the video records into bytes and back, field by field, little-endian, without padding or
 * tags. Where a record has both directions, its reads must keep the order and widths of its
 * writes. Reading stops at the first field that does not fit and hands on that error; success
 * returns the record with the count of bytes used, so a caller can find what follows it.
 */
#include "video_types.h"

namespace {
template <typename T>
ErrorPtr firstError(const Result<T>& r) {
  return r.ok() ? nullptr : r.error();
}
}  // namespace

// The fields take 8 + 8 + 4 + 4 + 4 + 2 + 2 = 32 bytes, so the position returned is 32 and later
// bytes stay unread. How frag_idx relates to frags_total is not checked here.
Decoded<StreamFragment> StreamFragment::deserialize(ByteView bytes) {
  BufferReader r(bytes);
  StreamFragment f;
  auto a = r.readInt64();
  if (!a) return Decoded<StreamFragment>::failure(a.error());
  auto b = r.readInt64();
  if (!b) return Decoded<StreamFragment>::failure(b.error());
  auto c = r.readUint32();
  if (!c) return Decoded<StreamFragment>::failure(c.error());
  auto d = r.readUint32();
  if (!d) return Decoded<StreamFragment>::failure(d.error());
  auto e = r.readUint32();
  if (!e) return Decoded<StreamFragment>::failure(e.error());
  auto g = r.readUint16();
  if (!g) return Decoded<StreamFragment>::failure(g.error());
  auto h = r.readUint16();
  if (!h) return Decoded<StreamFragment>::failure(h.error());
  f.send_timestamp = *a;
  f.stream_timestamp = *b;
  f.frag_seq = *c;
  f.frame_seq = *d;
  f.offset = *e;
  f.frag_idx = *g;
  f.frags_total = *h;
  return {f, r.position(), nullptr};
}

Status StreamFragment::serialize(std::span<uint8_t> target) const {
  BufferWriter w(target);
  // The braced list runs every write, left to right, before the loop looks at the first result.
  // After an error the target may therefore hold part of the record and must not be used.
  for (Status s : {w.writeInt64(send_timestamp), w.writeInt64(stream_timestamp), w.writeUint32(frag_seq),
                   w.writeUint32(frame_seq), w.writeUint32(offset), w.writeUint16(frag_idx),
                   w.writeUint16(frags_total)})
    if (!s) return s;
  return {};
}

Status StreamFragmentAck::serialize(std::span<uint8_t> target) const {
  BufferWriter w(target);
  for (Status s : {w.writeUint64(uint64_t(orig_send_timestamp)), w.writeUint32(frag_seq),
                   w.writeInt32(processing_dt), w.writeUint32(ack_mask)})
    if (!s) return s;
  return {};
}

Decoded<StreamStats> StreamStats::deserialize(ByteView bytes) {
  BufferReader r(bytes);
  StreamStats s;
  // This array sets the wire order, four u32 in 16 bytes, and must stay in step with serialize.
  uint32_t* fields[] = {&s.min_roundtrip, &s.max_roundtrip, &s.bitrate, &s.retransmits};
  for (auto* f : fields) {
    auto v = r.readUint32();
    if (!v) return Decoded<StreamStats>::failure(v.error());
    *f = *v;
  }
  return {s, r.position(), nullptr};
}

Status StreamStats::serialize(std::span<uint8_t> target) const {
  BufferWriter w(target);
  for (Status s : {w.writeUint32(min_roundtrip), w.writeUint32(max_roundtrip), w.writeUint32(bitrate),
                   w.writeUint32(retransmits)})
    if (!s) return s;
  return {};
}

Decoded<VideoData> VideoData::deserialize(ByteView bytes) {
  BufferReader r(bytes);
  VideoData v;
  auto ts = r.readInt64();
  if (!ts) return Decoded<VideoData>::failure(ts.error());
  auto fmt = r.readUint8();
  if (!fmt) return Decoded<VideoData>::failure(fmt.error());
  auto fl = r.readUint8();
  if (!fl) return Decoded<VideoData>::failure(fl.error());
  auto fov = r.readFloat64();
  if (!fov) return Decoded<VideoData>::failure(fov.error());
  auto dpp = r.readFloat64();
  if (!dpp) return Decoded<VideoData>::failure(dpp.error());
  auto zoom = r.readFloat64();
  if (!zoom) return Decoded<VideoData>::failure(zoom.error());
  // The payload follows 34 bytes of fixed fields and carries its own u32 count: 100 payload bytes
  // make a record of 138.
  auto payload = r.readBytes();
  if (!payload) return Decoded<VideoData>::failure(payload.error());
  v.timestamp = *ts;
  v.video_format = VideoFormat(*fmt);
  v.flags.value = *fl;
  v.fov = *fov;
  v.deg_per_pixel = *dpp;
  v.zoom = *zoom;
  v.payload = std::move(*payload);
  return {std::move(v), r.position(), nullptr};
}

Status VideoData::serialize(std::span<uint8_t> target) const {
  BufferWriter w(target);
  for (Status s : {w.writeInt64(timestamp), w.writeUint8(uint8_t(video_format)), w.writeUint8(flags.value),
                   w.writeFloat64(fov), w.writeFloat64(deg_per_pixel), w.writeFloat64(zoom), w.writeBytes(payload)})
    if (!s) return s;
  return {};
}
