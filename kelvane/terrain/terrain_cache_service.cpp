/*
 * Looks up elevation tiles in three places in turn: the memory map, one file per tile in a folder,
 * and an HTTP server. Single fetches and prefetches share fetchTileById, which ends in
 * downloadAndCacheTile; that one parses a body, saves it and only then puts the tile in memory.
 * Warm-up goes from disk to memory without the network, and deletion clears both. The coroutines
 * hold the State by shared_ptr, so they can finish after the service object is gone. The maps
 * carry no lock: on the one event loop, code without a co_await in it cannot be interrupted by
 * another call.
 */
#include "kelvane/terrain/terrain_cache_service.h"

#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <qcoro/qcorotimer.h>

#include "common/logger/logger.h"
#include "kelvane/terrain/tile_http_client.h"
#include "kelvane/terrain/tile_servers.h"
#include "kelvane/terrain/tile_text.h"

namespace {

struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;
  bool operator==(const TileId&) const = default;
  std::string key() const { return TerrainCacheService::tileKey(z, x, y); }
};

// The casts to uint32_t keep a negative coordinate from sign-extending over the upper 32 bits.
// Multiplying before each XOR makes the result depend on which field holds a value, so swapped x
// and y do not simply cancel, and the last shift folds high bits into the low ones.
struct TileIdHash {
  size_t operator()(const TileId& t) const noexcept {
    uint64_t h = static_cast<uint32_t>(t.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(t.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(t.z);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Completer payload; a null tile means "none".
struct TileOutcome {
  TilePtr tile;
};

constexpr size_t kPrefetchBatch = 5;
constexpr size_t kWarmupBatch = 8;

}  // namespace

struct TerrainCacheService::State {
  QString folder;
  Clock* clock = nullptr;
  StoreConfig store;
  std::shared_ptr<TileHttpClient> http;
  std::unordered_map<TileId, TilePtr, TileIdHash> memory;
  // An entry is added just before a download starts and erased just before its result is
  // published, so finding one means that there is still something to wait for.
  std::unordered_map<TileId, Completer<TileOutcome>, TileIdHash> inFlight;
  size_t subdomainCounter = 0;

  // Tile 14/9000/5000 in folder "/t" gives "/t/14_9000_5000.bin". Callers check for an empty
  // folder first, as the path would otherwise be relative to the working directory.
  QString filePath(const TileId& id) const {
    return QDir(folder).filePath(QString::fromStdString(id.key()) + QStringLiteral(".bin"));
  }

  // The counter moves on before it is used: with three sub-domains the URLs take index 1, 2, 0 and
  // then 1 again. With none, the modulo is skipped and the sub-domain stays empty.
  QString expandURL(int x, int y) {
    std::string sub;
    if (!store.subdomains.empty()) {
      subdomainCounter = (subdomainCounter + 1) % store.subdomains.size();
      sub = store.subdomains[subdomainCounter];
    }
    return QString::fromStdString(expandTileTemplate(store.urlTemplate, sub, store.zoom, x, y));
  }

  // Null stands for each kind of failure; only a missing file is not logged, as it just means that
  // the tile is not stored. A tile that parses is put in memory here, so callers need not do it.
  TilePtr loadTileFromDisk(const TileId& id) {
    const std::string key = id.key();
    QFile file(filePath(id));
    if (!file.exists()) return nullptr;
    if (!file.open(QIODevice::ReadOnly)) {
      logError("TerrainCache: failed to load tile " + key + " from disk: " + file.errorString().toStdString());
      return nullptr;
    }
    // A file larger than any tile is junk, and is not read into memory to be refused.
    if (file.size() > kMaxElevationTileBodyBytes) {
      logError("TerrainCache: failed to load tile " + key + " from disk: the file has " +
               std::to_string(file.size()) + " bytes, more than an elevation tile may have (" +
               std::to_string(kMaxElevationTileBodyBytes) + ")");
      return nullptr;
    }
    // The file may grow after the size check; the bound still limits the read to one byte over the
    // maximum.
    const QByteArray bytes = file.read(kMaxElevationTileBodyBytes + 1);
    if (file.error() != QFileDevice::NoError) {
      logError("TerrainCache: failed to load tile " + key + " from disk: " + file.errorString().toStdString());
      return nullptr;
    }
    auto parsed = parseDDM(byteViewOf(bytes), store.noDataValues);
    if (!parsed.ok()) {
      logError("TerrainCache: failed to parse tile " + key + " from disk: " + errorText(parsed.error()));
      return nullptr;
    }
    auto tile = std::make_shared<const TileData>(std::move(parsed).value());
    memory[id] = tile;
    return tile;
  }

  // False, logged, when the tile could not be stored.
  bool saveTileToDisk(const QByteArray& bytes, const TileId& id) {
    // Written to a temporary file and renamed over the old one, so a torn write never
    // leaves a tile file behind.
    QSaveFile file(filePath(id));
    // The chain stops at the first failure, and a short write counts as one. Without a commit
    // QSaveFile drops its temporary file, so an older file of this tile stays as it was. The
    // folder is not created here: if it is missing, open() fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      logError("TerrainCache: failed to save tile " + id.key() + " to disk: " + file.errorString().toStdString());
      return false;
    }
    return true;
  }

};

namespace {

using State = TerrainCacheService::State;

// Error values and std::exceptions are logged and become a null tile. Anything else thrown leaves
// this coroutine, and fetchTileById cleans up after it.
Task<TilePtr> downloadAndCacheTile(std::shared_ptr<State> s, TileId id) {
  const std::string key = id.key();
  // Declared outside the try block so that the handler can log it, even when the URL was not built
  // yet.
  std::string url = "unknown url";
  try {
    const QString qurl = s->expandURL(id.x, id.y);
    url = qurl.toStdString();
    const QUrl parsedUrl(qurl, QUrl::StrictMode);
    if (!parsedUrl.isValid()) {
      logError("TerrainCache: failed to load tile " + key + " from " + url,
               makeInternalError("Invalid URL: " + parsedUrl.errorString().toStdString()));
      co_return TilePtr{};
    }
    auto answer = co_await TileHttpClient::get(s->http, parsedUrl, Millis(s->store.timeoutSeconds * 1000));
    if (!answer.ok()) {
      logError("TerrainCache: failed to load tile " + key + " from " + url, answer.error());
      co_return TilePtr{};
    }
    if (answer->status != 200) {
      logError("TerrainCache: HTTP " + std::to_string(answer->status) + " for " + url);
      co_return TilePtr{};
    }
    // Parsed before it is saved, so a 200 answer whose body is no tile does not reach the folder,
    // where it would fail again on each load.
    auto parsed = parseDDM(byteViewOf(answer->body), s->store.noDataValues);
    if (!parsed.ok()) {
      logError("TerrainCache: failed to parse tile " + key + ": " + errorText(parsed.error()));
      co_return TilePtr{};
    }
    // With a folder, a tile that is not stored is a failed tile: a sector counted as
    // downloaded would have no terrain after the next start.
    if (!s->folder.isEmpty() && !s->saveTileToDisk(answer->body, id)) co_return TilePtr{};
    auto tile = std::make_shared<const TileData>(std::move(parsed).value());
    s->memory[id] = tile;
    co_return tile;
  } catch (const std::exception& e) {
    logError("TerrainCache: failed to load tile " + key + " from " + url, makeInternalError(e.what()));
  }
  co_return TilePtr{};
}

// Nothing suspends between the lookup in inFlight and the emplace below, because the disk read is
// synchronous. Two calls for one tile therefore cannot both start a download.
Task<TilePtr> fetchTileById(std::shared_ptr<State> s, TileId id) {
  // A copy: co_return of the cache's own pointer would move it out of the cache.
  if (auto it = s->memory.find(id); it != s->memory.end()) co_return TilePtr(it->second);
  if (auto it = s->inFlight.find(id); it != s->inFlight.end()) {
    // Copied because the entry is erased before the waiter resumes, which leaves the iterator
    // invalid. A waiter shares the downloader's outcome, a failure included, and does not try
    // again itself.
    Completer<TileOutcome> pending = it->second;
    auto outcome = co_await pending.wait();
    co_return outcome.ok() ? outcome->tile : TilePtr{};
  }
  if (!s->folder.isEmpty()) {
    // A file that is missing, unreadable or damaged falls through to the download, whose save then
    // replaces it.
    if (TilePtr tile = s->loadTileFromDisk(id)) co_return tile;
  }
  Completer<TileOutcome> done;
  s->inFlight.emplace(id, done);
  TilePtr tile;
  try {
    tile = co_await downloadAndCacheTile(s, id);
  } catch (...) {
    // The entry has to go on this path too: left behind, it would keep later fetches of the tile
    // from ever starting a new download. Completing with a null tile releases those already
    // waiting.
    s->inFlight.erase(id);
    done.complete(TileOutcome{});
    throw;
  }
  // Erased before completing, so a waiter that resumes after a failure and asks again starts a new
  // download instead of finding the finished one.
  s->inFlight.erase(id);
  done.complete(TileOutcome{tile});
  co_return tile;
}

std::optional<TileRange> rangeOf(int z, double south, double west, double north, double east) {
  return tileRangeInBounds(z, south, west, north, east, TileGrid::elevation);
}

void logAreaTooLarge(const char* what, int64_t count) {
  logError(std::string("TerrainCache: ") + what + " refused: the area has " + std::to_string(count) +
           " tiles, more than the limit of " + std::to_string(kMaxTerrainAreaTiles));
}

}  // namespace

// The clock is kept by address and must outlive the service.
TerrainCacheService::TerrainCacheService(QString tileFolder, Clock& clock, StoreConfig store,
                                         QNetworkAccessManager* network)
    : _state(std::make_shared<State>()) {
  _state->folder = std::move(tileFolder);
  _state->clock = &clock;
  _state->store = std::move(store);
  _state->http = std::make_shared<TileHttpClient>(clock, kMaxElevationTileBodyBytes, network);
}

TerrainCacheService::~TerrainCacheService() { dispose(); }

// Only the HTTP client is closed; tiles in memory can still be queried, and stored ones can still
// be loaded.
void TerrainCacheService::dispose() { _state->http->close(); }

std::string TerrainCacheService::tileKey(int z, int x, int y) {
  return std::to_string(z) + "_" + std::to_string(x) + "_" + std::to_string(y);
}

QString TerrainCacheService::expandURL(int x, int y) { return _state->expandURL(x, y); }

bool TerrainCacheService::hasTileInMemory(int z, int x, int y) const { return _state->memory.contains(TileId{z, x, y}); }

QString TerrainCacheService::tileFilePath(int z, int x, int y) const {
  if (_state->folder.isEmpty()) return {};
  return _state->filePath(TileId{z, x, y});
}

// Only a tile of exactly this zoom is used; a tile of another zoom covering the point is not
// tried.
std::optional<double> TerrainCacheService::getCachedElevation(double lat, double lon, int zoom) const {
  const auto t = tileXYZ(zoom, lat, lon);
  if (!t) return std::nullopt;
  const auto it = _state->memory.find(TileId{zoom, t->x, t->y});
  if (it == _state->memory.end()) return std::nullopt;
  const TileFraction f = tileFrac(t->x, t->y, lat, lon, zoom);
  return it->second->heightAtFrac(f.fx, f.fy);
}

std::optional<TerrainBounds> TerrainCacheService::tileAlignedExtent(double south, double west, double north,
                                                                    double east) const {
  const auto r = rangeOf(14, south, west, north, east);
  if (!r) return std::nullopt;
  // Rows count from north to south, so the south edge is the top of the row after the southernmost
  // one. For columns 9000 to 9001 and rows 5000 to 5002 the edges are those of rows 5003 and 5000
  // and of columns 9000 and 9002. The LL suffix does the addition in 64 bits.
  return TerrainBounds{tileRowLatitude(r->southWest.y + 1LL, 14), tileColumnLongitude(r->southWest.x, 14),
                       tileRowLatitude(r->northEast.y, 14), tileColumnLongitude(r->northEast.x + 1LL, 14)};
}

int64_t TerrainCacheService::countTilesInBounds(double south, double west, double north, double east) const {
  const auto r = rangeOf(14, south, west, north, east);
  return r ? r->count() : 0;
}

Task<TilePtr> TerrainCacheService::fetchTileByCoords(int x, int y) {
  return fetchTileById(_state, TileId{_state->store.zoom, x, y});
}

Task<> TerrainCacheService::warmupBounds(int zoom, double south, double west, double north, double east) {
  std::shared_ptr<State> s = _state;
  if (s->folder.isEmpty()) co_return;
  const auto range = rangeOf(zoom, south, west, north, east);
  if (!range) co_return;
  if (range->count() > kMaxTerrainAreaTiles) {
    logAreaTooLarge("warm-up", range->count());
    co_return;
  }
  // With 20 tiles the batches are 8, 8 and 4, and the event loop gets two turns, none after the
  // last batch.
  const std::vector<TileCoordinates> tiles = tilesInRange(*range);
  for (size_t start = 0; start < tiles.size(); start += kWarmupBatch) {
    const size_t end = std::min(tiles.size(), start + kWarmupBatch);
    for (size_t k = start; k < end; ++k) {
      const TileId id{zoom, tiles[k].x, tiles[k].y};
      if (!s->memory.contains(id)) s->loadTileFromDisk(id);
    }
    // Let the event loop breathe between batches of file reads.
    if (end < tiles.size()) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
}

Task<TerrainPrefetchResult> TerrainCacheService::prefetchBounds(double south, double west, double north, double east,
                                                                CancellationTokenPtr token,
                                                                PrefetchProgress progress) {
  std::shared_ptr<State> s = _state;
  const auto range = rangeOf(s->store.zoom, south, west, north, east);
  const int64_t count = range ? range->count() : 0;
  if (count == 0) {
    if (progress) progress(0, 0);
    co_return TerrainPrefetchResult{};
  }
  if (count > kMaxTerrainAreaTiles) {
    logAreaTooLarge("prefetch", count);
    // A refused area still gets one progress call, (0, count), just as an empty one gets (0, 0).
    if (progress) progress(0, count);
    co_return TerrainPrefetchResult{count, 0, false};
  }
  const std::vector<TileCoordinates> tiles = tilesInRange(*range);
  const int64_t total = static_cast<int64_t>(tiles.size());
  int64_t succeeded = 0;
  for (size_t start = 0; start < tiles.size(); start += kPrefetchBatch) {
    // Twelve tiles make batches of 5, 5 and 2. A cancel during the second batch is seen here
    // before the third, so at most 10 of 12 have succeeded by then.
    if (token && token->isCancelled()) co_return TerrainPrefetchResult{total, succeeded, true};
    const size_t end = std::min(tiles.size(), start + kPrefetchBatch);
    std::vector<Task<TilePtr>> batch;
    batch.reserve(end - start);
    // The whole batch is created before the first task is awaited, so that the downloads can
    // overlap. The loop below collects them in order, whichever finishes first.
    for (size_t k = start; k < end; ++k) batch.push_back(fetchTileById(s, TileId{s->store.zoom, tiles[k].x, tiles[k].y}));
    for (auto& task : batch) {
      TilePtr tile = co_await std::move(task);
      if (tile) ++succeeded;
    }
    // Counts tiles obtained, not tiles tried: one failure in the first batch of twelve tiles
    // reports (4, 12).
    if (progress) progress(succeeded, total);
  }
  co_return TerrainPrefetchResult{total, succeeded, false};
}

Task<> TerrainCacheService::deleteTilesForBounds(std::vector<TerrainBounds> preserved, int zoom, double south,
                                                 double west, double north, double east) {
  std::shared_ptr<State> s = _state;
  const auto range = rangeOf(zoom, south, west, north, east);
  if (!range) co_return;
  if (range->count() > kMaxTerrainAreaTiles) {
    logAreaTooLarge("deletion", range->count());
    co_return;
  }
  // A tile is kept when it lies in the tile range of a preserved area at this zoom,
  // which is the same as its key being among those areas' tile keys.
  std::vector<TileRange> kept;
  for (const TerrainBounds& b : preserved) {
    // A preserved area whose coordinates give no range adds nothing to the list and so keeps no
    // tile.
    if (auto r = rangeOf(zoom, b.south, b.west, b.north, b.east)) kept.push_back(*r);
  }
  range->forEach([&](TileCoordinates t) {
    for (const TileRange& r : kept) {
      // Leaves the lambda for this tile only; forEach goes on with the next.
      if (r.contains(t)) return;
    }
    const TileId id{zoom, t.x, t.y};
    // Memory is cleared even when there is no folder. A file that cannot be removed is logged and
    // the loop goes on, so a later fetch may load that tile from disk again.
    s->memory.erase(id);
    if (s->folder.isEmpty()) return;
    QFile file(s->filePath(id));
    if (file.exists() && !file.remove()) {
      logError("TerrainCache: failed to delete tile " + id.key() + " from disk: " + file.errorString().toStdString());
    }
  });
  co_return;
}
