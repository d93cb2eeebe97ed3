#pragma once
// The base map's tile source: a tile of the offline cache when its file is there, else
// the tile server's tile (LocalThenNetworkTileProvider decides), fetched through the
// station's TileHttpClient (time-out, TLS verification, User-Agent and the map tile's
// body bound are its own). File reads, bounded like a body, and image decoding run on
// the base map's TileDecoding, off the event loop; results come back by queued call. A
// body that is not a tile image (decodeTileImage), a status other than 200 and a
// transport failure are failed tiles; the client's unanswered ones are the server's
// silence. A stored file that is not a tile image is logged and the server's tile taken.

#include <memory>

#include <QObject>
#include <QPointer>

#include "kelvane/app/map/base_map/tile_decoding.h"
#include "kelvane/app/map/base_map/tile_image_decoding.h"
#include "kelvane/terrain/map_tile_cache_service.h"
#include "kelvane/map_view/map_tile_source.h"
#include "kelvane/terrain/tile_http_client.h"

namespace mapview {

inline constexpr Millis kBaseMapTileTimeout{8000};

// "local-first-<set's value name>-<offline template>", e.g.
// "local-first-satellite-/data/map_tiles/satellite/{z}/{x}/{y}.jpg".
QString baseMapLayerKey(MapTileLayerType layer, const QString& offlineTemplate);

class BaseMapTileSource : public MapTileSource {
 public:
  // offlineTemplate: MapTileCacheService::offlineUrlTemplateFor(layer). decoding: where
  // files are read and images decoded. serverOrigin: scheme, host and port of the tile
  // server.
  BaseMapTileSource(MapTileLayerType layer, QString offlineTemplate, std::shared_ptr<TileHttpClient> http,
                    std::shared_ptr<TileDecoding> decoding,
                    QString serverOrigin = QString::fromLatin1(kMapTileServerOrigin));
  ~BaseMapTileSource() override;

  QString key() const override { return _key; }
  void load(TileId tile, std::function<void(Result<QImage>)> done) override;
  bool isUnanswered(const ZeError& failure) const override { return TileHttpClient::isUnanswered(failure); }
  bool asksServer(const TileId& tile) const override {
    return imageSourceFor(tile).kind == MapTileImageSource::Kind::network;
  }

  // Where a tile would come from now (the file, or the network URL).
  MapTileImageSource imageSourceFor(const TileId& tile) const;

 private:
  void decodeOffLoop(std::function<Result<QByteArray>()> read, std::function<void(Result<QImage>)> done);
  void loadFromServer(QUrl url, std::function<void(Result<QImage>)> done);

  QString _key;
  QString _urlTemplate;
  LocalThenNetworkTileProvider _provider;
  std::shared_ptr<TileHttpClient> _http;
  std::shared_ptr<TileDecoding> _decoding;
  // Results are delivered through this object's queue; destroying it drops those still
  // on their way.
  std::unique_ptr<QObject> _context;
};

}  // namespace mapview
