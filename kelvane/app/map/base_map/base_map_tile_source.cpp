#include "kelvane/app/map/base_map/base_map_tile_source.h"

#include <mutex>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QUrl>

namespace mapview {

namespace {

// The bridge from pool threads back to the event loop: a worker posts to the context
// under the lock, and the source clears it under the same lock before deleting it, so a
// result either is queued before the context goes (and Qt drops it with the context) or
// is never posted.
struct Delivery {
  std::mutex mutex;
  QObject* context = nullptr;

  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (context) QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
  }
};

std::string valueName(MapTileLayerType layer) {
  const std::string text = toString(layer);
  const auto dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

Task<> fetchTile(std::shared_ptr<TileHttpClient> http, QUrl url, QPointer<QObject> context,
                 std::function<void(Result<QByteArray>)> then) {
  Result<TileHttpAnswer> answer = co_await TileHttpClient::get(std::move(http), url, kBaseMapTileTimeout);
  if (!context) co_return;  // the source is gone; nobody waits for this tile
  if (!answer.ok()) {
    then(answer.error());
  } else if (answer->status != 200) {
    then(makeInternalError("HTTP " + std::to_string(answer->status) + " for " + url.toString().toStdString()));
  } else {
    then(std::move(answer->body));
  }
}

}  // namespace

struct DeliveryHolder : QObject {
  std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
};

QString baseMapLayerKey(MapTileLayerType layer, const QString& offlineTemplate) {
  return QStringLiteral("local-first-") + QString::fromStdString(valueName(layer)) + QLatin1Char('-') +
         offlineTemplate;
}

Result<QImage> decodeTileImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return makeInternalError("empty tile body");
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size comes from the header: anything but a tile's is refused before a pixel is
  // decoded, so that a huge image costs nothing.
  constexpr int kSide = static_cast<int>(kTileSizePx);
  const QSize size = reader.size();
  if (!size.isValid()) return makeInternalError("tile body is not an image");
  if (size != QSize(kSide, kSide)) {
    return makeInternalError("tile image is " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                             " px, not " + std::to_string(kSide) + "x" + std::to_string(kSide));
  }
  QImage image = reader.read();
  if (image.isNull()) return makeInternalError("tile body is not an image");
  if (image.format() == QImage::Format_ARGB32_Premultiplied) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

BaseMapTileSource::BaseMapTileSource(MapTileLayerType layer, QString offlineTemplate,
                                     std::shared_ptr<TileHttpClient> http, QString serverOrigin, QThreadPool* pool)
    : _key(baseMapLayerKey(layer, offlineTemplate)),
      _urlTemplate(mapTileUrlTemplate(layer, serverOrigin)),
      // The map view adds no request header of its own: the client's User-Agent is the one sent.
      _provider({}, std::move(offlineTemplate)),
      _http(std::move(http)),
      _pool(pool ? pool : QThreadPool::globalInstance()) {
  auto holder = std::make_unique<DeliveryHolder>();
  holder->delivery->context = holder.get();
  _context = std::move(holder);
}

BaseMapTileSource::~BaseMapTileSource() {
  auto* holder = static_cast<DeliveryHolder*>(_context.get());
  std::lock_guard lock(holder->delivery->mutex);
  holder->delivery->context = nullptr;
}

MapTileImageSource BaseMapTileSource::imageSourceFor(const TileId& tile) const {
  return _provider.getImage(tile.x, tile.y, tile.z, _urlTemplate);
}

void BaseMapTileSource::decodeOffLoop(std::function<QByteArray()> read, std::function<void(Result<QImage>)> done) {
  std::shared_ptr<Delivery> delivery = static_cast<DeliveryHolder*>(_context.get())->delivery;
  _pool->start([read = std::move(read), done = std::move(done), delivery]() mutable {
    auto result = std::make_shared<Result<QImage>>(decodeTileImage(read()));
    delivery->post([done = std::move(done), result] { done(std::move(*result)); });
  });
}

void BaseMapTileSource::load(TileId tile, std::function<void(Result<QImage>)> done) {
  const MapTileImageSource from = imageSourceFor(tile);
  if (from.kind == MapTileImageSource::Kind::file) {
    decodeOffLoop(
        [path = from.location] {
          QFile file(path);
          return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        },
        std::move(done));
    return;
  }
  QPointer<QObject> context(_context.get());
  // The coroutine runs to its first suspension here, so a failure that needs no wait
  // (closed client) comes back by queued call rather than from inside load().
  auto delivery = static_cast<DeliveryHolder*>(_context.get())->delivery;
  (void)fetchTile(_http, QUrl(from.location), context,
            [this, context, delivery, done = std::move(done)](Result<QByteArray> body) mutable {
              if (!body.ok()) {
                auto error = body.error();
                delivery->post([done = std::move(done), error] { done(error); });
                return;
              }
              if (!context) return;
              decodeOffLoop([bytes = std::move(body).value()] { return bytes; }, std::move(done));
            });
}

}  // namespace mapview
