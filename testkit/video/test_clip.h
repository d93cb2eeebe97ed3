#pragma once
// A short H.264 clip made at test time with libx264 (zero latency: no B-frames, one
// access unit per frame, the first a key frame with its parameter sets).

#include <vector>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

struct EncodedFrame {
  Bytes data;  // one Annex B access unit
  bool keyFrame = false;
};

// A moving gradient of width x height, `frames` long, a key frame every `gop` frames.
Result<std::vector<EncodedFrame>> encodeTestClipH264(int width, int height, int frames, int gop = 30, int fps = 30);

// Three seconds of that clip at 1080p30, a key frame a second, made once per process
// (empty where the encoder is missing): the clip the video benchmarks measure with.
const std::vector<EncodedFrame>& testClip1080();

// The same clip through another libavcodec encoder, set up for live video (no frame
// delay): "libx264", "libx265", "libvpx" (VP8) or "libvpx-vp9".
Result<std::vector<EncodedFrame>> encodeTestClip(const char* encoder, int width, int height, int frames, int gop = 30,
                                                 int fps = 30);

// The H.264 clip with full-resolution chroma (planar 4:4:4, the High 4:4:4 profile): a
// picture of another pixel format than the 4:2:0 one the player shows, which it converts.
Result<std::vector<EncodedFrame>> encodeTestClipH264Yuv444(int width, int height, int frames);

// Decodes the clip with the player's decoder settings (H.264, slice threads, low delay)
// and gives each frame's time from its packet to its picture, in milliseconds: the bare
// decode that the video path's measurements compare against.
std::vector<double> bareDecodeMs(const std::vector<EncodedFrame>& clip);
