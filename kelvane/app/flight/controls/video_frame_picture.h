#pragma once
// VideoFramePicture shows the live video player's newest picture scaled to cover the
// item and cropped, for windows on Qt Quick's software scene graph (no GPU), where a
// VideoOutput draws nothing; the video view shows it only there.
//
// The event loop only hands finished pictures to the scene graph, drawn 1:1: the item asks
// the player's PictureFeed for its size in device pixels and the covering crop, and the
// player's decoding thread converts each decoded picture straight to that (see
// picture_feed.h). The picture's node shares the converted image (the renderer copies it
// once, into the window). A resize asks again (the player converts its last picture
// anew); until the new picture comes the previous one is stretched. Nothing of Qt
// Multimedia's media backend is used.
//
// The feed is shared with the player; the item is its receiver from setFeed until it is
// given another (or none) or destroyed. The item is made and used on the event loop.

#include <cstdint>
#include <memory>

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PictureFeed;

class VideoFramePicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
 public:
  explicit VideoFramePicture(QQuickItem* parent = nullptr);
  ~VideoFramePicture() override;

  // The feed to show (null: none; the picture goes black).
  void setFeed(std::shared_ptr<PictureFeed> feed);
  const std::shared_ptr<PictureFeed>& feed() const { return _feed; }

  // Pictures handed to the scene graph 1:1 so far, each one not shown before (tests and
  // benchmarks wait for the window frame that follows one).
  uint64_t picturesPainted() const { return _painted; }

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QSize targetSize() const;
  // Tells the feed the size the item shows now.
  void request();
  // Takes the feed's newest picture (on the event loop).
  void takePicture();

  std::shared_ptr<PictureFeed> _feed;
  QImage _picture;
  bool _pictureNew = false;
  uint64_t _painted = 0;
};
