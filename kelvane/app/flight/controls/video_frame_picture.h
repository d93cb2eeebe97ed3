#pragma once
// VideoFramePicture paints the newest picture of a QVideoSink scaled to cover the item
// and cropped, for windows on Qt Quick's software scene graph (no GPU), where a
// VideoOutput draws nothing; the video view shows it only there.
//
// The event loop only copies finished pictures: each new frame of the sink goes to the
// item's own worker thread, which converts the part of the picture the item shows to RGB
// and scales it to the item's size in device pixels in one pass (libswscale for the
// player's planar 4:2:0 frames, BT.601 limited range; Qt's conversion for other formats),
// into one of a few images it reuses, and hands the result back to the event loop, which
// paints it 1:1. Only the newest frame waits for the worker: one not yet converted is
// replaced by a newer one, so a slow conversion drops frames instead of adding delay.
// A resize converts the last frame again; until then the previous picture is stretched.
//
// The sink is not owned; the item follows it until it is replaced or destroyed. The item
// is made and used on the event loop; its destruction waits for the worker to finish.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

class PictureConverter;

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

  // Pictures painted so far, each a frame not painted before (tests and benchmarks wait
  // for the window frame that follows one).
  uint64_t picturesPainted() const { return _painted; }

 signals:
  void videoSinkChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  // Hands the newest frame to the worker at the item's current size in device pixels.
  void convert();
  // Takes the worker's newest picture (on the event loop).
  void takePicture();

  QPointer<QVideoSink> _sink;
  QMetaObject::Connection _frames;
  QVideoFrame _frame;
  QImage _picture;
  bool _pictureNew = false;
  uint64_t _painted = 0;
  std::unique_ptr<PictureConverter> _converter;  // from the first frame on
};
