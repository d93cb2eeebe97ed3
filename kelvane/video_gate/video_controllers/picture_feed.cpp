#include "kelvane/video_gate/video_controllers/picture_feed.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "kelvane/video_gate/video_controllers/codec_library.h"

namespace {
// Format_RGB32 is 0xffRRGGBB in native order: B, G, R, A in memory on little-endian.
constexpr AVPixelFormat kRgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;

// Memory owned elsewhere, lent to a frame for one conversion.
AVBufferRef* lend(const CodecLibrary& av, const uint8_t* data, size_t size) {
  return av.av_buffer_create(const_cast<uint8_t*>(data), size, [](void*, uint8_t*) {}, nullptr, 0);
}

SwsContext* makeScaler(const CodecLibrary& av, QSize from, AVPixelFormat fromFormat, QSize to, AVPixelFormat toFormat) {
  SwsContext* c = av.sws_alloc_context();
  if (!c) return nullptr;
  av.av_opt_set_int(c, "srcw", from.width(), 0);
  av.av_opt_set_int(c, "srch", from.height(), 0);
  av.av_opt_set_int(c, "src_format", fromFormat, 0);
  av.av_opt_set_int(c, "dstw", to.width(), 0);
  av.av_opt_set_int(c, "dsth", to.height(), 0);
  av.av_opt_set_int(c, "dst_format", toFormat, 0);
  av.av_opt_set_int(c, "sws_flags", SWS_FAST_BILINEAR, 0);
  av.av_opt_set_int(c, "threads", 1, 0);  // the feed's own threads share the work out
  if (av.sws_init_context(c, nullptr, nullptr) < 0) av.sws_freeContext(std::exchange(c, nullptr));
  return c;
}

// An RGB32 image of `size` whose rows have room for a multiple of 16 pixels. libswscale's
// vector conversion to RGB writes whole blocks of pixels: past the end of a row of another
// width (beyond the image's memory on its last row), or, on a row without room for the
// block, leaving the last pixels unwritten.
QImage paddedImage(QSize size) {
  const qsizetype stride = qsizetype((size.width() + 15) & ~15) * 4;
  auto* data = static_cast<uchar*>(std::malloc(size_t(stride) * size_t(size.height())));
  if (!data) return QImage();
  return QImage(data, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* d) { std::free(d); }, data);
}

// One frame's planes as libswscale reads or writes them; the memory is borrowed.
struct FrameView {
  AVPixelFormat format;
  QSize size;
  const uint8_t* data[3];
  int strides[3];
  int planes;
};

bool scaleFrame(const CodecLibrary& av, SwsContext* c, const FrameView& from, const FrameView& to) {
  AVFrame* src = av.av_frame_alloc();
  AVFrame* dst = av.av_frame_alloc();
  bool ok = src && dst;
  auto fill = [&](AVFrame* f, const FrameView& v) {
    f->format = v.format;
    f->width = v.size.width();
    f->height = v.size.height();
    for (int p = 0; p < v.planes; ++p) {
      f->data[p] = const_cast<uint8_t*>(v.data[p]);
      f->linesize[p] = v.strides[p];
      f->buf[p] = lend(av, v.data[p], 1);
      ok = ok && f->buf[p];
    }
  };
  if (ok) {
    fill(src, from);
    fill(dst, to);
  }
  ok = ok && av.sws_scale_frame(c, dst, src) >= 0;
  av.av_frame_free(&src);
  av.av_frame_free(&dst);
  return ok;
}
}  // namespace

PictureFeed::~PictureFeed() { freeScalers(); }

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
  QImage made;
  QImage* out = freeImage(target);
  if (!out) {
    made = paddedImage(target);
    out = &made;
  }
  if (out->isNull()) return false;
  // Nothing is copied but the conversion's output, written while only the pool holds the
  // image, shared from the hand-over on.
  const Planes cropped{{planes[0] + size_t(crop.y()) * strides[0] + crop.x(),
                        planes[1] + size_t(crop.y() / 2) * strides[1] + crop.x() / 2,
                        planes[2] + size_t(crop.y() / 2) * strides[2] + crop.x() / 2},
                       {strides[0], strides[1], strides[2]},
                       crop.size()};
  if (!convert(*_av, cropped, *out)) return false;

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
  _pool.push_back(paddedImage(target));
  return &_pool.back();
}

int PictureFeed::conversionThreads() { return SliceRunner::threadsForCpus(); }

void PictureFeed::freeScalers() {
  if (!_av) return;
  for (SwsContext*& scale : _planeScale) _av->sws_freeContext(std::exchange(scale, nullptr));
  for (Band& band : _bands) _av->sws_freeContext(band.toRgb);
  _bands.clear();
}

