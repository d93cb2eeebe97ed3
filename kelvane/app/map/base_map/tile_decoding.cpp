#include "kelvane/app/map/base_map/tile_decoding.h"

#include <thread>

#include <QThreadPool>

#include "kelvane/app/map/base_map/tile_image_decoding.h"

namespace mapview {

// Shared by TileDecoding and every job handed to the pool (running, or queued and being
// dropped): the last of them to let go deletes the pool. On the thread that made it (the
// event loop) that is at once, idle threads joined; elsewhere it is a pool thread, whose
// job has just ended, and the pool's destruction waits for its own threads: a thread of
// its own deletes it then.
struct TileDecoding::Pool {
  QThreadPool* threads = new QThreadPool;
  const std::thread::id maker = std::this_thread::get_id();

  ~Pool() {
    if (std::this_thread::get_id() == maker) delete threads;
    else std::thread([left = threads] { delete left; }).detach();
  }
};

TileDecoding::TileDecoding(Decode decode, int threads)
    : _decode(decode ? std::move(decode) : Decode(decodeTileImage)), _pool(std::make_shared<Pool>()) {
  _pool->threads->setObjectName(QStringLiteral("tile decoding"));
  _pool->threads->setMaxThreadCount(threads);
}

TileDecoding::~TileDecoding() {
  _pool->threads->clear();  // what has not started never will
  // From here on it may be deleted from any thread: it belongs to no thread's events.
  _pool->threads->moveToThread(nullptr);
  // An idle pool goes with this object's share of it; one still decoding is left to its
  // running decodes, the last of which lets it go.
}

void TileDecoding::start(std::function<Result<QByteArray>()> read, std::function<void(Result<QImage>)> finished) {
  // The job holds copies of everything it uses, its share of the pool too: it may outlive
  // this object.
  _pool->threads->start([pool = _pool, decode = _decode, read = std::move(read), finished = std::move(finished)] {
    Result<QByteArray> bytes = read();
    finished(bytes.ok() ? decode(bytes.value()) : Result<QImage>(bytes.error()));
  });
}

}  // namespace mapview
