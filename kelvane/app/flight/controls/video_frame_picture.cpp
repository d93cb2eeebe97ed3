#include "kelvane/app/flight/controls/video_frame_picture.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWindow>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "kelvane/app/flight/controls/flight_controls_rules.h"

// The worker of one VideoFramePicture. convert() and take() are called on the event
// loop; everything else runs on the worker thread. `ready` is called on the worker after
// a picture was finished while none was waiting to be taken.
class PictureConverter {
 public:
  explicit PictureConverter(std::function<void()> ready) : _ready(std::move(ready)) {
    _thread = std::thread([this] { run(); });
  }
  ~PictureConverter() {
    {
      std::lock_guard lock(_mutex);
      _quit = true;
      _job.reset();
    }
    _wake.notify_all();
    _thread.join();
    sws_freeContext(_sws);
  }

  // Replaces a frame that the worker has not started on.
  void convert(QVideoFrame frame, QSize target) {
    {
      std::lock_guard lock(_mutex);
      _job.emplace(std::move(frame), target);
    }
    _wake.notify_one();
  }

  std::optional<QImage> take() {
    std::lock_guard lock(_mutex);
    _readyPosted = false;
    return std::exchange(_done, std::nullopt);
  }

 private:
  void run() {
    for (;;) {
      std::pair<QVideoFrame, QSize> job;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _quit || _job; });
        if (_quit) return;
        job = std::move(*_job);
        _job.reset();
      }
      QImage picture = render(job.first, job.second);
      job.first = QVideoFrame();  // the player's buffer goes back as soon as it is read
      if (picture.isNull()) continue;
      bool post = false;
      {
        std::lock_guard lock(_mutex);
        _done = std::move(picture);  // a picture the event loop has not taken is replaced
        post = !std::exchange(_readyPosted, true);
      }
      if (post) _ready();
    }
  }

  // The cropped and scaled picture of target size, or a null image.
  QImage render(QVideoFrame& frame, QSize target) {
    if (!frame.isValid() || target.isEmpty()) return {};
    const flightcontrols::PictureCrop crop =
        flightcontrols::coverCrop(target.width(), target.height(), frame.width(), frame.height());
    if (crop.width <= 0 || crop.height <= 0) return {};
    if (frame.pixelFormat() != QVideoFrameFormat::Format_YUV420P) {
      const QImage whole = frame.toImage();
      if (whole.isNull()) return {};
      return whole.copy(crop.x, crop.y, crop.width, crop.height)
          .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);
    }
    if (!frame.map(QVideoFrame::ReadOnly)) return {};
    // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, A in memory on little-endian.
    constexpr AVPixelFormat rgb32 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB;
    _sws = sws_getCachedContext(_sws, crop.width, crop.height, AV_PIX_FMT_YUV420P, target.width(), target.height(),
                                rgb32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    QImage made;
    QImage* out = freeImage(target);
    if (!out) {
      made = QImage(target, QImage::Format_RGB32);
      out = &made;
    }
    if (!_sws || out->isNull()) {
      frame.unmap();
      return {};
    }
    const uint8_t* src[4] = {frame.bits(0) + size_t(crop.y) * frame.bytesPerLine(0) + crop.x,
                             frame.bits(1) + size_t(crop.y / 2) * frame.bytesPerLine(1) + crop.x / 2,
                             frame.bits(2) + size_t(crop.y / 2) * frame.bytesPerLine(2) + crop.x / 2, nullptr};
    const int srcStride[4] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2), 0};
    // Written while only the pool holds it (no copy), shared from the return on.
    uint8_t* dst[4] = {out->bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {int(out->bytesPerLine()), 0, 0, 0};
    sws_scale(_sws, src, srcStride, 0, crop.height, dst, dstStride);
    frame.unmap();
    return *out;
  }

  // An image of the pool of the target size that nobody else holds (the event loop lets
  // go of its picture when it takes the next), added when there is none; null when the
  // pool is full and busy. Images of another size are dropped once free.
  QImage* freeImage(QSize target) {
    std::erase_if(_pool, [&](const QImage& i) { return i.size() != target && i.isDetached(); });
    for (QImage& image : _pool) {
      if (image.size() == target && image.isDetached()) return &image;
    }
    if (_pool.size() >= kPoolSize) return nullptr;
    _pool.emplace_back(target, QImage::Format_RGB32);
    return &_pool.back();
  }

  // The picture shown, the one waiting to be taken and the one being drawn.
  static constexpr size_t kPoolSize = 3;

  std::function<void()> _ready;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::optional<std::pair<QVideoFrame, QSize>> _job;
  std::optional<QImage> _done;
  bool _readyPosted = false;
  bool _quit = false;
  SwsContext* _sws = nullptr;
  std::vector<QImage> _pool;
  std::thread _thread;
};

VideoFramePicture::VideoFramePicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Every paint covers the whole item: what lies under it is not drawn.
  setOpaquePainting(true);
}

VideoFramePicture::~VideoFramePicture() { _converter.reset(); }

void VideoFramePicture::setVideoSink(QVideoSink* sink) {
  if (_sink == sink) return;
  disconnect(_frames);
  _sink = sink;
  _frame = sink ? sink->videoFrame() : QVideoFrame();
  if (sink) {
    _frames = connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      _frame = frame;
      convert();
    });
  }
  if (!_frame.isValid()) {
    _picture = QImage();
    update();
  }
  convert();
  emit videoSinkChanged();
}

void VideoFramePicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) convert();
}

void VideoFramePicture::convert() {
  if (!_frame.isValid()) return;
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize target(qRound(width() * dpr), qRound(height() * dpr));
  if (target.isEmpty()) return;
  // The worker starts with the first frame: an item that never gets one (the GPU path
  // hides it) has no thread.
  if (!_converter) {
    _converter = std::make_unique<PictureConverter>([this] {
      // On the worker: the item outlives it (its destructor joins the worker first).
      QMetaObject::invokeMethod(this, [this] { takePicture(); }, Qt::QueuedConnection);
    });
  }
  _converter->convert(_frame, target);
}

void VideoFramePicture::takePicture() {
  std::optional<QImage> picture = _converter ? _converter->take() : std::nullopt;
  if (!picture || !_frame.isValid()) return;  // the sink went meanwhile
  _picture = std::move(*picture);
  _pictureNew = true;
  update();
  // The software scene graph renders on the window's update request, which the platform
  // delays by up to 5 ms (or to its next vsync): a finished picture asks for it at once.
  // A frame already rendered meanwhile leaves the delayed request nothing to do.
  if (QQuickWindow* w = window()) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest));
}

void VideoFramePicture::paint(QPainter* painter) {
  const QRectF all(0, 0, width(), height());
  if (_picture.isNull()) {
    painter->fillRect(all, Qt::black);
    return;
  }
  // 1:1 in device pixels, except for the frames between a resize and its new picture.
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  if (_picture.size() != QSize(qRound(width() * dpr), qRound(height() * dpr))) {
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
  }
  painter->drawImage(all, _picture);
  if (std::exchange(_pictureNew, false)) ++_painted;
}
