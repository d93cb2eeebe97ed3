#include "kelvane/video_gate/video_controllers/picture_feed.h"

#include <utility>

#include <QVariant>
#include <QVideoSink>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {
constexpr const char* kFeedProperty = "_kelvane_picture_feed";
}

std::shared_ptr<PictureFeed> PictureFeed::of(QVideoSink* sink) {
  if (!sink) return nullptr;
  const QVariant held = sink->property(kFeedProperty);
  if (held.canConvert<std::shared_ptr<PictureFeed>>()) {
    if (auto feed = held.value<std::shared_ptr<PictureFeed>>()) return feed;
  }
  auto feed = std::make_shared<PictureFeed>();
  sink->setProperty(kFeedProperty, QVariant::fromValue(feed));
  return feed;
}

PictureFeed::~PictureFeed() { sws_freeContext(_sws); }

void PictureFeed::request(QSize target, CropRule crop) {
  std::lock_guard lock(_mutex);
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
}

void PictureFeed::clearReceiver() {
  std::lock_guard lock(_mutex);
  _context = nullptr;
  _ready = nullptr;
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

  // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, A in memory on little-endian.
  constexpr AVPixelFormat rgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
  _sws = sws_getCachedContext(_sws, crop.width(), crop.height(), AV_PIX_FMT_YUV420P, target.width(), target.height(),
                              rgb32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!_sws) return false;
  QImage made;
  QImage* out = freeImage(target);
  if (!out) {
    made = QImage(target, QImage::Format_RGB32);
    out = &made;
  }
  if (out->isNull()) return false;
  const uint8_t* src[4] = {planes[0] + size_t(crop.y()) * strides[0] + crop.x(),
                           planes[1] + size_t(crop.y() / 2) * strides[1] + crop.x() / 2,
                           planes[2] + size_t(crop.y() / 2) * strides[2] + crop.x() / 2, nullptr};
  const int srcStride[4] = {strides[0], strides[1], strides[2], 0};
  // Written while only the pool holds it (no copy), shared from the hand-over on.
  uint8_t* dst[4] = {out->bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {int(out->bytesPerLine()), 0, 0, 0};
  sws_scale(_sws, src, srcStride, 0, crop.height(), dst, dstStride);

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
