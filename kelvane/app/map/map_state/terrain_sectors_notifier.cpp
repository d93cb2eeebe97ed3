/*
 * Loads, downloads and deletes terrain sectors in coroutines that share one list and publish each
 * change through setSectors. A download lists its sector, fetches elevation and then map tiles,
 * and ends by storing the row or by clearing up; a deletion unlists first and then removes row and
 * tiles. They meet in _tokens, which holds the running downloads by id, and in the list, which has
 * to be read again after a co_await because another coroutine may have replaced it. The alive
 * token is taken before suspending and checked before members are used again.
 */
#include "kelvane/app/map/map_state/terrain_sectors_notifier.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include <QDateTime>

namespace {

// Static, so that sectors() can return a reference even when the state holds no list.
const TerrainSectorList& emptyList() {
  static const TerrainSectorList empty;
  return empty;
}

// Keeps the order of the rest; an unknown id gives a plain copy.
TerrainSectorList without(const TerrainSectorList& sectors, const QString& id) {
  TerrainSectorList out;
  for (const TerrainSector& s : sectors)
    if (s.id != id) out.push_back(s);
  return out;
}

// Fractions of a millisecond are cut off, so two close calls can give the same number;
// nextSectorId deals with that.
int64_t millisOf(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

TerrainSectorsNotifier::TerrainSectorsNotifier(TerrainCacheService& terrainCache, MapTileCacheService& mapTileCache,
                                               TerrainSectorDbService& sectorDb, UserReporter& reporter, Clock& clock)
    : StateNotifier(AsyncValue<TerrainSectorList>::loading()),
      _terrainCache(terrainCache),
      _mapTileCache(mapTileCache),
      _sectorDb(sectorDb),
      _reporter(reporter),
      _clock(clock) {}

TerrainSectorsNotifier::~TerrainSectorsNotifier() {
  // Running downloads end at their next batch and then leave this notifier alone.
  for (auto& [id, token] : _tokens) token->cancel();
}

// The reference is into the current state, so code that goes on to call setSectors copies what it
// still needs first.
const TerrainSectorList& TerrainSectorsNotifier::sectors() const {
  const TerrainSectorList* list = state().valueOrNull();
  return list ? *list : emptyList();
}

void TerrainSectorsNotifier::setSectors(TerrainSectorList sectors) {
  setState(AsyncValue<TerrainSectorList>::data(std::move(sectors)));
}

Task<> TerrainSectorsNotifier::build() {
  // Set before the first suspension, so a second call returns at once even while the load is
  // running.
  if (_buildStarted) co_return;
  _buildStarted = true;
  auto alive = aliveToken();
  auto task = _sectorDb.loadAll();
  Result<TerrainSectorList> loaded = co_await std::move(task);
  if (alive.expired()) co_return;

  // After a failed load this stays empty and the code below still publishes a list, which ends the
  // loading state.
  TerrainSectorList stored;
  if (loaded.ok()) stored = std::move(loaded).value();
  else _reporter.reportUserError(makeUserError("Failed to load terrain sectors", loaded.error()));

  // Stored sectors come first, then the listed ones whose id is not among them. With A and B
  // stored and B and C listed the result is A, B, C, and B is the stored copy.
  TerrainSectorList list = stored;
  for (const TerrainSector& s : sectors()) {
    const bool known = std::any_of(list.begin(), list.end(), [&](const TerrainSector& t) { return t.id == s.id; });
    if (!known) list.push_back(s);
  }
  setSectors(std::move(list));

  // The stored elevation tiles go into memory for the height queries; nobody waits.
  if (!stored.empty()) {
    auto warming = warmUp(std::move(stored));
    (void)warming;  // runs on by itself
  }
}

// Takes the list by value because nobody awaits this task and build's own copy is gone when it
// returns. The sectors are warmed one after another.
Task<> TerrainSectorsNotifier::warmUp(TerrainSectorList stored) {
  auto alive = aliveToken();
  TerrainCacheService& cache = _terrainCache;
  for (const TerrainSector& s : stored) {
    auto warm = cache.warmupBounds(s.zoom, s.southLat, s.westLon, s.northLat, s.eastLon);
    co_await std::move(warm);
    if (alive.expired()) co_return;
  }
}

// Takes the clock or one past the last issued id, whichever is later, then steps over ids in use.
// With 1000 issued last and the clock at 990 it tries 1001, and gives 1002 if 1001 is listed.
QString TerrainSectorsNotifier::nextSectorId() {
  int64_t ms = std::max(millisOf(_clock.now()), _lastIssuedIdMs + 1);
  const TerrainSectorList& listed = sectors();
  // Both places are searched because a deleted sector is off the list while its download may still
  // hold a token under that id.
  auto taken = [&](int64_t candidate) {
    const QString text = QString::number(candidate);
    return _tokens.count(text) != 0 ||
           std::any_of(listed.begin(), listed.end(), [&](const TerrainSector& s) { return s.id == text; });
  };
  while (taken(ms)) ++ms;
  _lastIssuedIdMs = ms;
  return QString::number(ms);
}

void TerrainSectorsNotifier::reportDownloadFailure(const std::string& cause) {
  _reporter.reportUserError(makeUserError("Failed to download terrain sector", makeInternalError(cause)));
}

Task<> TerrainSectorsNotifier::downloadSector(double south, double west, double north, double east) {
  const std::optional<TerrainBounds> aligned = _terrainCache.tileAlignedExtent(south, west, north, east);
  if (!aligned) {
    reportDownloadFailure("The selected area is not a valid latitude/longitude rectangle.");
    co_return;
  }
  // From here on only the aligned extent is used, so counting, fetching and deleting all work on
  // the same area.
  const TerrainBounds extent = *aligned;
  const int64_t terrainTotal = _terrainCache.countTilesInBounds(extent.south, extent.west, extent.north, extent.east);
  const int64_t mapTotal =
      _mapTileCache.countTilesInBounds(extent.south, extent.west, extent.north, extent.east, kMapHighestZoom);
  if (terrainTotal > kMaxTerrainAreaTiles || mapTotal > kMaxMapAreaTiles) {
    reportDownloadFailure("The area needs " + std::to_string(terrainTotal) + " terrain tiles and " +
                          std::to_string(mapTotal) + " map tiles; one download takes at most " +
                          std::to_string(kMaxTerrainAreaTiles) + " terrain tiles and " +
                          std::to_string(kMaxMapAreaTiles) + " map tiles. Select a smaller area.");
    co_return;
  }

  const QString id = nextSectorId();
  const QDateTime createdAt = QDateTime::fromMSecsSinceEpoch(millisOf(_clock.now())).toLocalTime();
  // Kept for the whole download: the clean-up and the finished row are built from this copy, even
  // if the listed entry is gone by then.
  const TerrainSector sector{id,       extent.south, extent.north, extent.west, extent.east, kSectorZoom, terrainTotal,
                             0,        mapTotal,     0,            true,        createdAt};
  TerrainSectorList listed = sectors();
  listed.push_back(sector);
  setSectors(std::move(listed));

  // Shared by the map, the callbacks and this coroutine, so it can still be asked after its entry
  // in _tokens is erased.
  auto token = std::make_shared<DownloadCancellationToken>();
  _tokens[id] = token;
  struct Done {
    int64_t terrain = 0;
    int64_t map = 0;
  };
  // Each callback knows only its own count, but an update writes both, so the other one is kept
  // here. It is shared so that the callbacks do not depend on this coroutine's frame.
  auto done = std::make_shared<Done>();
  auto alive = aliveToken();
  PrefetchProgress terrainProgress = [this, alive, token, done, id](int64_t count, int64_t) {
    if (alive.expired() || token->isCancelled()) return;
    done->terrain = count;
    updateDownloadProgress(id, done->map, done->terrain);
  };
  PrefetchProgress mapProgress = [this, alive, token, done, id](int64_t count, int64_t) {
    if (alive.expired() || token->isCancelled()) return;
    done->map = count;
    updateDownloadProgress(id, done->map, done->terrain);
  };

  TerrainPrefetchResult terrainResult;
  // Stays empty when the map fetch never ran, which the checks below count as a shortfall.
  std::optional<MapTilePrefetchResult> mapResult;
  // C++ does not allow co_await inside a catch block, so the text is kept and the clean-up runs
  // after it.
  std::optional<std::string> thrown;
  try {
    auto terrainTask =
        _terrainCache.prefetchBounds(extent.south, extent.west, extent.north, extent.east, token, terrainProgress);
    terrainResult = co_await std::move(terrainTask);
    if (alive.expired()) co_return;
    if (!token->isCancelled() && !terrainResult.cancelled && terrainResult.succeeded >= terrainResult.total) {
      auto mapTask = _mapTileCache.prefetchBounds(extent.south, extent.west, extent.north, extent.east, token,
                                                  kMapHighestZoom, mapProgress);
      MapTilePrefetchResult r = co_await std::move(mapTask);
      if (alive.expired()) co_return;
      mapResult = r;
    }
  } catch (const std::exception& e) {
    thrown = e.what();
  } catch (...) {
    thrown = "Unknown error";
  }
  if (alive.expired()) co_return;
  // Erased before the clean-up: from here isDownloading is false and cancelDownload no longer
  // reaches this download.
  _tokens.erase(id);

  // Tested before the cancellation, so an exception is reported even if the download had also been
  // cancelled.
  if (thrown) {
    auto removal = removeSectorAndDeleteCachedTiles(sector);
    co_await std::move(removal);
    if (alive.expired()) co_return;
    reportDownloadFailure(*thrown);
    co_return;
  }

  // The token is asked as well as the results, because a cancel can come after the last batch,
  // when both results look complete. If deleteSector sent it, the sector is already unlisted and
  // this pass removes tiles that arrived since.
  if (token->isCancelled() || terrainResult.cancelled || (mapResult && mapResult->cancelled)) {
    auto removal = removeSectorAndDeleteCachedTiles(sector);
    co_await std::move(removal);
    co_return;
  }

  // If 38 of 40 elevation tiles arrive and 500 map tiles were wanted, the map fetch is skipped and
  // the cause reads 38/40 and 0/500.
  if (terrainResult.succeeded < terrainResult.total || !mapResult || mapResult->succeeded < mapResult->total) {
    auto removal = removeSectorAndDeleteCachedTiles(sector);
    co_await std::move(removal);
    if (alive.expired()) co_return;
    const int64_t mapSucceeded = mapResult ? mapResult->succeeded : 0;
    reportDownloadFailure("Downloaded " + std::to_string(terrainResult.succeeded) + "/" +
                          std::to_string(terrainTotal) + " terrain tiles and " + std::to_string(mapSucceeded) + "/" +
                          std::to_string(mapTotal) + " map tiles.");
    co_return;
  }

  // Read afresh, since progress updates and other downloads have replaced the list meanwhile;
  // writing back the earlier copy would undo them.
  TerrainSectorList current = sectors();
  auto it = std::find_if(current.begin(), current.end(), [&](const TerrainSector& s) { return s.id == id; });
  if (it == current.end()) {
    // Deleted while it downloaded: not stored, and the tiles fetched after the deletion
    // go too.
    auto cleanup = deleteCachedTilesForSector(sector, current);
    co_await std::move(cleanup);
    co_return;
  }
  const TerrainSector finished = sector.copyWith(terrainTotal, mapTotal, false);
  *it = finished;
  // Published before the save, so a failed save is reported but the sector stays listed.
  setSectors(std::move(current));
  auto save = _sectorDb.upsert(finished);
  Status saved = co_await std::move(save);
  if (alive.expired()) co_return;
  if (!saved.ok()) _reporter.reportUserError(makeUserError("Failed to save terrain sector", saved.error()));
}

// The map count comes first here, while copyWith takes the elevation count first. Progress for a
// sector no longer listed is dropped.
void TerrainSectorsNotifier::updateDownloadProgress(const QString& id, int64_t mapDone, int64_t terrainDone) {
  TerrainSectorList current = sectors();
  auto it = std::find_if(current.begin(), current.end(), [&](const TerrainSector& s) { return s.id == id; });
  if (it == current.end()) return;
  *it = it->copyWith(terrainDone, mapDone);
  setSectors(std::move(current));
}

// Only sets the flag; the download itself erases the token and clears up.
void TerrainSectorsNotifier::cancelDownload(const QString& id) {
  auto it = _tokens.find(id);
  if (it != _tokens.end()) it->second->cancel();
}

// The id is taken by value because the coroutine uses it after suspending, when the caller's
// string may be gone.
Task<> TerrainSectorsNotifier::deleteSector(QString id) {
  const TerrainSectorList& listed = sectors();
  auto it = std::find_if(listed.begin(), listed.end(), [&](const TerrainSector& s) { return s.id == id; });
  if (it == listed.end()) co_return;
  // Copied before setSectors replaces the list that the iterator points into.
  const TerrainSector sector = *it;
  setSectors(without(listed, id));
  // A download still running for it would otherwise keep fetching tiles nobody lists.
  cancelDownload(id);

  auto alive = aliveToken();
  auto removal = _sectorDb.remove(id);
  Status removed = co_await std::move(removal);
  if (alive.expired()) co_return;
  if (!removed.ok()) _reporter.reportUserError(makeUserError("Failed to delete terrain sector", removed.error()));
  // Runs even if the row could not be removed. The list is read again so that sectors added during
  // the wait keep their tiles.
  auto cleanup = deleteCachedTilesForSector(sector, sectors());
  co_await std::move(cleanup);
}

Task<> TerrainSectorsNotifier::removeSectorAndDeleteCachedTiles(TerrainSector sector) {
  TerrainSectorList remaining = without(sectors(), sector.id);
  setSectors(remaining);
  auto cleanup = deleteCachedTilesForSector(std::move(sector), std::move(remaining));
  co_await std::move(cleanup);
}

// Both caches get the bounds of the remaining sectors, so tiles shared with a neighbour stay.
// Sectors still downloading are in that list and are protected too.
Task<> TerrainSectorsNotifier::deleteCachedTilesForSector(TerrainSector sector, TerrainSectorList remaining) {
  const std::vector<TerrainBounds> preserved = preserveBoundsFor(remaining, sector.zoom);
  auto alive = aliveToken();
  MapTileCacheService& mapTiles = _mapTileCache;
  auto terrainTask = _terrainCache.deleteTilesForBounds(preserved, sector.zoom, sector.southLat, sector.westLon,
                                                        sector.northLat, sector.eastLon);
  co_await std::move(terrainTask);
  if (alive.expired()) co_return;
  // Map tiles go three levels deeper than the sector: 14 + 3 = 17, which is kMapHighestZoom, so
  // the two have to change together.
  auto mapTask = mapTiles.deleteTilesForBounds(sector.zoom + 3, preserved, sector.southLat, sector.westLon,
                                               sector.northLat, sector.eastLon);
  co_await std::move(mapTask);
}

// A sector of another zoom protects nothing here, even where it overlaps.
std::vector<TerrainBounds> TerrainSectorsNotifier::preserveBoundsFor(const TerrainSectorList& remaining, int zoom) {
  std::vector<TerrainBounds> out;
  for (const TerrainSector& s : remaining)
    if (s.zoom == zoom) out.push_back(TerrainBounds{s.southLat, s.westLon, s.northLat, s.eastLon});
  return out;
}
