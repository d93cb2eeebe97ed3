#include "kelvane/app/map/base_map/base_map_tile_source.h"

#include <mutex>

#include <QFile>
#include <QUrl>

#include "common/logger/logger.h"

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

BaseMapTileSource::BaseMapTileSource(MapTileLayerType layer, QString offlineTemplate,
                                     std::shared_ptr<TileHttpClient> http, std::shared_ptr<TileDecoding> decoding,
                                     QString serverOrigin)
    : _key(baseMapLayerKey(layer, offlineTemplate)),
      _urlTemplate(mapTileUrlTemplate(layer, serverOrigin)),
      // The map view adds no request header of its own: the client's User-Agent is the one sent.
      _provider({}, std::move(offlineTemplate)),
      _http(std::move(http)),
      _decoding(std::move(decoding)) {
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

void BaseMapTileSource::decodeOffLoop(std::function<Result<QByteArray>()> read,
                                      std::function<void(Result<QImage>)> done) {
  std::shared_ptr<Delivery> delivery = static_cast<DeliveryHolder*>(_context.get())->delivery;
  _decoding->start(std::move(read), [done = std::move(done), delivery](Result<QImage> decoded) mutable {
    auto result = std::make_shared<Result<QImage>>(std::move(decoded));
    delivery->post([done = std::move(done), result] { done(std::move(*result)); });
  });
}

void BaseMapTileSource::load(TileId tile, std::function<void(Result<QImage>)> done) {
  const MapTileImageSource from = imageSourceFor(tile);
  if (from.kind != MapTileImageSource::Kind::file) {
    loadFromServer(QUrl(from.location), std::move(done));
    return;
  }
  // A stored file that is no tile image (cut short, a server's error page, empty) is not
  // the tile: said once a load, with the file's path, and the server's tile is drawn.
  QPointer<QObject> context(_context.get());
  auto fromServer = [this, context, tile, path = from.location, done = std::move(done)](Result<QImage> decoded) mutable {
    if (decoded.ok() || !context) {
      done(std::move(decoded));
      return;
    }
    logError("MapTileCache: stored tile " + path.toStdString() + " is not a tile image; taken from the server",
             decoded.error());
    loadFromServer(QUrl(replaceTileFields(_urlTemplate, tile.z, tile.x, tile.y)), std::move(done));
  };
  decodeOffLoop(
      [path = from.location]() -> Result<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return QByteArray();  // an empty body: a failed tile
        // A file larger than any tile is junk, and is not read into memory to be refused.
        if (file.size() > kMaxMapTileBodyBytes) {
          return makeInternalError("tile file of " + std::to_string(file.size()) + " bytes is larger than the " +
                                   std::to_string(kMaxMapTileBodyBytes) + " a map tile may have");
        }
        return file.read(kMaxMapTileBodyBytes + 1);
      },
      std::move(fromServer));
}

void BaseMapTileSource::loadFromServer(QUrl url, std::function<void(Result<QImage>)> done) {
  QPointer<QObject> context(_context.get());
  // The coroutine runs to its first suspension here, so a failure that needs no wait
  // (closed client) comes back by queued call rather than from inside load().
  auto delivery = static_cast<DeliveryHolder*>(_context.get())->delivery;
  (void)fetchTile(_http, std::move(url), context,
            [this, context, delivery, done = std::move(done)](Result<QByteArray> body) mutable {
              if (!body.ok()) {
                auto error = body.error();
                delivery->post([done = std::move(done), error] { done(error); });
                return;
              }
              if (!context) return;
              decodeOffLoop([bytes = std::move(body).value()]() -> Result<QByteArray> { return bytes; },
                            std::move(done));
            });
}

}  // namespace mapview
