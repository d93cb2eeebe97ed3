#pragma once
// PictureFeed: the live video player's pictures made ready for an item that paints them
// 1:1, on Qt Quick's software scene graph (no GPU), where a VideoOutput draws nothing.
//
// The item asks for a size in device pixels and a crop rule (the latest request wins);
// the player's decoding thread scales the crop of each decoded picture to that size and
// converts it to RGB (libswscale, for planar 4:2:0, BT.601 limited range; in bands of rows
// shared with helper threads of the feed's own, see slice_runner.h) into one of a few
// images it reuses, and hands it over: the item takes
// it on its own thread once told it is ready. Only the newest picture waits: one not taken yet is
// replaced, so a slow event loop drops pictures instead of adding delay. Without a
// request nothing is converted (the GPU path pays nothing).
//
// The live video player owns one feed for its whole life (LiveVideoPlayer::pictureFeed);
// an item that holds it keeps it alive. One item is its receiver at a time: the newest
// setReceiver wins, and only the receiver's own requests and clearReceiver count, so an
// item that goes after its successor came leaves the successor alone. request, take and
// the receiver may be used from any thread; offer from one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "kelvane/video_gate/video_controllers/slice_runner.h"

struct CodecLibrary;
struct SwsContext;

class PictureFeed {
 public:
  // The part of a picture of size `picture` that shows scaled to `target`.
  using CropRule = std::function<QRect(QSize picture, QSize target)>;

  PictureFeed() = default;
  PictureFeed(const PictureFeed&) = delete;
  PictureFeed& operator=(const PictureFeed&) = delete;
  ~PictureFeed();

  // Pictures of `target` size from now on, for the receiver `context` (another's request
  // is ignored); an empty target asks for none.
  void request(const QObject* context, QSize target, CropRule crop);
  QSize target() const;
  // `ready` is called queued on the context's thread when a picture waits and none was
  // announced since the last take(); never after clearReceiver() returned. A new receiver
  // starts with no request.
  void setReceiver(QObject* context, std::function<void()> ready);
  // Ends the receiver `context` and its request, if it is still the receiver.
  void clearReceiver(const QObject* context);
  std::optional<QImage> take();

  // The producer's hook, called after each new request (on the requester's thread): it
  // converts its last picture again, so a resize does not wait for the next frame. Only
  // the owner that set it clears it.
  void setOnRequest(const void* owner, std::function<void()> fn);
  void clearOnRequest(const void* owner);

  // Converts a planar 4:2:0 picture for the current request and hands it over; false
  // when none is wanted or it could not be converted.
  bool offer(const uint8_t* const planes[3], const int strides[3], QSize size);

  // The threads that share one conversion (the converting one among them): one for each
  // CPU the process may run on, at most 4. The decoder's are idle by then, but a thread
  // more than the CPUs only queues behind the others.
  static int conversionThreads();

 private:
  // An image of the pool of the target size that nobody else holds, added when there is
  // none; null when the pool is full and busy. Images of another size go once free.
  QImage* freeImage(QSize target);

  // A planar 4:2:0 picture's planes, borrowed.
  struct Planes {
    const uint8_t* data[3];
    int strides[3];
    QSize size;
  };
  // Converts `from` into `out` (RGB32 of the target size) in two passes: scaled in 4:2:0
  // into planes of the feed's own, then turned to RGB unscaled. libswscale has vector
  // code for both, where its one pass that scales into RGB writes the RGB through generic
  // code: 1728 x 1080 to 1280 x 800 takes 1.8 ms on one core in two passes against 2.4 ms
  // in one. The first pass runs at the picture's own size too (a copy): the second reads
  // past the width, which only the feed's planes leave room for. The threads share the
  // first pass plane by plane (a scaler of its own for each: libswscale's scale of some of
  // a plane's rows, sws_receive_slice, makes other rows than its whole scale does) and the
  // second in bands of rows. False when libswscale refused.
  bool convert(const CodecLibrary& av, const Planes& from, QImage& out);
  // The scalers for a picture of `from` to `to`; false (and none) when libswscale refused.
  bool makeScalers(const CodecLibrary& av, QSize from, QSize to);
  void freeScalers();

  // The picture shown, the one waiting to be taken and the one being drawn.
  static constexpr size_t kPoolSize = 3;

  mutable std::mutex _mutex;
  QSize _target;
  CropRule _crop;
  QPointer<QObject> _context;
  std::function<void()> _ready;
  bool _readyPosted = false;
  std::optional<QImage> _done;
  const void* _hookOwner = nullptr;
  std::function<void()> _onRequest;

  // Target rows [top, top + rows) of the scaled planes turned to RGB32.
  struct Band {
    int top = 0, rows = 0;
    SwsContext* toRgb = nullptr;
  };

  // The converting thread's own; the process's codec library, from the first offer.
  const CodecLibrary* _av = nullptr;
  std::unique_ptr<SliceRunner> _runner;
  SwsContext* _planeScale[3] = {};  // the crop's planes to the target's (luma, chroma, chroma)
  std::vector<Band> _bands;
  QSize _scaleFrom, _scaleTo;
  std::vector<uint8_t> _scaled;  // the scale's output planes
  int _scaledStrides[3] = {};
  std::vector<QImage> _pool;
};

