#pragma once
// The video id space as the gate and the controller use it: StreamFragment (the header
// of each decrypted datagram), StreamFragmentAck (13), VideoData (11), StreamStats (15).
// Local stand-in until the generated catalogue types are in contracts/.

#include <cstdint>
#include <span>
#include <string>

#include "bytes/shared_bytes.h"
#include "src/buffer.h"
#include "src/interfaces.h"

enum class VideoFormat : uint8_t { none = 0, vp8 = 1, vp9 = 2, h264 = 3, h265 = 4 };

struct VideoFlags {
  static constexpr uint8_t video_flags_keyframe = 1;
  uint8_t value = 0;
  bool has(uint8_t flag) const { return (value & flag) != 0; }
};

struct StreamFragment {
  static constexpr size_t serializedSize = 32;
  int64_t send_timestamp = 0;
  int64_t stream_timestamp = 0;
  uint32_t frag_seq = 0;
  uint32_t frame_seq = 0;
  uint32_t offset = 0;
  uint16_t frag_idx = 0;
  uint16_t frags_total = 0;

  static StreamFragment empty() { return {}; }
  static Decoded<StreamFragment> deserialize(ByteView bytes);
  Status serialize(std::span<uint8_t> target) const;
};

struct StreamFragmentAck : Serializable {
  static constexpr uint8_t messageId = 13;
  int64_t orig_send_timestamp = 0;  // u64 on the wire, same bits
  uint32_t frag_seq = 0;
  int32_t processing_dt = 0;
  uint32_t ack_mask = 0;

  static StreamFragmentAck empty() { return {}; }
  size_t serializedSize() const override { return 20; }
  Status serialize(std::span<uint8_t> target) const override;
  std::string toString() const override { return "StreamFragmentAck"; }
};

struct StreamStats : Serializable {
  static constexpr uint8_t messageId = 15;
  uint32_t min_roundtrip = 0;
  uint32_t max_roundtrip = 0;
  uint32_t bitrate = 0;
  uint32_t retransmits = 0;

  static Decoded<StreamStats> deserialize(ByteView bytes);
  size_t serializedSize() const override { return 16; }
  Status serialize(std::span<uint8_t> target) const override;
  std::string toString() const override { return "StreamStats"; }
};

struct VideoData : Serializable {
  static constexpr uint8_t messageId = 11;
  int64_t timestamp = 0;
  VideoFormat video_format = VideoFormat::none;
  VideoFlags flags;
  double fov = 0;
  double deg_per_pixel = 0;
  double zoom = 0;
  Bytes payload;

  static Decoded<VideoData> deserialize(ByteView bytes);
  size_t serializedSize() const override { return 38 + payload.size(); }
  Status serialize(std::span<uint8_t> target) const override;
  std::string toString() const override { return "VideoData"; }
};

// Bridges to whatever shape the field types take.
inline uint8_t videoFormatByte(const VideoData& d) { return uint8_t(d.video_format); }
inline bool isKeyFrame(const VideoData& d) { return d.flags.has(VideoFlags::video_flags_keyframe); }
inline ByteView videoPayload(const VideoData& d) { return d.payload; }
