// The video sink module: the player's planar 4:2:0 pictures as QVideoFrames for a Qt Quick
// VideoOutput's QVideoSink (video_sink_module.h says why this is a module of its own).

#include <algorithm>
#include <cstring>

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include "kelvane/video_gate/video_controllers/video_sink_module.h"

namespace {

class QtVideoFrame final : public VideoSinkOutput::Frame {
 public:
  explicit QtVideoFrame(QVideoFrame picture) : frame(std::move(picture)) {}
  const QVideoFrame frame;
};

class QtVideoSinkOutput final : public VideoSinkOutput {
 public:
  bool isSink(QObject* object) const override { return qobject_cast<QVideoSink*>(object) != nullptr; }

  std::shared_ptr<const Frame> copy(const uint8_t* const planes[3], const int strides[3],
                                    QSize size) const override {
    const int w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return nullptr;
    QVideoFrame out(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    if (!out.map(QVideoFrame::WriteOnly)) return nullptr;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int widths[3] = {w, cw, cw};
    const int heights[3] = {h, ch, ch};
    // Qt's 4:2:0 frame of an odd height has one chroma row less than the picture (its
    // planes hold height / 2 rows): the rows and bytes copied are the ones the frame holds.
    for (int p = 0; p < 3; ++p) {
      uint8_t* dst = out.bits(p);
      const int dstStride = out.bytesPerLine(p);
      const int rows = std::min(heights[p], out.mappedBytes(p) / dstStride);
      const size_t bytes = size_t(std::min(widths[p], dstStride));
      for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * dstStride, planes[p] + size_t(y) * strides[p], bytes);
    }
    out.unmap();
    return std::make_shared<QtVideoFrame>(std::move(out));
  }

  void show(QObject* sink, const Frame& frame) const override {
    if (auto* videoSink = qobject_cast<QVideoSink*>(sink))
      videoSink->setVideoFrame(static_cast<const QtVideoFrame&>(frame).frame);
  }
};

}  // namespace

extern "C" Q_DECL_EXPORT const VideoSinkOutput* kelvane_video_sink_output(int version) {
  // Never destroyed: a player's worker left to finish a decode may still make a frame
  // while the process ends and runs its static destructors.
  static const QtVideoSinkOutput* const output = new QtVideoSinkOutput;
  return version == kVideoSinkOutputVersion ? output : nullptr;
}
