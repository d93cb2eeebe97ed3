#pragma once
// MapTileCacheService: base-map tiles of both layers on disk for flying offline. The map
// tile folder is the cache ("<folder>/<layer folder>/<z>/<x>/<y>.jpg", the body exactly
// as served; a file that is no whole PNG or JPEG counts as absent). Prefetches fill it, deletions empty it;
// nothing is kept in memory. Note the server's paths order zoom/row/column while the
// files order zoom/column/row.
//
// No operation reports an error to its caller: a tile that cannot be stored counts as not
// succeeded and the reason goes to the log ("MapTileCache: ..."). Tile files are written
// to a temporary file and renamed, so a torn write never counts as present.
//
// A tile that was downloaded but cannot be written (a full disk, a folder that cannot be
// written) is also reported to the pilot through the save-failure reporter, once: a
// prefetch of thousands of tiles gives one report, not one per tile. After a tile has
// been stored again, the next failure is reported anew.
//
// Areas of more than kMaxMapAreaTiles tiles (all layers and zooms together) are refused
// by prefetch and deletion before any request is built (logged; a prefetch then gives
// total = the count, succeeded = 0).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QNetworkAccessManager>
#include <QString>

#include "common/async/completer.h"
#include "kelvane/terrain/terrain_types.h"
#include "kelvane/terrain/tile_servers.h"
#include "common/time/monotonic_clock.h"

enum class MapTileLayerType { satellite, openStreetMap };

// "MapTileLayerType.satellite", "MapTileLayerType.openStreetMap"
std::string toString(MapTileLayerType layer);
// "satellite", "osm"
const char* mapTileLayerFolder(MapTileLayerType layer);
// The layer's network URL template on the map tile server ({z}/{y}/{x}).
QString mapTileUrlTemplate(MapTileLayerType layer, const QString& serverOrigin = QString::fromLatin1(kMapTileServerOrigin));
// The template with its tile's fields filled: {z}, {x}, {y}, and {s} left empty.
QString replaceTileFields(QString text, int z, int x, int y);

inline const std::vector<MapTileLayerType> kAllMapTileLayers = {MapTileLayerType::satellite,
                                                                 MapTileLayerType::openStreetMap};
inline constexpr int kMapTileLowestZoom = 8;
inline constexpr int kMapTileHighestZoom = 17;
// Largest number of tiles (all layers and zooms) one prefetch or deletion takes: about
// 96 GB at 48 KB a tile and a 32 MB request list; a 10 km x 10 km area needs under 10 000.
inline constexpr int64_t kMaxMapAreaTiles = 2'000'000;

struct MapTilePrefetchResult {
  int64_t total = 0;
  int64_t succeeded = 0;
  bool cancelled = false;
  bool operator==(const MapTilePrefetchResult&) const = default;
};

class MapTileCacheService {
 public:
  // mapTileFolder: full path of "map_tiles". serverOrigin: scheme, host and port of the
  // map tile server.
  explicit MapTileCacheService(QString mapTileFolder, Clock& clock,
                               QString serverOrigin = QString::fromLatin1(kMapTileServerOrigin),
                               QNetworkAccessManager* network = nullptr);
  ~MapTileCacheService();
  MapTileCacheService(const MapTileCacheService&) = delete;
  // Takes the user error of a failed tile save (see above); none: only logged.
  using FailureReporter = std::function<void(const ErrorPtr&)>;
  void setSaveFailureReporter(FailureReporter report);
  MapTileCacheService& operator=(const MapTileCacheService&) = delete;

  // "<folder>/<layer folder>/{z}/{x}/{y}.jpg"
  QString offlineUrlTemplateFor(MapTileLayerType layer) const;
  // Tiles of the rectangle over zooms 8..highestZoom times the number of layers; 0 when
  // highestZoom < 8, the list is empty or the coordinates are not finite.
  int64_t countTilesInBounds(double south, double west, double north, double east, int highestZoom,
                             const std::vector<MapTileLayerType>& layers = kAllMapTileLayers) const;
  // Both layers, zooms 8..highestZoom, 6 downloads at a time; the token is read before
  // each batch and after each progress report.
  Task<MapTilePrefetchResult> prefetchBounds(double south, double west, double north, double east,
                                             CancellationTokenPtr token, int highestZoom, PrefetchProgress progress);
  // Deletes both layers' files of the rectangle over zooms 8..highestZoom, except tiles of
  // a preserved area. Folders stay.
  Task<> deleteTilesForBounds(int highestZoom, std::vector<TerrainBounds> preserved, double south, double west,
                              double north, double east);
  void dispose();

  // "<layer folder>_<z>_<x>_<y>"
  static std::string tileKey(MapTileLayerType layer, int z, int x, int y);
  QString fileFor(MapTileLayerType layer, int z, int x, int y) const;
  QString expandUrl(MapTileLayerType layer, int z, int x, int y) const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

// The tile source of the map view's base tile layer: a stored tile when there is one,
// else the network tile (not stored; only prefetches fill the folder).
struct MapTileImageSource {
  enum class Kind { file, network };
  Kind kind = Kind::network;
  QString location;  // a file path, or the tile's URL
  QHash<QString, QString> headers;  // sent with a network image
};

class LocalThenNetworkTileProvider {
 public:
  LocalThenNetworkTileProvider(QHash<QString, QString> headers, QString offlinePathTemplate);

  // layerUrlTemplate: the base tile layer's network template ({s}, {z}, {x}, {y}).
  MapTileImageSource getImage(int x, int y, int zoom, const QString& layerUrlTemplate) const;
  QString localTilePath(int x, int y, int zoom) const;

 private:
  QHash<QString, QString> _headers;
  QString _offlinePathTemplate;
};
