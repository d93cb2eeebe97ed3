#include "kelvane/app/map/base_map/tile_decoding.h"

#include <mutex>
#include <thread>

#include <QThreadPool>

#include "kelvane/app/map/base_map/tile_image_decoding.h"

namespace mapview {

// The pool's owner until TileDecoding goes; from then on, the work still handed to it
// (running, or queued and being dropped) owns it, and the last of it to go deletes it.
struct TileDecoding::Pool {
  std::mutex mutex;
  QThreadPool* threads = new QThreadPool;
  int handed = 0;  // jobs handed to the pool and not yet destroyed
  bool orphaned = false;

  // A job's end (after it ran, on a pool thread; or dropped from the queue, on the event
  // loop). The last one after the owner went deletes the pool, from a thread of its own:
  // never from a pool thread, which the pool's destruction waits for.
  void jobGone() {
    QThreadPool* left = nullptr;
    {
      std::lock_guard lock(mutex);
      if (--handed == 0 && orphaned) left = threads;
    }
    if (left) std::thread([left] { delete left; }).detach();
  }
};

namespace {

// Held by a job, however it ends: ran, or dropped unstarted with the pool's queue.
class JobTicket {
 public:
  explicit JobTicket(std::shared_ptr<TileDecoding::Pool> pool) : _pool(std::move(pool)) {
    std::lock_guard lock(_pool->mutex);
    ++_pool->handed;
  }
  ~JobTicket() { _pool->jobGone(); }
  JobTicket(const JobTicket&) = delete;
  JobTicket& operator=(const JobTicket&) = delete;

 private:
  std::shared_ptr<TileDecoding::Pool> _pool;
};

}  // namespace

TileDecoding::TileDecoding(Decode decode, int threads)
    : _decode(decode ? std::move(decode) : Decode(decodeTileImage)), _pool(std::make_shared<Pool>()) {
  _pool->threads->setObjectName(QStringLiteral("tile decoding"));
  _pool->threads->setMaxThreadCount(threads);
}

TileDecoding::~TileDecoding() {
  _pool->threads->clear();  // what has not started never will
  // From here on it may be deleted from any thread: it belongs to no thread's events.
  _pool->threads->moveToThread(nullptr);
  bool idle = false;
  {
    std::lock_guard lock(_pool->mutex);
    _pool->orphaned = true;
    idle = _pool->handed == 0;
  }
  // Idle threads are joined at once; a pool still decoding is left to its running decodes,
  // the last of which deletes it (it is not touched here again: it may be gone already).
  if (idle) delete _pool->threads;
}

void TileDecoding::start(std::function<Result<QByteArray>()> read, std::function<void(Result<QImage>)> finished) {
  auto ticket = std::make_shared<JobTicket>(_pool);
  // The job holds copies of everything it uses: it may outlive this object.
  _pool->threads->start([ticket, decode = _decode, read = std::move(read), finished = std::move(finished)] {
    Result<QByteArray> bytes = read();
    finished(bytes.ok() ? decode(bytes.value()) : Result<QImage>(bytes.error()));
  });
}

}  // namespace mapview
