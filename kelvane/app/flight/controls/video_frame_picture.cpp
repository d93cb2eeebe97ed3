#include "kelvane/app/flight/controls/video_frame_picture.h"

#include <utility>

#include <QCoreApplication>
#include <QPainter>
#include <QQuickWindow>

#include "kelvane/app/flight/controls/flight_controls_rules.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"

namespace {

QRect coverRect(QSize picture, QSize target) {
  const flightcontrols::PictureCrop c =
      flightcontrols::coverCrop(target.width(), target.height(), picture.width(), picture.height());
  return QRect(c.x, c.y, c.width, c.height);
}

}  // namespace

VideoFramePicture::VideoFramePicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  // Every paint covers the whole item: what lies under it is not drawn.
  setOpaquePainting(true);
}

VideoFramePicture::~VideoFramePicture() {
  if (_feed) {
    _feed->request(QSize(), nullptr);
    _feed->clearReceiver();
  }
}

void VideoFramePicture::setVideoSink(QVideoSink* sink) {
  if (_sink == sink) return;
  if (_feed) {
    _feed->request(QSize(), nullptr);
    _feed->clearReceiver();
  }
  _sink = sink;
  _feed = PictureFeed::of(sink);
  // The picture stays until the new sink's first one, unless there is none to come.
  if (!sink || !sink->videoFrame().isValid()) {
    _picture = QImage();
    update();
  }
  if (_feed) {
    _feed->setReceiver(this, [this] { takePicture(); });
    request();
  }
  emit videoSinkChanged();
}

QSize VideoFramePicture::targetSize() const {
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  return QSize(qRound(width() * dpr), qRound(height() * dpr));
}

void VideoFramePicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) request();
}

void VideoFramePicture::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) request();
}

void VideoFramePicture::request() {
  if (_feed) _feed->request(targetSize(), coverRect);
}

void VideoFramePicture::takePicture() {
  std::optional<QImage> picture = _feed ? _feed->take() : std::nullopt;
  if (!picture) return;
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
  const bool oneToOne = _picture.size() == targetSize();
  if (!oneToOne) painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(all, _picture);
  if (std::exchange(_pictureNew, false) && oneToOne) ++_painted;
}
