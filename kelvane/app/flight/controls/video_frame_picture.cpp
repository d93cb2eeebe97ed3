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
  // Without a picture the item draws nothing (the view's black shows): no image of the
  // item's size, no paint, nothing for the window to redraw when it is made.
  setFlag(ItemHasContents, false);
}

VideoFramePicture::~VideoFramePicture() {
  if (_feed) _feed->clearReceiver(this);
}

void VideoFramePicture::setFeed(std::shared_ptr<PictureFeed> feed) {
  if (_feed == feed) return;
  if (_feed) _feed->clearReceiver(this);
  _feed = std::move(feed);
  _picture = QImage();
  if (flags() & ItemHasContents) {
    update();  // the picture's node goes at the next frame
    setFlag(ItemHasContents, false);
  }
  if (_feed) {
    _feed->setReceiver(this, [this] { takePicture(); });
    request();
  }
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
  if (_feed) _feed->request(this, targetSize(), coverRect);
}

void VideoFramePicture::takePicture() {
  std::optional<QImage> picture = _feed ? _feed->take() : std::nullopt;
  if (!picture) return;
  _picture = std::move(*picture);
  _pictureNew = true;
  setFlag(ItemHasContents, true);
  update();
  // The picture is drawn by the window's next frame, not after a timer. The render loop
  // renders on the platform's update request, which the platform delays by 5 ms (to
  // gather events; on no screen here is it a vsync), so a picture would wait that long
  // on every frame. The request asked for here comes once the events now waiting are
  // handled, and the frame draws whatever else changed meanwhile too. The platform's own
  // request, when it comes, finds nothing asked for since and swaps no frame.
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
