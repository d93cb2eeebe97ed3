#include "kelvane/app/map/base_map/tile_decoding.h"

#include <QThreadPool>

#include "kelvane/app/map/base_map/tile_image_decoding.h"

namespace mapview {

TileDecoding::TileDecoding(Decode decode, int threads)
    : _decode(decode ? std::move(decode) : Decode(decodeTileImage)), _pool(new QThreadPool) {
  _pool->setObjectName(QStringLiteral("tile decoding"));
  _pool->setMaxThreadCount(threads);
}

TileDecoding::~TileDecoding() {
  _pool->clear();  // what has not started never will
  // Idle threads are joined at once; a pool still decoding is left to finish by itself.
  if (_pool->waitForDone(0)) delete _pool;
}

void TileDecoding::start(std::function<Result<QByteArray>()> read, std::function<void(Result<QImage>)> finished) {
  // The job holds copies of everything it uses: it may outlive this object.
  _pool->start([decode = _decode, read = std::move(read), finished = std::move(finished)] {
    Result<QByteArray> bytes = read();
    finished(bytes.ok() ? decode(bytes.value()) : Result<QImage>(bytes.error()));
  });
}

}  // namespace mapview
