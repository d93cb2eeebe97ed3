#include "kelvane/video_gate/video_controllers/live_video_player.h"

#include <QThreadPool>

#include <cstring>

#include "kelvane/video_gate/video_controllers/codec_library.h"
#include "kelvane/video_gate/video_controllers/slice_runner.h"

namespace {

AVCodecID codecIdOf(LiveVideoCodec codec) {
  switch (codec) {
    case LiveVideoCodec::vp8: return AV_CODEC_ID_VP8;
    case LiveVideoCodec::vp9: return AV_CODEC_ID_VP9;
    case LiveVideoCodec::h264: return AV_CODEC_ID_H264;
    case LiveVideoCodec::h265: return AV_CODEC_ID_HEVC;
    case LiveVideoCodec::none: break;
  }
  return AV_CODEC_ID_NONE;
}

// A decoded picture of another pixel format, converted to planar 4:2:0 into a buffer of
// its own (what the feed and a sink take); kept to be converted again for a new request.
struct ConvertedPicture {
  std::vector<uint8_t> bytes;
  uint8_t* planes[3] = {};
  int strides[3] = {};
  QSize size;

  bool isValid() const { return !size.isEmpty(); }
  void clear() { size = QSize(); }
  // Room for a picture of that size; the planes' rows 32-byte aligned for the converter.
  void reserve(QSize pictureSize) {
    const int w = pictureSize.width(), h = pictureSize.height();
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    strides[0] = (w + 31) & ~31;
    strides[1] = strides[2] = (cw + 31) & ~31;
    const size_t luma = size_t(strides[0]) * size_t(h), chroma = size_t(strides[1]) * size_t(ch);
    bytes.resize(luma + 2 * chroma);
    planes[0] = bytes.data();
    planes[1] = planes[0] + luma;
    planes[2] = planes[1] + chroma;
    size = pictureSize;
  }
};

// One open decoder; lives on the worker thread only. Its codec library is the one it was
// first opened with; a library that did not load opens nothing.
class Decoder {
 public:
  explicit Decoder(LiveVideoPlayer::CodecLoader codecs) : _codecs(codecs) {}
  ~Decoder() { close(); }

  bool isOpenFor(LiveVideoCodec codec) const { return _ctx && _codec == codec; }
  // The codec library did not load: no decoder ever opens.
  bool libraryMissing() const { return _libraryMissing; }

