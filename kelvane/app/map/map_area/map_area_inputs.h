#pragma once
// The map area's inputs that are not already state holders of the station: the base-map
// set as a holder the screens bind to, and the base-map tile sources. Each is made by
// whoever composes the flight screen and handed to the maps in their MapArea.

#include <functional>
#include <memory>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/map/base_map/base_map_tile_source.h"
#include "kelvane/terrain/map_tile_layer.h"
#include "kelvane/providers/state_holder.h"

namespace maparea {

// mapTileLayerProvider: the chosen base-map set (satellite at every start, not stored).
// The notifier must outlive the holder.
class MapTileLayerProvider : public ChangeNotifierHolder<MapTileLayerType> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the station")
  Q_PROPERTY(bool satellite READ satellite NOTIFY changed)

 public:
  explicit MapTileLayerProvider(MapTileLayerNotifier& notifier, QObject* parent = nullptr)
      : ChangeNotifierHolder<MapTileLayerType>(notifier, parent), _notifier(notifier) {}

  bool satellite() const { return value() == MapTileLayerType::satellite; }
  void setLayer(MapTileLayerType layer) { _notifier.setLayer(layer); }
  // The switch's tap on either segment: the other set than the one shown.
  Q_INVOKABLE void selectOtherLayer();

 private:
  MapTileLayerNotifier& _notifier;
};

// Makes the base map's tile source of a set: the offline cache's template of the set
// (MapTileCacheService::offlineUrlTemplateFor), the station's tile HTTP client, the tile
// server, and the decoding threads that every source of both maps shares.
class BaseMapTiles {
 public:
  using OfflineTemplateFor = std::function<QString(MapTileLayerType)>;
  BaseMapTiles(OfflineTemplateFor offlineTemplateFor, std::shared_ptr<TileHttpClient> http,
               QString serverOrigin = QString::fromLatin1(kMapTileServerOrigin))
      : _offline(std::move(offlineTemplateFor)), _http(std::move(http)),
        _origin(std::move(serverOrigin)), _decoding(std::make_shared<mapview::TileDecoding>()) {}

  std::shared_ptr<mapview::BaseMapTileSource> sourceFor(MapTileLayerType layer) const {
    return std::make_shared<mapview::BaseMapTileSource>(layer, _offline(layer), _http, _decoding, _origin);
  }

 private:
  OfflineTemplateFor _offline;
  std::shared_ptr<TileHttpClient> _http;
  QString _origin;
  std::shared_ptr<mapview::TileDecoding> _decoding;
};

}  // namespace maparea
