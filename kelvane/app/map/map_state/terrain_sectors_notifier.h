#pragma once
// TerrainSectorsNotifier: the terrain sectors the panel lists (stored sectors by creation,
// new downloads appended), their downloads and their deletion.
//
// A download aligns the area to whole zoom-14 tiles, lists the new sector at once
// (isDownloading, progress rising), fetches every elevation tile of it and only when all
// of them are there every base-map tile of both layers from zoom 8 to 17, then stores the
// finished sector. A download that is cancelled, falls short of tiles or fails is taken
// off the list together with the tiles that no other sector of its zoom covers; a
// cancel is silent, the others are reported as "Failed to download terrain sector"
// (the cause of a shortfall reads "Downloaded t/T terrain tiles and m/M map tiles.").
// An area of more elevation or map tiles than the caches take in one run
// (kMaxTerrainAreaTiles, kMaxMapAreaTiles) is refused with that report before anything
// is listed or fetched.
//
// Sector ids are the creation time in milliseconds since the epoch, in decimal; a
// download started in the same millisecond as another (or with the clock set back
// behind a known sector) takes the next free millisecond, so ids never repeat.
//
// Every change builds a new list; sectors are never changed in place. Several downloads
// run at once, each with its own cancellation token. Everything runs on the one event
// loop. The three services, the reporter and the clock must outlive the notifier; when
// the notifier is destroyed its running downloads are cancelled and left alone.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "common/async/completer.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/terrain/map_tile_cache_service.h"
#include "kelvane/terrain/models/terrain_sector.h"
#include "kelvane/providers/state_holder.h"
#include "kelvane/terrain/terrain_cache_service.h"
#include "kelvane/terrain/terrain_sector_db_service.h"
#include "kelvane/terrain/terrain_types.h"
#include "common/time/monotonic_clock.h"

using TerrainSectorList = std::vector<TerrainSector>;

class TerrainSectorsNotifier : public StateNotifier<AsyncValue<TerrainSectorList>> {
 public:
  static constexpr int kSectorZoom = 14;
  static constexpr int kMapHighestZoom = 17;

  TerrainSectorsNotifier(TerrainCacheService& terrainCache, MapTileCacheService& mapTileCache,
                         TerrainSectorDbService& sectorDb, UserReporter& reporter, Clock& clock);
  ~TerrainSectorsNotifier() override;

  // The listed sectors (empty while loading).
  const TerrainSectorList& sectors() const;

  // Loads the stored sectors (loading until then); a failed load is reported ("Failed to
  // load terrain sectors") and gives the empty list. Warms the elevation tiles of the
  // stored sectors into memory in the background. Downloads started before the load
  // ended stay listed after the stored sectors. Call once.
  Task<> build();

  // Completes when the download has ended one way or another (corners in any order).
  Task<> downloadSector(double south, double west, double north, double east);
  // Cancels the running download of that sector; nothing when none runs. The download
  // notices it at its next batch.
  void cancelDownload(const QString& id);
  // Takes the sector off the list at once, deletes its row ("Failed to delete terrain
  // sector" on failure; the list is not restored) and its tiles that no other sector
  // needs. A download still running for it is cancelled. Nothing for an unknown id.
  Task<> deleteSector(QString id);

  bool isDownloading(const QString& id) const { return _tokens.count(id) != 0; }

 private:
  QString nextSectorId();
  Task<> warmUp(TerrainSectorList stored);
  void setSectors(TerrainSectorList sectors);
  void updateDownloadProgress(const QString& id, int64_t mapDone, int64_t terrainDone);
  Task<> removeSectorAndDeleteCachedTiles(TerrainSector sector);
  Task<> deleteCachedTilesForSector(TerrainSector sector, TerrainSectorList remaining);
  static std::vector<TerrainBounds> preserveBoundsFor(const TerrainSectorList& remaining, int zoom);
  void reportDownloadFailure(const std::string& cause);

  TerrainCacheService& _terrainCache;
  MapTileCacheService& _mapTileCache;
  TerrainSectorDbService& _sectorDb;
  UserReporter& _reporter;
  Clock& _clock;
  std::map<QString, CancellationTokenPtr> _tokens;
  int64_t _lastIssuedIdMs = 0;
  bool _buildStarted = false;
};

class TerrainSectorsProvider : public NotifierHolder<TerrainSectorsNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
 public:
  using NotifierHolder<TerrainSectorsNotifier>::NotifierHolder;
  bool loading() const { return value().isLoading(); }
  int count() const { return int(notifier().sectors().size()); }
};
