#pragma once
// PlayerVideoController: VideoController over the station's LiveVideoPlayer. Each
// VideoData's payload is appended to the player's live source; the player's first
// picture of a medium sets the picture size and the camera's aspect ratio. Each data
// source is a medium of its own, so every source gets its size, even the same one again.
// Event loop only.

#include <cstdlib>
#include <memory>

#include "kelvane/video_gate/camera_state.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"
#include "kelvane/video_gate/video_controllers/video_controller.h"

class PlayerVideoController : public VideoController {
 public:
  // codecs: where the player finds its codec library; sinks: its video sink module (none:
  // the process's).
  explicit PlayerVideoController(CameraStateNotifier& cameraState, LiveVideoPlayer::CodecLoader codecs = nullptr,
                                 LiveVideoPlayer::SinkModuleLoader sinks = nullptr);
  ~PlayerVideoController() override;

  // Makes and sets up the player; an exception becomes the returned InternalError.
  Task<Status> init();

  ValueNotifier<std::optional<VideoSize>>& videoSize() override { return _videoSize; }
  ValueNotifier<std::optional<int64_t>>& texture() override;
  ValueNotifier<int64_t>& frameTimestamp() override { return _frameTimestamp; }

  Task<> addDataSource(BroadcastStream<VideoData>* stream) override;
  void clearDataSource() override;
  Task<> stop() override;

  // Hands one frame to the player (what the data subscription calls).
  void consume(const VideoData& data);

  // The GPU path's display surface: attach the sink of a Qt Quick VideoOutput (fillMode
  // PreserveAspectCrop to cover its item), a QVideoSink given as the QObject it is. False,
  // and no sink attached, when the video sink module cannot be loaded or the object is no
  // video sink (LiveVideoPlayer::setVideoSink); null detaches. Not owned.
  bool setVideoSink(QObject* sink);
  // The painted picture's surface (the player's own; null before init).
  std::shared_ptr<PictureFeed> pictureFeed() const { return _player ? _player->pictureFeed() : nullptr; }
  // From now on, a data source attached (now or later) loads the codec library off the
  // event loop, so that its first picture does not wait for it; the station asks once its
  // window is up. A station without an aircraft loads none.
  void allowDecodingWarmUp();
  // Null before init.
  LiveVideoPlayer* player() const { return _player.get(); }
  // The player's (false before init): its codec library did not load, no video can show.
  ValueNotifier<bool>& codecsMissing() { return _player ? _player->codecsMissing() : _noCodecsMissing; }

 private:
  void startPlayerIfNot();
  void appendBuffer(ByteView payload);
  void updateVideoSize();
  void freeBuffer();

  CameraStateNotifier& _cameraState;
  LiveVideoPlayer::CodecLoader _codecs;
  LiveVideoPlayer::SinkModuleLoader _sinks;
  std::unique_ptr<LiveVideoPlayer> _player;
  Subscription _dataSubscription;
  Subscription _statusSubscription;
  ValueNotifier<std::optional<VideoSize>> _videoSize;
  ValueNotifier<int64_t> _frameTimestamp{0};
  ValueNotifier<std::optional<int64_t>> _noTexture;
  ValueNotifier<bool> _noCodecsMissing{false};
  QPointer<QObject> _sink;
  bool _warmUpAllowed = false;
  uint8_t* _buffer = nullptr;  // zero-filled, outside the managed heap; grows to the largest frame
  size_t _bufferCapacity = 0;
};
