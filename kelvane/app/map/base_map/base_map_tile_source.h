#pragma once
// The base map's tile source: a tile of the offline cache when its file is there, else
// the tile server's tile (LocalThenNetworkTileProvider decides), fetched through the
// station's TileHttpClient (time-out, TLS verification, User-Agent and body cap are its
// own). File reads and image decoding run on a thread pool, off the event loop; results
// come back by queued call. A body that is not an image, a status other than 200 and a
// transport failure are failed tiles.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "kelvane/terrain/map_tile_cache_service.h"
#include "kelvane/map_view/map_tile_source.h"
#include "kelvane/terrain/tile_http_client.h"

namespace mapview {

inline constexpr Millis kBaseMapTileTimeout{8000};

// "local-first-<set's value name>-<offline template>", e.g.
// "local-first-satellite-/data/map_tiles/satellite/{z}/{x}/{y}.jpg".
QString baseMapLayerKey(MapTileLayerType layer, const QString& offlineTemplate);

// Decodes tile bytes (JPEG, PNG...) into a premultiplied image; fails on anything else.
Result<QImage> decodeTileImage(const QByteArray& bytes);

class BaseMapTileSource : public MapTileSource {
 public:
  // offlineTemplate: MapTileCacheService::offlineUrlTemplateFor(layer). serverOrigin:
  // scheme, host and port of the tile server. pool: where files are read and images
  // decoded (the global pool when null); it must outlive the source.
  BaseMapTileSource(MapTileLayerType layer, QString offlineTemplate, std::shared_ptr<TileHttpClient> http,
                    QString serverOrigin = QString::fromLatin1(kMapTileServerOrigin), QThreadPool* pool = nullptr);
  ~BaseMapTileSource() override;

  QString key() const override { return _key; }
  void load(TileId tile, std::function<void(Result<QImage>)> done) override;

  // Where a tile would come from now (the file, or the network URL).
  MapTileImageSource imageSourceFor(const TileId& tile) const;

 private:
  void decodeOffLoop(std::function<QByteArray()> read, std::function<void(Result<QImage>)> done);

  QString _key;
  QString _urlTemplate;
  LocalThenNetworkTileProvider _provider;
  std::shared_ptr<TileHttpClient> _http;
  QThreadPool* _pool;
  // Results are delivered through this object's queue; destroying it drops those still
  // on their way.
  std::unique_ptr<QObject> _context;
};

}  // namespace mapview
