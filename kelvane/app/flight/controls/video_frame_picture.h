#pragma once
// VideoFramePicture paints the live video player's newest picture scaled to cover the
// item and cropped, for windows on Qt Quick's software scene graph (no GPU), where a
// VideoOutput draws nothing; the video view shows it only there.
//
// The event loop only paints finished pictures 1:1: the item asks the sink's PictureFeed
// for its size in device pixels and the covering crop, and the player's decoding thread
// converts each decoded picture straight to that (see picture_feed.h). A resize asks
// again (the player converts its last picture anew); until the new picture comes the
// previous one is stretched.
//
// The sink is not owned; the item follows it until it is replaced or destroyed. The item
// is made and used on the event loop.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

class PictureFeed;

class VideoFramePicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

 public:
  explicit VideoFramePicture(QQuickItem* parent = nullptr);
  ~VideoFramePicture() override;

  QVideoSink* videoSink() const { return _sink; }
  void setVideoSink(QVideoSink* sink);
  void paint(QPainter* painter) override;

  // Pictures painted 1:1 so far, each one not painted before (tests and benchmarks wait
  // for the window frame that follows one).
  uint64_t picturesPainted() const { return _painted; }

 signals:
  void videoSinkChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QSize targetSize() const;
  // Tells the feed the size the item shows now.
  void request();
  // Takes the feed's newest picture (on the event loop).
  void takePicture();

  QPointer<QVideoSink> _sink;
  std::shared_ptr<PictureFeed> _feed;
  QImage _picture;
  bool _pictureNew = false;
  uint64_t _painted = 0;
};
