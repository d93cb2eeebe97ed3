#include "kelvane/app/flight/controls/video_frame_picture.h"

#include <utility>

#include <QBasicTimer>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <qpa/qplatformwindow.h>
#include <qpa/qplatformwindow_p.h>

#include "kelvane/app/flight/controls/flight_controls_rules.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"

namespace {

QRect coverRect(QSize picture, QSize target) {
  const flightcontrols::PictureCrop c =
      flightcontrols::coverCrop(target.width(), target.height(), picture.width(), picture.height());
  return QRect(c.x, c.y, c.width, c.height);
}

// The timer by which the platform window delays an update request it was asked for
// (QPlatformWindow::requestUpdate's own, on the platforms that have no vsync to follow).
struct PlatformUpdateTimer : QPlatformWindow {
  static QBasicTimer& of(QPlatformWindow& platform) {
    QScopedPointer<QPlatformWindowPrivate> QPlatformWindow::*d = &PlatformUpdateTimer::d_ptr;
    return (platform.*d)->updateTimer;
  }
};

// Delivers the window's pending update request now, as its platform window would when
// the delay runs out, so the frame it asks for is the one drawn now and none follows
// later. A platform that paces its requests itself (no delay running) keeps its pace.
void deliverPendingUpdate(QQuickWindow& window) {
  QPlatformWindow* platform = window.handle();
  if (!platform || !platform->hasPendingUpdateRequest()) return;
  const QBasicTimer& delay = PlatformUpdateTimer::of(*platform);
  if (!delay.isActive()) return;
  QTimerEvent due(delay.timerId());
  QCoreApplication::sendEvent(&window, &due);
}

}  // namespace

VideoFramePicture::VideoFramePicture(QQuickItem* parent) : QQuickItem(parent) {
  // Without a picture the item draws nothing (the view's black shows): no node, nothing
  // for the window to redraw when it is made.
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
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() == oldGeometry.size()) return;
  request();
  if (flags() & ItemHasContents) update();  // the picture stretched over the new size
}

void VideoFramePicture::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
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
  // on every frame. The request update() asked for is delivered once the events now
  // waiting are handled, and the frame draws whatever else changed meanwhile too. It is
  // the platform's own request, delivered early: a frame drawn on a request of its own
  // would leave the platform's pending, and its delay would end in a second pass that
  // draws nothing.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (QQuickWindow* w = window()) deliverPendingUpdate(*w);
      },
      Qt::QueuedConnection);
}

QSGNode* VideoFramePicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  QQuickWindow* w = window();
  if (_picture.isNull() || !w) {
    delete node;
    return nullptr;
  }
  const bool fresh = !node;
  if (fresh) {
    node = w->createImageNode();
    node->setOwnsTexture(true);
  }
  // 1:1 in device pixels, except for the frames between a resize and its new picture.
  const bool oneToOne = _picture.size() == targetSize();
  const bool pictureNew = std::exchange(_pictureNew, false);
  if (pictureNew || fresh) {
    // Opaque (RGB32): the node covers what lies under it, which is not drawn. The texture
    // shares the image; the feed's pool reuses it once the next one replaces it here.
    node->setTexture(w->createTextureFromImage(_picture));
  }
  if (pictureNew && oneToOne) ++_painted;
  node->setFiltering(oneToOne ? QSGTexture::Nearest : QSGTexture::Linear);
  node->setRect(boundingRect());
  return node;
}
