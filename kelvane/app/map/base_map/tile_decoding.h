#pragma once
// TileDecoding: where the base map's tiles are read from disk and decoded, off the event
// loop. Its threads are a pool of its own and never Qt's global pool, which painting waits
// on: the raster engine splits the scaling and conversion of a large image over that pool
// and blocks until every part is done, so a decode holding a thread there could hold a
// frame, and with it the event loop. Two threads, so that a burst of tiles takes at most
// two cores.
//
// A decode's work is bounded (decodeTileImage); still, the pool is never waited for: when
// TileDecoding goes with decodes running, the pool is left to them, they end on their
// own and their results go nowhere, so that nothing a tile holds can keep the station
// from exiting. The last of them to end hands the pool to a thread of its own, which
// joins the pool's threads and deletes it (the pool cannot be deleted from one of its
// own threads, and the event loop may be gone by then). Made and destroyed on the event
// loop.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QImage>

#include "common/errors/result.h"

namespace mapview {

class TileDecoding {
 public:
  using Decode = std::function<Result<QImage>(const QByteArray&)>;

  // decode: decodeTileImage unless given (tests give one that takes its time).
  explicit TileDecoding(Decode decode = {}, int threads = 2);
  ~TileDecoding();
  TileDecoding(const TileDecoding&) = delete;
  TileDecoding& operator=(const TileDecoding&) = delete;

  // Runs read, then the decode of what it gave, on a pool thread, and calls finished with
  // the result there (exactly once, unless TileDecoding goes before the work starts).
  void start(std::function<Result<QByteArray>()> read, std::function<void(Result<QImage>)> finished);

 private:
  // The pool, shared with the work handed to it.
  struct Pool;
  Decode _decode;
  std::shared_ptr<Pool> _pool;
};

}  // namespace mapview
