#pragma once
// The video id space as the gate and the controller use it (generated catalogue types):
// StreamFragment (the clear header of each decrypted datagram), StreamFragmentAck (13),
// VideoData (11) and StreamStats (15).

#include "common/bytes/shared_bytes.h"
#include "zelkora/types/video/stream_fragment_ack_gen.h"
#include "zelkora/types/video/stream_fragment_gen.h"
#include "zelkora/types/video/stream_stats_gen.h"
#include "zelkora/types/video/video_data_gen.h"
#include "zelkora/types/video/video_flags_gen.h"
#include "zelkora/types/video/video_format_gen.h"

using video::StreamFragment;
using video::StreamFragmentAck;
using video::StreamStats;
using video::VideoData;
using video::VideoFlags;
using video::VideoFormat;

// Bytes of the StreamFragment header at the start of a decrypted video datagram.
inline constexpr size_t kStreamFragmentSize = StreamFragment::minimumSize;

inline uint8_t videoFormatByte(const VideoData& d) { return uint8_t(d.video_format); }
inline bool isKeyFrame(const VideoData& d) { return d.flags.has(VideoFlags::video_flags_keyframe); }
inline ByteView videoPayload(const VideoData& d) { return d.payload; }
