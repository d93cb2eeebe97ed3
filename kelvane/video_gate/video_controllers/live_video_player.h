#pragma once
// LiveVideoPlayer: the station's media player for the aircraft's live video, over FFmpeg's
// libavcodec (and libswscale for pixel formats other than planar 4:2:0), which it loads
// when its first decoder opens (codec_library.h); warmUpDecoding() loads them sooner.
//
// It offers what the video controller uses of a media player: a state (not running,
// stopped, playing), a media text ("stream:live" selects the live source fed by
// appendBuffer), media status flags with a change callback, the media information (the
// decoded picture size), named properties, a buffer range and two display surfaces:
// - its own PictureFeed (picture_feed.h), always there: an item that paints the picture
//   itself (Qt Quick's software scene graph) asks it for RGB pictures of its size, which
//   the worker converts straight from each decoded picture;
// - a QVideoSink, only where one is attached: a Qt Quick VideoOutput on a GPU scene graph.
//   A sink starts Qt Multimedia's media backend (its plugins and their libraries, a plugin
//   scan on a fresh machine), so the player makes and hands over video frames only while
//   one is attached, and the painted picture loads nothing of it. The frames are made by
//   the video sink module (video_sink_module.h), which the player loads at the first sink:
//   the player itself does not link Qt Multimedia.
//
// Threads: every public member is called on the event loop that made the player, and
// every callback (status changes, pictures to the sink) comes back on that loop. Decoding
// runs on one worker thread of the player, which the player never waits for in the
// middle of a decode: the two share only state they hold jointly, so when the player
// goes while a decode runs (one that never returns, at the station's exit) the worker
// finishes it alone and ends, its picture going nowhere.
//
// Live video favours latency: encoded packets are all decoded in order (a P-frame needs
// its predecessors), but only the newest decoded picture waits for the event loop; an
// older one that was not shown yet is replaced, so no queue of pictures builds up. The
// decoder never holds a frame back waiting for another (complete-frame parsing,
// low-delay flag, slice threads only).

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/async/stream.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"
#include "kelvane/video_gate/video_controllers/video_sink_module.h"

struct CodecLibraryLoad;

// Codec of the appended payloads, numbered as the video stream's format byte.
enum class LiveVideoCodec : uint8_t { none = 0, vp8 = 1, vp9 = 2, h264 = 3, h265 = 4 };

enum class PlayerState { notRunning, stopped, playing };

// Media status flags; a status of 0 means no media.
struct MediaStatus {
  enum Flag : uint32_t {
    noMedia = 0,
    unloaded = 1u << 0,
    loading = 1u << 1,
    loaded = 1u << 2,
    stalled = 1u << 3,
    buffering = 1u << 4,
    buffered = 1u << 5,
    end = 1u << 6,
    seeking = 1u << 7,
    prepared = 1u << 8,
    invalid = 1u << 31,
  };
  uint32_t flags = noMedia;

  bool has(Flag f) const { return (flags & f) != 0; }
  bool isEmpty() const { return flags == noMedia; }
  bool operator==(const MediaStatus&) const = default;
  // "NoMedia", or the flag names joined by "|", e.g. "Loaded|Prepared|Buffered".
  std::string toString() const;
};

struct VideoCodecParameters {
  int width = 0;
  int height = 0;
};
struct MediaInfo {
  std::vector<VideoCodecParameters> videoStreams;  // one entry once a picture decoded
};

