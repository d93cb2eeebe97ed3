/*
 * Draws a moving gradient, runs it through a libavcodec encoder and keeps the packets in memory,
 * or decodes such packets and times each one. The encoding functions differ in encoder and pixel
 * format but share one routine, which sends a picture, collects the packets that are ready, and at
 * the end flushes the encoder with a null frame. Failures to find or open the encoder come back as
 * errors, which the shared 1080p clip turns into an empty one.
 */
#include "testkit/video/test_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

Result<std::vector<EncodedFrame>> encodeTestClipH264(int width, int height, int frames, int gop, int fps) {
  return encodeTestClip("libx264", width, height, frames, gop, fps);
}

const std::vector<EncodedFrame>& testClip1080() {
  static const std::vector<EncodedFrame> clip = [] {
    auto c = encodeTestClipH264(1920, 1080, 90, 30, 30);
    return c.ok() ? std::move(*c) : std::vector<EncodedFrame>{};
  }();
  return clip;
}

namespace {

Result<std::vector<EncodedFrame>> encodeClip(const char* encoder, int width, int height, int frames, int gop, int fps,
                                             AVPixelFormat format) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return makeInternalError(std::string(encoder) + " encoder not available");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  std::vector<EncodedFrame> out;
  ErrorPtr error;
  // Frees the three libavcodec objects; each way out after this point must call it once, before
  // returning.
  auto cleanup = [&] {
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  };
  ctx->width = width;
  ctx->height = height;
  ctx->time_base = AVRational{1, fps};
  ctx->framerate = AVRational{fps, 1};
  ctx->pix_fmt = format;
  ctx->gop_size = gop;
  ctx->max_b_frames = 0;
  // Two bits a pixel for each second, whatever the frame rate: 1920 x 1080 gives 4,147,200 bits a
  // second.
  ctx->bit_rate = int64_t(width) * height * 2;
  if (std::strcmp(encoder, "libx264") == 0 || std::strcmp(encoder, "libx265") == 0) {
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Each of the two encoders knows just one of these two parameter options. Setting the other
    // returns an error that is left unread, so both can be set without telling the encoders apart.
    av_opt_set(ctx->priv_data, "x264-params", "log-level=none", 0);
    av_opt_set(ctx->priv_data, "x265-params", "log-level=none", 0);
  } else {
    av_opt_set(ctx->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(ctx->priv_data, "cpu-used", 8, 0);
    av_opt_set_int(ctx->priv_data, "lag-in-frames", 0, 0);
  }
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    cleanup();
    return makeInternalError("Failed to open libx264");
  }
  frame->format = ctx->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    cleanup();
    return makeInternalError("Failed to allocate frame");
  }
  auto drain = [&] {
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      // The bytes are copied out because the packet's buffer is given back right after.
      out.push_back({Bytes(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
      av_packet_unref(pkt);
    }
  };
  for (int i = 0; i < frames; ++i) {
    // The encoder may still hold a reference to the last picture's buffer. This gives the frame a
    // buffer of its own then, so that drawing does not change a picture already sent.
    av_frame_make_writable(frame);
    // Brightness grows by one a pixel and wraps at 256; each frame adds 3, so the pattern moves
    // three pixels a frame.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + i * 3);
    // 4:2:0 has chroma planes of half the width and height, 4:4:4 of the full size; the loops must
    // follow the format to stay inside the planes.
    const bool full = format == AV_PIX_FMT_YUV444P;
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < (full ? height : height / 2); ++y)
        for (int x = 0; x < (full ? width : width / 2); ++x)
          frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + p * 20 + i);
    frame->pts = i;
    if (avcodec_send_frame(ctx, frame) < 0) {
      error = makeInternalError("Failed to encode frame");
      break;
    }
    drain();
  }
  // A null frame tells the encoder that no more will come, so the last drain also gets packets it
  // still held.
  avcodec_send_frame(ctx, nullptr);
  drain();
  cleanup();
  if (error) return error;
  return out;
}

}  // namespace

Result<std::vector<EncodedFrame>> encodeTestClip(const char* encoder, int width, int height, int frames, int gop,
                                                 int fps) {
  return encodeClip(encoder, width, height, frames, gop, fps, AV_PIX_FMT_YUV420P);
}

Result<std::vector<EncodedFrame>> encodeTestClipH264Yuv444(int width, int height, int frames) {
  return encodeClip("libx264", width, height, frames, 30, 30, AV_PIX_FMT_YUV444P);
}

std::vector<double> bareDecodeMs(const std::vector<EncodedFrame>& clip) {
  using Steady = std::chrono::steady_clock;
  std::vector<double> out;
  const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(dec);
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Slice threads share the work within one picture. Frame threads would delay pictures by some
  // packets, and the times would no longer belong to the packet just sent.
  ctx->thread_type = FF_THREAD_SLICE;
  ctx->thread_count = 4;
  avcodec_open2(ctx, dec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (const EncodedFrame& f : clip) {
    // The decoder may read a little past the packet's end, so zeroed padding must follow the data.
    // The copy is made before the clock starts and is not part of the time.
    Bytes padded(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::copy(f.data.begin(), f.data.end(), padded.begin());
    const auto t0 = Steady::now();
    pkt->data = padded.data();
    pkt->size = int(f.data.size());
    avcodec_send_packet(ctx, pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
    out.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}