bool PictureFeed::makeScalers(const CodecLibrary& av, QSize from, QSize to) {
  freeScalers();
  if (!_runner) _runner = std::make_unique<SliceRunner>(conversionThreads());
  auto chroma = [](QSize s) { return QSize((s.width() + 1) / 2, (s.height() + 1) / 2); };
  _planeScale[0] = makeScaler(av, from, AV_PIX_FMT_GRAY8, to, AV_PIX_FMT_GRAY8);
  _planeScale[1] = makeScaler(av, chroma(from), AV_PIX_FMT_GRAY8, chroma(to), AV_PIX_FMT_GRAY8);
  _planeScale[2] = makeScaler(av, chroma(from), AV_PIX_FMT_GRAY8, chroma(to), AV_PIX_FMT_GRAY8);
  bool ok = _planeScale[0] && _planeScale[1] && _planeScale[2];
  // Twice as many bands as threads, so that a helper that starts late still takes some;
  // each starts on an even row, where a chroma row does.
  const int threads = _runner->threads();
  const int count = threads > 1 ? 2 * threads : 1;
  const int rowsEach = ((to.height() + count - 1) / count + 1) & ~1;
  for (int top = 0; ok && top < to.height(); top += rowsEach) {
    const QSize rows(to.width(), std::min(rowsEach, to.height() - top));
    _bands.push_back({top, rows.height(), makeScaler(av, rows, AV_PIX_FMT_YUV420P, rows, kRgb32)});
    ok = _bands.back().toRgb != nullptr;
  }
  if (!ok) freeScalers();
  return ok;
}

bool PictureFeed::convert(const CodecLibrary& av, const Planes& from, QImage& out) {
  const QSize target = out.size();
  if (_bands.empty() || from.size != _scaleFrom || target != _scaleTo) {
    _scaleFrom = from.size;
    _scaleTo = target;
    if (!makeScalers(av, from.size, target)) return false;
    // Rows 64-byte aligned with room to spare and 64 bytes more at the end: the vector
    // code of the RGB pass reads whole blocks, past the width.
    const int lumaStride = (target.width() + 63) & ~63;
    const int chromaStride = ((target.width() + 1) / 2 + 63) & ~63;
    const size_t chromaRows = size_t(target.height() + 1) / 2;
    _scaled.assign(size_t(lumaStride) * size_t(target.height()) + 2 * size_t(chromaStride) * chromaRows + 128, 0);
    _scaledStrides[0] = lumaStride;
    _scaledStrides[1] = _scaledStrides[2] = chromaStride;
  }
  const int* st = _scaledStrides;
  uint8_t* scaled[3];
  scaled[0] = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(_scaled.data()) + 63) & ~uintptr_t(63));
  scaled[1] = scaled[0] + size_t(st[0]) * size_t(target.height());
  scaled[2] = scaled[1] + size_t(st[1]) * size_t((target.height() + 1) / 2);
  std::atomic<bool> ok{true};
  _runner->run(3, [&](int plane, int) {
    const QSize fromSize = plane == 0 ? from.size : QSize((from.size.width() + 1) / 2, (from.size.height() + 1) / 2);
    const QSize toSize = plane == 0 ? target : QSize((target.width() + 1) / 2, (target.height() + 1) / 2);
    const FrameView source{AV_PIX_FMT_GRAY8, fromSize, {from.data[plane]}, {from.strides[plane]}, 1};
    const FrameView made{AV_PIX_FMT_GRAY8, toSize, {scaled[plane]}, {st[plane]}, 1};
    if (!scaleFrame(av, _planeScale[plane], source, made)) ok.store(false);
  });
  if (!ok.load()) return false;
  uchar* const rgb = out.bits();  // once: bits() counts a detach each time
  _runner->run(int(_bands.size()), [&](int index, int) {
    const Band& band = _bands[size_t(index)];
    const size_t top = size_t(band.top), chromaTop = top / 2;
    const QSize rows(target.width(), band.rows);
    const FrameView scaledRows{AV_PIX_FMT_YUV420P, rows,
                               {scaled[0] + top * size_t(st[0]), scaled[1] + chromaTop * size_t(st[1]),
                                scaled[2] + chromaTop * size_t(st[2])},
                               {st[0], st[1], st[2]}, 3};
    const FrameView rgbRows{kRgb32, rows, {rgb + top * size_t(out.bytesPerLine())}, {int(out.bytesPerLine())}, 1};
    if (!scaleFrame(av, band.toRgb, scaledRows, rgbRows)) ok.store(false);
  });
  return ok.load();
}