class LiveVideoPlayer : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* liveMedia = "stream:live";
  // Most encoded packets waiting for the worker; a decoder that falls this far behind
  // loses the backlog (the picture recovers at the next key frame).
  static constexpr size_t maxPendingPackets = 90;

  // Where the decoder finds its codec library: the process's, unless a test gives another.
  using CodecLoader = const CodecLibraryLoad& (*)();
  // Where the player finds the video sink module: the process's, unless a test gives another.
  using SinkModuleLoader = const VideoSinkModuleLoad& (*)();

  explicit LiveVideoPlayer(QObject* parent = nullptr, CodecLoader codecs = defaultCodecs(),
                           SinkModuleLoader sinks = processVideoSinkModule);
  ~LiveVideoPlayer() override;

  static CodecLoader defaultCodecs();
  // Loads the process's codec library on a pool thread, so that the first picture does
  // not wait for it; the station asks once its window is up. Without it the first decoder
  // loads the library itself. A library that is missing is said in the log; the decoder
  // then opens nothing and the media is invalid.
  static void warmUpDecoding();

  // Process-wide option of the media layer; only "log" ("off" or anything else) is known:
  // with "off" the decoder's own messages are silenced.
  static void setGlobalOption(const std::string& name, const std::string& value);

  PlayerState state() const { return _state; }
  // Playing with the live media opens the decoder on the first packet; stopping drops
  // the decoder, every pending packet and the picture not yet shown.
  void setState(PlayerState state);
  const std::string& media() const { return _media; }
  void setMedia(const std::string& media);

  // Buffering is not done by this player (it shows each picture as soon as it decodes);
  // the range is kept so the settings can be read back.
  void setBufferRange(int64_t minMs, int64_t maxMs, bool drop);
  // Named settings; "avcodec.flags" (containing "low_delay") and "avformat.fflags"
  // (containing "discardcorrupt": pictures flagged corrupt are not shown) take effect at
  // the next decoder open; others are kept only.
  void setProperty(const std::string& name, const std::string& value);
  std::string property(const std::string& name) const;

  MediaStatus mediaStatus() const { return _status; }
  // Called on the event loop with (new status, old status) after each change.
  [[nodiscard]] Subscription onMediaStatusChanged(std::function<void(MediaStatus, MediaStatus)> fn);
  MediaInfo mediaInfo() const;

  // Codec of the following payloads; a change while playing reopens the decoder.
  void setCodec(LiveVideoCodec codec);
  LiveVideoCodec codec() const { return _codec; }

  // Hands one encoded frame (an access unit for H.264/H.265, one frame for VP8/VP9) to
  // the live source. The bytes are copied (with the decoder's padding). False when the
  // player is not playing the live media, or the data is empty.
  bool appendBuffer(const uint8_t* data, size_t size, int flags);

  // The painted picture's surface, the player's for its whole life: it gets pictures
  // from the worker while an item asks for them.
  const std::shared_ptr<PictureFeed>& pictureFeed() const;
  // The GPU path's surface: a QVideoSink, given as the QObject it is, fed through the
  // video sink module, which the first sink loads. False, and no sink attached, when the
  // module cannot be loaded (its loader says why) or the object is no video sink; null
  // detaches. Not owned; may be destroyed at any time.
  bool setVideoSink(QObject* sink);
  QObject* videoSink() const { return _sink; }
  // The module's output that feeds `sink`, or null (see setVideoSink).
  static const VideoSinkOutput* outputFor(QObject* sink, SinkModuleLoader sinks);
  // Id of the display surface: 1 while the live media plays, none before and after.
  ValueNotifier<std::optional<int64_t>>& textureId() { return _textureId; }
  void updateTexture();

  // True once a decoder could not open because the codec library did not load (the
  // process tries it once: it stays true). Set on the event loop.
  ValueNotifier<bool>& codecsMissing() { return _codecsMissing; }

  // True when the worker has no packet queued or in hand and no picture to convert again
  // (tests wait for it).
  bool isIdle();
  // Pictures shown so far (for tests and diagnostics).
  uint64_t framesPresented() const { return _framesPresented; }

  // Called on the event loop right after a decoded picture is handed over (to the sink
  // too, while one is attached). Benchmarks time it.
  std::function<void()> onFramePresented;

 private:
  struct Job {
    uint64_t generation;
    LiveVideoCodec codec;
    std::vector<uint8_t> data;  // payload + zeroed padding
    size_t size;
  };
  struct DecoderSettings {
    bool lowDelay = true;
    bool discardCorrupt = true;
  };

  // What the worker and the player share, under its mutex (live_video_player.cpp).
  struct Shared;

  void setStatus(MediaStatus status);
  void resetPipeline();
  static void workerLoop(std::shared_ptr<Shared> shared);
  void deliverPending();

  PlayerState _state = PlayerState::notRunning;
  std::string _media;
  MediaStatus _status;
  LiveVideoCodec _codec = LiveVideoCodec::none;
  std::map<std::string, std::string> _properties;
  int64_t _bufferMinMs = 0, _bufferMaxMs = 0;
  bool _bufferDrop = false;
  BroadcastStream<std::pair<MediaStatus, MediaStatus>> _statusChanges;
  ValueNotifier<std::optional<int64_t>> _textureId;
  ValueNotifier<bool> _codecsMissing{false};
  SinkModuleLoader _sinks;
  QPointer<QObject> _sink;
  const VideoSinkOutput* _sinkOutput = nullptr;
  uint64_t _framesPresented = 0;
  int _width = 0, _height = 0;
  bool _surfaceShown = false;

  std::shared_ptr<Shared> _shared;
  std::thread _worker;
};
