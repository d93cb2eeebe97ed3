#pragma once
// The GPU path's video sink, reached through a module of ours loaded at run time.
//
// On a GPU scene graph the video view is a Qt Quick VideoOutput, which takes QVideoFrames
// through its QVideoSink. Linked into the station, Qt Multimedia would be mapped at every
// start, and through its NEEDED list the audio stack (PulseAudio, ALSA, libsndfile and
// its codecs), although the software scene graph, which draws the player's own picture
// feed, never uses a sink. The few calls a sink needs are in the module
// libkelvane_video_sink.so (kelvane/video_gate/video_sink/), the one library of ours that
// links Qt Multimedia; the player opens it when a sink is first attached, that is when
// the video view made a VideoOutput. Qt Multimedia is then already in the process (the
// VideoOutput's QML module links it): the module adds only itself.
//
// The module stays loaded for the rest of the process, once opened: frames it made may
// outlive any player.

#include <cstdint>
#include <memory>
#include <string>

#include <QSize>

class QObject;

// What the module does, with none of Qt Multimedia's types in sight.
class VideoSinkOutput {
 public:
  // One picture as a sink takes it (a QVideoFrame in the module), opaque here.
  class Frame {
   public:
    virtual ~Frame() = default;
  };

  virtual ~VideoSinkOutput() = default;
  // Whether the object is a video sink (a QVideoSink).
  virtual bool isSink(QObject* object) const = 0;
  // A copy of one planar 4:2:0 picture (Y, U, V planes with their strides) as a frame for
  // a sink; null when none can be made. Any thread: the player's worker makes them.
  virtual std::shared_ptr<const Frame> copy(const uint8_t* const planes[3], const int strides[3],
                                            QSize size) const = 0;
  // The sink (one isSink accepted) shows the frame from now on. On the sink's thread.
  virtual void show(QObject* sink, const Frame& frame) const = 0;
};

// The function the module exports, by this name, with C linkage: its output for this
// version of the interface above, or null when it was built for another.
constexpr int kVideoSinkOutputVersion = 1;
constexpr char kVideoSinkOutputSymbol[] = "kelvane_video_sink_output";
using VideoSinkOutputEntry = const VideoSinkOutput* (*)(int version);

struct VideoSinkModuleLoad {
  const VideoSinkOutput* output = nullptr;  // null when the module could not be loaded
  std::string error;                        // why, when output is null
};

// The module at that path, opened once and kept for the process. When it cannot be
// opened, or is not the module of this interface, the load has no output and says why
// ("the video sink module (PATH) cannot be loaded: ..."); the path is tried again at the
// next call. Event loop.
VideoSinkModuleLoad loadVideoSinkModule(const std::string& path);

// Where the station finds the module: beside its executable when it is there (a station
// moved together with it), else where the build put it (beside the station's executable
// in the build tree, which the tests and benchmarks elsewhere in that tree find too).
std::string videoSinkModulePath();

// The process's module, from videoSinkModulePath(), loaded at the first call; a module
// that cannot be loaded is said in the log, once. Event loop.
const VideoSinkModuleLoad& processVideoSinkModule();
