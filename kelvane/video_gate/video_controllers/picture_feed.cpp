#include "kelvane/video_gate/video_controllers/picture_feed.h"

#include <utility>

#include "kelvane/video_gate/video_controllers/codec_library.h"

namespace {
// libswscale's slice threads for one conversion: a 1080p picture takes several
// milliseconds on one core, which the window would wait for.
constexpr int kScaleThreads = 4;

// Memory owned elsewhere, lent to a frame for one conversion.
AVBufferRef* lend(const CodecLibrary& av, const uint8_t* data, size_t size) {
  return av.av_buffer_create(const_cast<uint8_t*>(data), size, [](void*, uint8_t*) {}, nullptr, 0);
}

SwsContext* makeScaler(const CodecLibrary& av, QSize from, QSize to) {
  // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, A in memory on little-endian.
  constexpr AVPixelFormat rgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
  SwsContext* c = av.sws_alloc_context();
  if (!c) return nullptr;
  av.av_opt_set_int(c, "srcw", from.width(), 0);
  av.av_opt_set_int(c, "srch", from.height(), 0);
  av.av_opt_set_int(c, "src_format", AV_PIX_FMT_YUV420P, 0);
  av.av_opt_set_int(c, "dstw", to.width(), 0);
  av.av_opt_set_int(c, "dsth", to.height(), 0);
  av.av_opt_set_int(c, "dst_format", rgb32, 0);
  av.av_opt_set_int(c, "sws_flags", SWS_FAST_BILINEAR, 0);
  av.av_opt_set_int(c, "threads", kScaleThreads, 0);
  if (av.sws_init_context(c, nullptr, nullptr) < 0) av.sws_freeContext(std::exchange(c, nullptr));
  return c;
}
}  // namespace

PictureFeed::~PictureFeed() {
  if (_av) _av->sws_freeContext(_sws);
}

void PictureFeed::request(const QObject* context, QSize target, CropRule crop) {
  std::lock_guard lock(_mutex);
  if (!context || context != _context.data()) return;
  if (target.isEmpty()) target = QSize();
  const bool changed = target != _target;
  _target = target;
  _crop = std::move(crop);
  // Under the lock: the owner's clearOnRequest() waits for a call under way.
  if (changed && !target.isEmpty() && _onRequest) _onRequest();
}

QSize PictureFeed::target() const {
  std::lock_guard lock(_mutex);
  return _target;
}

void PictureFeed::setReceiver(QObject* context, std::function<void()> ready) {
  std::lock_guard lock(_mutex);
  _context = context;
  _ready = std::move(ready);
  _readyPosted = false;
  _target = QSize();
  _crop = nullptr;
  _done.reset();
}

void PictureFeed::clearReceiver(const QObject* context) {
  std::lock_guard lock(_mutex);
  if (!context || context != _context.data()) return;
  _context = nullptr;
  _ready = nullptr;
  _target = QSize();
  _crop = nullptr;
  _done.reset();
}

std::optional<QImage> PictureFeed::take() {
  std::lock_guard lock(_mutex);
  _readyPosted = false;
  return std::exchange(_done, std::nullopt);
}

void PictureFeed::setOnRequest(const void* owner, std::function<void()> fn) {
  std::lock_guard lock(_mutex);
  _hookOwner = owner;
  _onRequest = std::move(fn);
}

void PictureFeed::clearOnRequest(const void* owner) {
  std::lock_guard lock(_mutex);
  if (_hookOwner != owner) return;
  _hookOwner = nullptr;
  _onRequest = nullptr;
}

bool PictureFeed::offer(const uint8_t* const planes[3], const int strides[3], QSize size) {
  QSize target;
  CropRule rule;
  {
    std::lock_guard lock(_mutex);
    if (_target.isEmpty() || !_ready) return false;
    target = _target;
    rule = _crop;
  }
  if (size.isEmpty()) return false;
  QRect crop = rule ? rule(size, target) : QRect(QPoint(0, 0), size);
  crop = crop.intersected(QRect(QPoint(0, 0), size));
  // Chroma is sampled on even positions.
  crop.moveLeft(crop.x() & ~1);
  crop.moveTop(crop.y() & ~1);
  if (crop.isEmpty()) return false;

  if (!_av) {
    const CodecLibraryLoad& load = processCodecLibrary();
    if (!load.library) return false;
    _av = &*load.library;
  }
  const CodecLibrary& av = *_av;
  if (!_sws || crop.size() != _swsFrom || target != _swsTo) {
    av.sws_freeContext(_sws);
    _sws = makeScaler(av, crop.size(), target);
    _swsFrom = crop.size();
    _swsTo = target;
  }
  if (!_sws) return false;
  QImage made;
  QImage* out = freeImage(target);
  if (!out) {
    made = QImage(target, QImage::Format_RGB32);
    out = &made;
  }
  if (out->isNull()) return false;
  // Both frames only borrow their memory: nothing is copied but the conversion's output,
  // written while only the pool holds the image, shared from the hand-over on.
  AVFrame* src = av.av_frame_alloc();
  AVFrame* dst = av.av_frame_alloc();
  bool scaled = false;
  if (src && dst) {
    src->format = AV_PIX_FMT_YUV420P;
    src->width = crop.width();
    src->height = crop.height();
    src->data[0] = const_cast<uint8_t*>(planes[0]) + size_t(crop.y()) * strides[0] + crop.x();
    src->data[1] = const_cast<uint8_t*>(planes[1]) + size_t(crop.y() / 2) * strides[1] + crop.x() / 2;
    src->data[2] = const_cast<uint8_t*>(planes[2]) + size_t(crop.y() / 2) * strides[2] + crop.x() / 2;
    for (int p = 0; p < 3; ++p) {
      src->linesize[p] = strides[p];
      src->buf[p] = lend(av, planes[p], 1);
    }
    dst->format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    dst->width = target.width();
    dst->height = target.height();
    dst->data[0] = out->bits();
    dst->linesize[0] = int(out->bytesPerLine());
    dst->buf[0] = lend(av, out->bits(), size_t(out->sizeInBytes()));
    scaled = src->buf[0] && src->buf[1] && src->buf[2] && dst->buf[0] && av.sws_scale_frame(_sws, dst, src) >= 0;
  }
  av.av_frame_free(&src);
  av.av_frame_free(&dst);
  if (!scaled) return false;

  std::lock_guard lock(_mutex);
  if (!_ready || !_context) return false;  // the receiver went meanwhile
  _done = *out;  // a picture not taken yet is replaced
  if (!std::exchange(_readyPosted, true)) QMetaObject::invokeMethod(_context.data(), _ready, Qt::QueuedConnection);
  return true;
}

QImage* PictureFeed::freeImage(QSize target) {
  std::erase_if(_pool, [&](const QImage& i) { return i.size() != target && i.isDetached(); });
  for (QImage& image : _pool) {
    if (image.size() == target && image.isDetached()) return &image;
  }
  if (_pool.size() >= kPoolSize) return nullptr;
  _pool.emplace_back(target, QImage::Format_RGB32);
  return &_pool.back();
}
