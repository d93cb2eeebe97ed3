#pragma once
// TerrainCacheService: the zoom-14 elevation tiles in memory, in the tile folder
// ("<key>.bin", the DDM body exactly as served) and on the elevation tile server.
//
// Height queries (getCachedElevation) read memory only: synchronous, no file or network
// access. Memory fills from warmupBounds, prefetchBounds and single fetches and is
// emptied only by deleteTilesForBounds. An empty tile folder text switches the disk off;
// with a folder, a downloaded tile that cannot be stored there is a failed tile (absent,
// not kept in memory), so a prefetch never counts unsaved terrain as downloaded.
// No operation reports an error to its caller: an unavailable tile is absent, and the
// reason goes to the log ("TerrainCache: ...").
//
// Areas of more than kMaxTerrainAreaTiles tiles are refused by prefetch, warm-up and
// deletion before any tile list is built (logged; a prefetch then gives total = the
// area's count, succeeded = 0). Non-finite or out-of-range coordinates give no tiles.
//
// All work runs on the one event loop; concurrent calls share the memory cache and the
// in-flight downloads. Running coroutines keep the shared state alive; dispose() (also
// run by the destructor) closes the HTTP client so that running downloads end at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QNetworkAccessManager>
#include <QString>

#include "common/async/completer.h"
#include "vestrel/src/models/store_config.h"
#include "vestrel/src/utils/mercator.h"
#include "vestrel/src/utils/tile_parser.h"
#include "kelvane/terrain/terrain_types.h"
#include "common/time/monotonic_clock.h"

// Largest area, in zoom-14 tiles, that one prefetch, warm-up or deletion takes
// (128 x 128 tiles, about 310 km x 310 km at the equator).
inline constexpr int64_t kMaxTerrainAreaTiles = 16384;

struct TerrainPrefetchResult {
  int64_t total = 0;
  int64_t succeeded = 0;
  bool cancelled = false;
  bool operator==(const TerrainPrefetchResult&) const = default;
};

using TilePtr = std::shared_ptr<const TileData>;

class TerrainCacheService {
 public:
  // tileFolder: full path of "terrain_tiles", or empty for no disk cache. The store's
  // URL template says where tiles come from (StoreConfig::standard() in production).
  explicit TerrainCacheService(QString tileFolder, Clock& clock,
                               StoreConfig store = StoreConfig::standard(), QNetworkAccessManager* network = nullptr);
  ~TerrainCacheService();
  TerrainCacheService(const TerrainCacheService&) = delete;
  TerrainCacheService& operator=(const TerrainCacheService&) = delete;

  // Height in metres from the tile in memory, none when that tile is not in memory or
  // gives no height there.
  std::optional<double> getCachedElevation(double lat, double lon, int zoom = 14) const;
  // Edges of the zoom-14 tiles covering the rectangle (corners in any order); none for
  // invalid coordinates.
  std::optional<TerrainBounds> tileAlignedExtent(double south, double west, double north, double east) const;
  // Number of zoom-14 tiles covering the rectangle; 0 for invalid coordinates.
  int64_t countTilesInBounds(double south, double west, double north, double east) const;

  // Loads the area's stored tiles into memory, 8 files at a time.
  Task<> warmupBounds(int zoom, double south, double west, double north, double east);
  // Makes every zoom-14 tile of the area available (memory, disk, then server), 5 at a
  // time; the token is read before each batch, progress called after each.
  Task<TerrainPrefetchResult> prefetchBounds(double south, double west, double north, double east,
                                             CancellationTokenPtr token, PrefetchProgress progress);
  // Removes the area's tiles from memory and disk, except those of a preserved area.
  Task<> deleteTilesForBounds(std::vector<TerrainBounds> preserved, int zoom, double south, double west,
                              double north, double east);
  // Closes the HTTP client; later downloads fail (logged) and count as absent.
  void dispose();

  // One tile at the store's zoom: memory, a running download of it, disk, then server.
  Task<TilePtr> fetchTileByCoords(int x, int y);
  // URL of tile (x, y) at the store's zoom; advances the sub-domain rotation.
  QString expandURL(int x, int y);
  // "<z>_<x>_<y>"
  static std::string tileKey(int z, int x, int y);
  bool hasTileInMemory(int z, int x, int y) const;
  QString tileFilePath(int z, int x, int y) const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};