  bool open(LiveVideoCodec codec, bool lowDelay) {
    close();
    const AVCodecID id = codecIdOf(codec);
    if (id == AV_CODEC_ID_NONE) return false;
    if (!_av) {
      const CodecLibraryLoad& load = _codecs();
      _libraryMissing = !load.library;
      if (_libraryMissing) return false;
      _av = &*load.library;
    }
    const CodecLibrary& av = *_av;
    const AVCodec* dec = av.avcodec_find_decoder(id);
    if (!dec) return false;
    _ctx = av.avcodec_alloc_context3(dec);
    if (!_ctx) return false;
    if (lowDelay) _ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Frame threading delays output by one frame per extra thread; slice threads do not.
    // A slice for each participant of the runner, which runs the slices (libavcodec's own
    // threads would wait for each other; see slice_runner.h).
    if (!_slices) _slices = std::make_unique<SliceRunner>(SliceRunner::threadsForCpus());
    _ctx->thread_type = FF_THREAD_SLICE;
    _ctx->thread_count = _slices->threads();
    if (av.avcodec_open2(_ctx, dec, nullptr) < 0) {
      close();
      return false;
    }
    // Only the independent slices of execute(): execute2's jobs (H.265's rows, VP8's
    // partitions) wait for each other's progress on the thread libavcodec gave each.
    if (_ctx->active_thread_type & FF_THREAD_SLICE) {
      _ctx->opaque = _slices.get();
      _ctx->execute = runSlices;
    }
    // H.264/H.265 arrive as elementary stream access units; each appended buffer is one
    // whole frame, so the parser must not wait for the next start code.
    if (id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_HEVC) {
      _parser = av.av_parser_init(id);
      if (!_parser) {
        close();
        return false;
      }
      _parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    _pkt = av.av_packet_alloc();
    _frame = av.av_frame_alloc();
    if (!_pkt || !_frame) {
      close();
      return false;
    }
    _codec = codec;
    return true;
  }

  void close() {
    if (!_av) return;
    const CodecLibrary& av = *_av;
    av.av_frame_free(&_kept);
    if (_parser) av.av_parser_close(_parser);
    _parser = nullptr;
    av.avcodec_free_context(&_ctx);
    av.av_packet_free(&_pkt);
    av.av_frame_free(&_frame);
    av.sws_freeContext(_sws);
    _sws = nullptr;
    _codec = LiveVideoCodec::none;
  }

  // Feeds one padded payload; calls onFrame for every picture that decodes from it.
  template <typename F>
  void decode(const uint8_t* data, size_t size, bool discardCorrupt, F&& onFrame) {
    const CodecLibrary& av = *_av;
    if (_parser) {
      while (size > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av.av_parser_parse2(_parser, _ctx, &out, &outSize, data, int(size), AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (used < 0) return;
        data += used;
        size -= size_t(used);
        if (outSize > 0) sendAndReceive(out, outSize, discardCorrupt, onFrame);
        if (used == 0 && outSize == 0) break;
      }
    } else {
      sendAndReceive(const_cast<uint8_t*>(data), int(size), discardCorrupt, onFrame);
    }
  }

  // Holds on to a decoded planar 4:2:0 picture (a reference to the decoder's buffers, no
  // copy), so that it can be converted again for a new request; the previous goes.
  void keep(const AVFrame* f) {
    const CodecLibrary& av = *_av;
    if (!_kept) _kept = av.av_frame_alloc();
    if (!_kept) return;
    av.av_frame_unref(_kept);
    if (av.av_frame_ref(_kept, f) < 0) av.av_frame_unref(_kept);
  }
  void forgetKept() {
    if (_kept) _av->av_frame_unref(_kept);
  }
  // The picture kept, or null.
  const AVFrame* kept() const { return _kept && _kept->data[0] ? _kept : nullptr; }

  // Converts a decoded picture of another pixel format into a planar 4:2:0 one; false
  // (and `out` as it was) when it cannot.
  bool toPlanar420(const AVFrame* f, ConvertedPicture& out) {
    const CodecLibrary& av = *_av;
    const int w = f->width, h = f->height;
    if (w <= 0 || h <= 0) return false;
    const auto fmt = AVPixelFormat(f->format);
    _sws = av.sws_getCachedContext(_sws, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr,
                                nullptr);
    if (!_sws) return false;
    out.reserve(QSize(w, h));
    uint8_t* dst[4] = {out.planes[0], out.planes[1], out.planes[2], nullptr};
    int dstStride[4] = {out.strides[0], out.strides[1], out.strides[2], 0};
    av.sws_scale(_sws, f->data, f->linesize, 0, h, dst, dstStride);
    return true;
  }

 private:
  // AVCodecContext::execute on the context's runner.
  static int runSlices(AVCodecContext* c, int (*func)(AVCodecContext*, void*), void* arg, int* ret, int count,
                       int size) {
    static_cast<SliceRunner*>(c->opaque)->run(count, [&](int job, int) {
      const int r = func(c, static_cast<char*>(arg) + size_t(job) * size_t(size));
      if (ret) ret[job] = r;
    });
    return 0;
  }

  template <typename F>
  void sendAndReceive(uint8_t* data, int size, bool discardCorrupt, F&& onFrame) {
    const CodecLibrary& av = *_av;
    _pkt->data = data;
    _pkt->size = size;
    const int sent = av.avcodec_send_packet(_ctx, _pkt);
    _pkt->data = nullptr;
    _pkt->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return;  // a corrupt packet: wait for the next
    while (av.avcodec_receive_frame(_ctx, _frame) == 0) {
      const bool corrupt = (_frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || _frame->decode_error_flags != 0;
      if (!(discardCorrupt && corrupt)) onFrame(_frame);
      av.av_frame_unref(_frame);
    }
  }

  LiveVideoPlayer::CodecLoader _codecs;
  std::unique_ptr<SliceRunner> _slices;  // from the first decoder opened
  const CodecLibrary* _av = nullptr;
  bool _libraryMissing = false;
  LiveVideoCodec _codec = LiveVideoCodec::none;
  AVCodecContext* _ctx = nullptr;
  AVCodecParserContext* _parser = nullptr;
  AVPacket* _pkt = nullptr;
  AVFrame* _frame = nullptr;
  AVFrame* _kept = nullptr;
  SwsContext* _sws = nullptr;
};

}  // namespace

// Held by the player and by its worker thread, so that either may go first: the worker
// takes jobs from it and hands pictures back through it to the player while `owner` names
// one; the player clears `owner` when it goes, and a worker still decoding then finishes
// alone and ends. Everything here is read and written under `mutex`; `feed` and `codecs`
// never change.
struct LiveVideoPlayer::Shared {
  explicit Shared(CodecLoader loader) : codecs(loader) {}

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  uint64_t generation = 1;
  DecoderSettings settings;
  bool quit = false;
  std::shared_ptr<const VideoSinkOutput::Frame> latestFrame;
  bool latestPicture = false;  // a picture waits (its frame only while a sink is attached)
  int latestWidth = 0, latestHeight = 0;
  uint64_t latestGeneration = 0;
  bool failed = false;
  bool libraryMissing = false;
  bool deliveryPosted = false;
  bool busy = false;
  const VideoSinkOutput* sinkOutput = nullptr;  // while a sink is attached: what makes its frames
  bool reconvert = false;
  LiveVideoPlayer* owner = nullptr;
  const CodecLoader codecs;
  const std::shared_ptr<PictureFeed> feed = std::make_shared<PictureFeed>();

  // Worker side, under the mutex: asks the owner's event loop to take what was handed
  // over, once until it has; nothing once the owner is gone (a queued call dies with it).
  void postDelivery() {
    if (!owner || std::exchange(deliveryPosted, true)) return;
    LiveVideoPlayer* player = owner;
    QMetaObject::invokeMethod(player, [player] { player->deliverPending(); }, Qt::QueuedConnection);
  }
  // Worker side: hands a decoded picture over (newest only). The frame is absent while no
  // sink is attached.
  void publish(uint64_t forGeneration, std::shared_ptr<const VideoSinkOutput::Frame> frame, int width,
               int height) {
    std::lock_guard lock(mutex);
    if (forGeneration != generation) return;
    latestFrame = std::move(frame);  // replaces a picture the event loop has not taken yet
    latestPicture = true;
    latestWidth = width;
    latestHeight = height;
    latestGeneration = forGeneration;
    postDelivery();
  }
  void publishFailure(uint64_t forGeneration, bool missing) {
    std::lock_guard lock(mutex);
    if (forGeneration != generation) return;
    failed = true;
    libraryMissing = libraryMissing || missing;
    postDelivery();
  }
};

std::string MediaStatus::toString() const {
  if (flags == noMedia) return "NoMedia";
  static const std::pair<Flag, const char*> names[] = {
      {unloaded, "Unloaded"}, {loading, "Loading"},     {loaded, "Loaded"}, {prepared, "Prepared"},
      {stalled, "Stalled"},   {buffering, "Buffering"}, {buffered, "Buffered"}, {end, "End"},
      {seeking, "Seeking"},   {invalid, "Invalid"},
  };
  std::string text;
  for (const auto& [flag, name] : names) {
    if (!has(flag)) continue;
    if (!text.empty()) text += "|";
    text += name;
  }
  return text;
}

LiveVideoPlayer::LiveVideoPlayer(QObject* parent, CodecLoader codecs, SinkModuleLoader sinks)
    : QObject(parent), _sinks(sinks), _shared(std::make_shared<Shared>(codecs)) {
  _shared->owner = this;
  // A new request converts the last picture again, so a new or resized item does not
  // wait for the next frame (nor, while the aircraft is away, go without one).
  _shared->feed->setOnRequest(this, [shared = _shared] {
    {
      std::lock_guard lock(shared->mutex);
      shared->reconvert = true;
    }
    shared->wake.notify_one();
  });
  _worker = std::thread([shared = _shared] { workerLoop(shared); });
}

LiveVideoPlayer::~LiveVideoPlayer() {
  // The feed's hook wakes this worker; once cleared it is not called any more. The feed
  // itself may outlive the player in an item that holds it.
  _shared->feed->clearOnRequest(this);
  bool decoding = false;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->quit = true;
    _shared->jobs.clear();
    _shared->owner = nullptr;
    _shared->sinkOutput = nullptr;
    decoding = _shared->busy;
  }
  _shared->wake.notify_all();
  // An idle worker ends at once and is joined; one in the middle of a decode is not
  // waited for (the decode may never return): it ends on its own once that is over.
  if (!_worker.joinable()) return;
  if (decoding) _worker.detach();
  else _worker.join();
}

const std::shared_ptr<PictureFeed>& LiveVideoPlayer::pictureFeed() const { return _shared->feed; }

LiveVideoPlayer::CodecLoader LiveVideoPlayer::defaultCodecs() { return processCodecLibrary; }

void LiveVideoPlayer::warmUpDecoding() {
  QThreadPool::globalInstance()->start([] { (void)processCodecLibrary(); });
}

void LiveVideoPlayer::setGlobalOption(const std::string& name, const std::string& value) {
  if (name == "log") setCodecLogLevel(value == "off" ? AV_LOG_QUIET : AV_LOG_WARNING);
}

void LiveVideoPlayer::setState(PlayerState state) {
  if (state == _state) return;
  _state = state;
  resetPipeline();
  if (state == PlayerState::playing) {
    setStatus(MediaStatus{_media.empty() ? MediaStatus::noMedia : MediaStatus::loading});
  } else {
    setStatus(MediaStatus{_media.empty() ? MediaStatus::noMedia : MediaStatus::unloaded});
  }
}

void LiveVideoPlayer::setMedia(const std::string& media) {
  _media = media;
  resetPipeline();
  if (media.empty())
    setStatus(MediaStatus{MediaStatus::noMedia});
  else
    setStatus(MediaStatus{_state == PlayerState::playing ? MediaStatus::loading : MediaStatus::unloaded});
}

void LiveVideoPlayer::setBufferRange(int64_t minMs, int64_t maxMs, bool drop) {
  _bufferMinMs = minMs;
  _bufferMaxMs = maxMs;
  _bufferDrop = drop;
}

void LiveVideoPlayer::setProperty(const std::string& name, const std::string& value) {
  _properties[name] = value;
  std::lock_guard lock(_shared->mutex);
  if (name == "avcodec.flags") _shared->settings.lowDelay = value.find("low_delay") != std::string::npos;
  if (name == "avformat.fflags") _shared->settings.discardCorrupt = value.find("discardcorrupt") != std::string::npos;
}

std::string LiveVideoPlayer::property(const std::string& name) const {
  auto it = _properties.find(name);
  return it == _properties.end() ? std::string() : it->second;
}

Subscription LiveVideoPlayer::onMediaStatusChanged(std::function<void(MediaStatus, MediaStatus)> fn) {
  return _statusChanges.listen([fn = std::move(fn)](const std::pair<MediaStatus, MediaStatus>& c) {
    fn(c.first, c.second);
  });
}

MediaInfo LiveVideoPlayer::mediaInfo() const {
  MediaInfo info;
  if (_width > 0 && _height > 0) info.videoStreams.push_back({_width, _height});
  return info;
}

void LiveVideoPlayer::setCodec(LiveVideoCodec codec) { _codec = codec; }

bool LiveVideoPlayer::appendBuffer(const uint8_t* data, size_t size, int /*flags*/) {
  if (_state != PlayerState::playing || _media != liveMedia || !data || size == 0) return false;
  Job job{0, _codec, std::vector<uint8_t>(size + AV_INPUT_BUFFER_PADDING_SIZE, 0), size};
  std::memcpy(job.data.data(), data, size);
  {
    std::lock_guard lock(_shared->mutex);
    job.generation = _shared->generation;
    if (_shared->jobs.size() >= maxPendingPackets) _shared->jobs.clear();
    _shared->jobs.push_back(std::move(job));
  }
  _shared->wake.notify_one();
  return true;
}

bool LiveVideoPlayer::isIdle() {
  std::lock_guard lock(_shared->mutex);
  return _shared->jobs.empty() && !_shared->busy && !_shared->reconvert;
}

const VideoSinkOutput* LiveVideoPlayer::outputFor(QObject* sink, SinkModuleLoader sinks) {
  if (!sink) return nullptr;
  const VideoSinkOutput* output = sinks().output;
  return output && output->isSink(sink) ? output : nullptr;
}

bool LiveVideoPlayer::setVideoSink(QObject* sink) {
  _sinkOutput = outputFor(sink, _sinks);
  _sink = _sinkOutput ? sink : nullptr;
  std::lock_guard lock(_shared->mutex);
  _shared->sinkOutput = _sinkOutput;
  return _sinkOutput || !sink;
}

void LiveVideoPlayer::updateTexture() {
  const bool live = _state == PlayerState::playing && _media == liveMedia;
  _textureId.set(live ? std::optional<int64_t>(1) : std::nullopt);
}

void LiveVideoPlayer::setStatus(MediaStatus status) {
  if (status == _status) return;
  const MediaStatus old = _status;
  _status = status;
  _statusChanges.add({status, old});
}

void LiveVideoPlayer::resetPipeline() {
  {
    std::lock_guard lock(_shared->mutex);
    ++_shared->generation;
    _shared->jobs.clear();
    _shared->latestFrame = nullptr;
    _shared->latestPicture = false;
    _shared->failed = false;
  }
  _width = 0;
  _height = 0;
}

namespace {

bool isPlanar420(const AVFrame* f) {
  const auto fmt = AVPixelFormat(f->format);
  return fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

void LiveVideoPlayer::workerLoop(std::shared_ptr<Shared> s) {
  Decoder decoder(s->codecs);
  uint64_t decoderGeneration = 0;
  // The last picture of another pixel format, converted: kept to be converted again when
  // the item's request changes (a planar 4:2:0 one the decoder keeps itself). Both belong
  // to the session of decoderGeneration.
  ConvertedPicture last;
  for (;;) {
    std::optional<Job> job;
    DecoderSettings settings;
    bool current = false;
    {
      std::unique_lock lock(s->mutex);
      s->wake.wait(lock, [&s] { return s->quit || !s->jobs.empty() || s->reconvert; });
      if (s->quit) return;
      if (!s->jobs.empty()) {
        job = std::move(s->jobs.front());
        s->jobs.pop_front();
      } else {
        s->reconvert = false;
        current = decoderGeneration == s->generation;
      }
      settings = s->settings;
      s->busy = true;
    }
    struct Done {
      Shared* s;
      ~Done() {
        std::lock_guard lock(s->mutex);
        s->busy = false;
      }
    } done{s.get()};
    PictureFeed& feed = *s->feed;
    if (!job) {
      if (!current) {
        last.clear();
        decoder.forgetKept();
      }
      if (const AVFrame* k = decoder.kept()) {
        const uint8_t* planes[3] = {k->data[0], k->data[1], k->data[2]};
        const int strides[3] = {k->linesize[0], k->linesize[1], k->linesize[2]};
        feed.offer(planes, strides, QSize(k->width, k->height));
      } else if (last.isValid()) {
        feed.offer(last.planes, last.strides, last.size);
      }
      continue;
    }
    // A new play session or another codec starts from a fresh decoder.
    if (job->generation != decoderGeneration || !decoder.isOpenFor(job->codec)) {
      decoderGeneration = job->generation;
      last.clear();
      if (!decoder.open(job->codec, settings.lowDelay)) {
        s->publishFailure(job->generation, decoder.libraryMissing());
        continue;
      }
    }
    decoder.decode(job->data.data(), job->size, settings.discardCorrupt, [&](const AVFrame* f) {
      if (f->width <= 0 || f->height <= 0) return;
      // The painted picture first: it is what the window waits for on that path.
      const bool planar = isPlanar420(f);
      const uint8_t* planes[3] = {f->data[0], f->data[1], f->data[2]};
      const int strides[3] = {f->linesize[0], f->linesize[1], f->linesize[2]};
      if (planar) {
        feed.offer(planes, strides, QSize(f->width, f->height));
        decoder.keep(f);
        last.clear();
      } else {
        if (!decoder.toPlanar420(f, last)) return;
        decoder.forgetKept();
        feed.offer(last.planes, last.strides, last.size);
      }
      // A sink's frame is a copy of its own, made only while one is attached. Asked again
      // for each picture: a player that went while this worker decodes (it is then left
      // to finish on its own, maybe while the process ends) has taken the sink away.
      const VideoSinkOutput* sink;
      {
        std::lock_guard lock(s->mutex);
        sink = s->sinkOutput;
      }
      std::shared_ptr<const VideoSinkOutput::Frame> frame;
      if (sink) {
        frame = planar ? sink->copy(planes, strides, QSize(f->width, f->height))
                       : sink->copy(last.planes, last.strides, last.size);
        if (!frame) return;
      }
      s->publish(job->generation, std::move(frame), f->width, f->height);
    });
  }
}

void LiveVideoPlayer::deliverPending() {
  std::shared_ptr<const VideoSinkOutput::Frame> frame;
  bool picture = false;
  int width = 0, height = 0;
  bool failed = false;
  bool libraryMissing = false;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->deliveryPosted = false;
    libraryMissing = _shared->libraryMissing;
    frame = std::exchange(_shared->latestFrame, nullptr);
    picture = std::exchange(_shared->latestPicture, false);
    width = _shared->latestWidth;
    height = _shared->latestHeight;
    failed = std::exchange(_shared->failed, false);
  }
  if (libraryMissing) _codecsMissing.set(true);
  if (failed) {
    setStatus(MediaStatus{MediaStatus::invalid});
    return;
  }
  if (!picture || _state != PlayerState::playing) return;
  if (width != _width || height != _height) {
    // A new picture size is a newly loaded medium for the listeners.
    if (_width != 0) setStatus(MediaStatus{MediaStatus::loading});
    _width = width;
    _height = height;
    setStatus(MediaStatus{MediaStatus::loaded | MediaStatus::prepared | MediaStatus::buffered});
  }
  ++_framesPresented;
  if (_sink && _sinkOutput && frame) _sinkOutput->show(_sink, *frame);
  if (onFramePresented) onFramePresented();
}
