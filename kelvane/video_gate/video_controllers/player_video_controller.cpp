/*
 * Feeds a live video stream into a LiveVideoPlayer and publishes what the player learns about it.
 * init() makes the player; addDataSource() subscribes to a stream, and each VideoData goes through
 * consume(), which restarts the player if it has no usable medium, sets the codec and appends the
 * payload through one reused buffer. The way back is the media status: when a medium becomes
 * loaded, its size goes to the camera state and _videoSize. Without a player, a frame only updates
 * the timestamp.
 */
#include "kelvane/video_gate/video_controllers/player_video_controller.h"

#include <cstring>
#include <exception>

#include "common/logger/logger.h"

PlayerVideoController::PlayerVideoController(CameraStateNotifier& cameraState, LiveVideoPlayer::CodecLoader codecs,
                                             LiveVideoPlayer::SinkModuleLoader sinks)
    : _cameraState(cameraState),
      _codecs(codecs ? codecs : LiveVideoPlayer::defaultCodecs()),
      _sinks(sinks ? sinks : processVideoSinkModule) {}

// Both callbacks hold a bare this, so they are cancelled before the buffer that consume() copies
// into is freed.
PlayerVideoController::~PlayerVideoController() {
  _dataSubscription.cancel();
  _statusSubscription.cancel();
  freeBuffer();
}

ValueNotifier<std::optional<int64_t>>& PlayerVideoController::texture() {
  return _player ? _player->textureId() : _noTexture;
}

Task<Status> PlayerVideoController::init() {
  try {
    _player = std::make_unique<LiveVideoPlayer>(nullptr, _codecs, _sinks);
    _player->setState(PlayerState::notRunning);
    _player->setVideoSink(_sink);
    _statusSubscription = _player->onMediaStatusChanged([this](MediaStatus now, MediaStatus old) {
      logDebug("Player media status  " + now.toString());
      // Only the step into loaded counts: a later status that still has the flag does not publish
      // the size again.
      if (!old.has(MediaStatus::loaded) && now.has(MediaStatus::loaded)) {
        updateVideoSize();
        _player->updateTexture();
      }
    });
    LiveVideoPlayer::setGlobalOption("log", "off");
    _player->setBufferRange(0, 0, true);
    _player->setProperty("avformat.fflags", "+nobuffer+discardcorrupt");
    _player->setProperty("avcodec.flags", "+low_delay");
    _player->setProperty("fps", "-1");
    _player->setProperty("video.decoders", "MFT:d3d=11,D3D11,DXVA,CUDA,FFmpeg,dav1d");
    logInfo("DroneVideoController initialized (mdk appendBuffer mode)");
  } catch (const std::exception& e) {
    co_return makeInternalError(e.what());
  }
  co_return Status{};
}

Task<> PlayerVideoController::addDataSource(BroadcastStream<VideoData>* stream) {
  _dataSubscription.cancel();
  _videoSize.set(std::nullopt);
  // A new source is a new medium: the player lets go of the previous one (its decoder
  // and its pictures), so that the first picture of this source loads it afresh and sets
  // the size again, even when it is the size the previous source had. The first frame
  // restarts the player on the live source.
  if (_player) {
    _player->setState(PlayerState::stopped);
    _player->setMedia("");
  }
  if (stream) {
    _dataSubscription = stream->listen([this](const VideoData& d) { consume(d); });
    // allowDecodingWarmUp() makes the same call when a source is already attached, so the warm-up
    // is asked for whichever of the two comes last.
    if (_warmUpAllowed) LiveVideoPlayer::warmUpDecoding();
  }
  co_return;
}

void PlayerVideoController::allowDecodingWarmUp() {
  _warmUpAllowed = true;
  if (_dataSubscription.active()) LiveVideoPlayer::warmUpDecoding();
}

// Unlike stop(), this leaves the player's medium, the status subscription and the buffer as they
// are.
void PlayerVideoController::clearDataSource() {
  _dataSubscription.cancel();
  _videoSize.set(std::nullopt);
}

Task<> PlayerVideoController::stop() {
  _dataSubscription.cancel();
  _statusSubscription.cancel();
  if (_player) {
    _player->setState(PlayerState::stopped);
    _player->setMedia("");
    _player->updateTexture();
  }
  freeBuffer();
  co_return;
}

bool PlayerVideoController::setVideoSink(QObject* sink) {
  // Before init, the player made then is given the sink this one keeps.
  const bool taken = _player ? _player->setVideoSink(sink) : !sink || LiveVideoPlayer::outputFor(sink, _sinks);
  // A refused sink is forgotten, so init() does not offer it again; an accepted one is kept in a
  // QPointer, which turns null when the sink is destroyed.
  _sink = taken ? sink : nullptr;
  if (_player) _player->updateTexture();
  return taken;
}

void PlayerVideoController::consume(const VideoData& data) {
  _frameTimestamp.set(data.timestamp);
  if (!_player) return;
  startPlayerIfNot();
  _player->setCodec(LiveVideoCodec(videoFormatByte(data)));
  appendBuffer(videoPayload(data));
}

void PlayerVideoController::startPlayerIfNot() {
  const MediaStatus status = _player->mediaStatus();
  // Checked on every frame, so a medium that ended or became invalid is restarted by the next one.
  // liveMedia is the same name each time; the empty medium set before it makes it a change.
  if (status.isEmpty() || status.has(MediaStatus::unloaded) || status.has(MediaStatus::end) ||
      status.has(MediaStatus::invalid)) {
    logInfo("Starting MDK player. status=" + status.toString());
    _player->setState(PlayerState::stopped);
    _player->setMedia("");
    _player->setMedia(LiveVideoPlayer::liveMedia);
    _player->setState(PlayerState::playing);
  }
}

void PlayerVideoController::appendBuffer(ByteView payload) {
  if (payload.empty()) return;
  // The buffer only grows: payloads of 40, 90 and 60 kB allocate twice, and the third reuses the
  // 90 kB. freeBuffer() zeroes the capacity, so after a failed allocation the next payload tries
  // again.
  if (_bufferCapacity < payload.size()) {
    freeBuffer();
    _buffer = static_cast<uint8_t*>(std::calloc(payload.size(), 1));
    if (!_buffer) {
      logError("appendBuffer failed: out of memory");
      return;
    }
    _bufferCapacity = payload.size();
  }
  std::memcpy(_buffer, payload.data(), payload.size());
  if (!_player->appendBuffer(_buffer, payload.size(), 0)) logDebug("appendBuffer failed");
}

void PlayerVideoController::updateVideoSize() {
  const MediaInfo info = _player->mediaInfo();
  if (info.videoStreams.empty()) return;
  const auto& c = info.videoStreams.front();
  if (c.width <= 0 || c.height <= 0) return;
  // The ratio is set before the size: 1920 x 1080 sets about 1.78, then _videoSize.
  _cameraState.setAspectRatio(double(c.width) / double(c.height));
  _videoSize.set(VideoSize{double(c.width), double(c.height)});
  logInfo("Video frame size detected: " + std::to_string(c.width) + "x" + std::to_string(c.height));
}

void PlayerVideoController::freeBuffer() {
  std::free(_buffer);
  _buffer = nullptr;
  _bufferCapacity = 0;
}
