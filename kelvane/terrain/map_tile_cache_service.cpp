/*
 * Downloads base-map tiles into a folder, deletes them again, and tells the map view whether to
 * draw a stored tile or a network one. A prefetch counts and lists the area's tiles, then passes
 * them in batches to fetchTile, which accepts a good tile on disk, joins a running download of the
 * same tile, or starts one through downloadAndCacheTile and storeTile. The service and its running
 * coroutines share one State through a shared_ptr, so the state outlives the service while work is
 * pending. Counting, prefetching and deleting take their tile ranges from mapRangeOf, so they
 * agree on what an area holds.
 */
#include "kelvane/terrain/map_tile_cache_service.h"

#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "common/files/file_write.h"
#include "common/logger/logger.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/tile_http_client.h"
#include "kelvane/terrain/tile_image_end.h"
#include "kelvane/terrain/tile_text.h"

namespace {

constexpr size_t kMapPrefetchBatch = 6;
constexpr Millis kMapTileTimeout{8000};

struct MapTileRequest {
  MapTileLayerType layer;
  int zoom;
  int x;
  int y;
};

std::optional<TileRange> mapRangeOf(int z, double south, double west, double north, double east) {
  return tileRangeInBounds(z, south, west, north, east, TileGrid::map);
}

}  // namespace

// Fields are found by name, so one function serves both the server's and the files' order:
// "/{z}/{y}/{x}" with z 9, x 268, y 179 gives "/9/179/268". The text is taken by value, so the
// caller's template stays whole for the next tile.
QString replaceTileFields(QString text, int z, int x, int y) {
  return text.replace(QLatin1String("{s}"), QString())
      .replace(QLatin1String("{z}"), QString::number(z))
      .replace(QLatin1String("{x}"), QString::number(x))
      .replace(QLatin1String("{y}"), QString::number(y));
}

std::string toString(MapTileLayerType layer) {
  return layer == MapTileLayerType::satellite ? "MapTileLayerType.satellite" : "MapTileLayerType.openStreetMap";
}

// The name is part of each stored path, so changing it would make tiles already on disk count as
// absent. Any value but satellite falls to "osm": a new layer needs its own branch here, in
// toString and in mapTileUrlTemplate.
const char* mapTileLayerFolder(MapTileLayerType layer) {
  return layer == MapTileLayerType::satellite ? "satellite" : "osm";
}

QString mapTileUrlTemplate(MapTileLayerType layer, const QString& serverOrigin) {
  const char* path = layer == MapTileLayerType::satellite
                         ? "/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"
                         : "/ArcGIS/rest/services/World_Street_Map/MapServer/tile/{z}/{y}/{x}";
  return serverOrigin + QLatin1String(path);
}

struct MapTileCacheService::State {
  QString folder;
  QString origin;
  std::shared_ptr<TileHttpClient> http;
  // One entry per tile being downloaded, by tileKey, from before the download starts until it
  // ends. No lock guards it.
  std::unordered_map<std::string, Completer<bool>> inFlight;
  MapTileCacheService::FailureReporter reportSaveFailure;
  bool saveFailureReported = false;  // until a tile is stored again

  QString fileFor(MapTileLayerType layer, int z, int x, int y) const {
    return QDir(folder).filePath(QStringLiteral("%1/%2/%3/%4.jpg")
                                     .arg(QLatin1String(mapTileLayerFolder(layer)))
                                     .arg(z)
                                     .arg(x)
                                     .arg(y));
  }
  QString expandUrl(MapTileLayerType layer, int z, int x, int y) const {
    return replaceTileFields(mapTileUrlTemplate(layer, origin), z, x, y);
  }
};

namespace {

using TileCacheState = MapTileCacheService::State;

// The body is written beside the file and renamed over it, so a write the disk cuts short
// leaves no tile. Unbuffered, so a short write is met (and said) here rather than in commit.
Status storeTile(const QString& path, const QByteArray& body) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return makeInternalError("Cannot create folder " + QFileInfo(path).absolutePath().toStdString());
  }
  const std::string what = "Cannot write " + path.toStdString();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return makeFileWriteError(what, file);
  if (writeToFile(file, body.constData(), body.size()) != body.size()) {
    // The error is built first, while the file still holds the state of the failed write.
    // cancelWriting then has the new content discarded, and a tile already at this path stays as
    // it was.
    ErrorPtr error = makeFileWriteError(what, file);
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return makeFileWriteError(what, file);
  return {};
}

// Failures are logged and give false; only an exception not derived from std::exception passes on
// to fetchTile. The arguments are taken by value because the coroutine needs them after it has
// suspended.
Task<bool> downloadAndCacheTile(std::shared_ptr<TileCacheState> s, MapTileRequest r, std::string key) {
  std::string url = "unknown url";
  try {
    const QString qurl = s->expandUrl(r.layer, r.zoom, r.x, r.y);
    url = qurl.toStdString();
    const QUrl parsedUrl(qurl, QUrl::StrictMode);
    if (!parsedUrl.isValid()) {
      logError("MapTileCache: failed to load tile " + key + " from " + url,
               makeInternalError("Invalid URL: " + parsedUrl.errorString().toStdString()));
      co_return false;
    }
    auto answer = co_await TileHttpClient::get(s->http, parsedUrl, kMapTileTimeout);
    if (!answer.ok()) {
      logError("MapTileCache: failed to load tile " + key + " from " + url, answer.error());
      co_return false;
    }
    if (answer->status != 200 || answer->body.isEmpty()) {
      logError("MapTileCache: HTTP " + std::to_string(answer->status) + " for " + url);
      co_return false;
    }
    Status stored = storeTile(s->fileFor(r.layer, r.zoom, r.x, r.y), answer->body);
    if (!stored.ok()) {
      logError("MapTileCache: failed to load tile " + key + " from " + url, stored.error());
      // Only failed writes get here, not failed downloads. The flag is set before the call, so a
      // reporter that throws is not called again for the next tile. Tiles that end stored, failed,
      // failed, stored, failed give two reports, for the second and the fifth. Without a reporter
      // the flag stays false, so one set later hears of the next failure.
      if (!s->saveFailureReported && s->reportSaveFailure) {
        s->saveFailureReported = true;
        s->reportSaveFailure(makeUserError("Failed to save map tiles", stored.error()));
      }
      co_return false;
    }
    s->saveFailureReported = false;
    co_return true;
  } catch (const std::exception& e) {
    logError("MapTileCache: failed to load tile " + key + " from " + url, makeInternalError(e.what()));
  }
  co_return false;
}

// Whether the stored file is a tile: a whole PNG or JPEG no larger than a tile may be. A
// file that is not (empty, cut short, a server's error page) is missing: fetched again
// and replaced, while the bytes stay until a good tile is written over them. Judged by
// the bytes alone; whether the image decodes is the map's to find when it draws.
bool storedTileIsImage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMapTileBodyBytes) return false;
  const QByteArray bytes = file.read(kMaxMapTileBodyBytes + 1);
  return (startsAsPng(bytes) || startsAsJpeg(bytes)) && !imageEndsEarly(bytes);
}

// Gives true when the tile was found on disk or has been stored, whichever call fetched it.
// Nothing suspends between the look-up in inFlight and the emplace, so two calls for one tile on
// the same thread cannot both start a download.
Task<bool> fetchTile(std::shared_ptr<TileCacheState> s, MapTileRequest r) {
  const std::string key = MapTileCacheService::tileKey(r.layer, r.zoom, r.x, r.y);
  if (storedTileIsImage(s->fileFor(r.layer, r.zoom, r.x, r.y))) co_return true;
  if (auto it = s->inFlight.find(key); it != s->inFlight.end()) {
    // Held as a copy because the map entry is erased before the wait ends. The waiter takes over
    // the other call's result, a failure included, and does not try again itself.
    Completer<bool> pending = it->second;
    auto outcome = co_await pending.wait();
    co_return outcome.ok() && *outcome;
  }
  Completer<bool> done;
  s->inFlight.emplace(key, done);
  bool stored = false;
  try {
    stored = co_await downloadAndCacheTile(s, r, key);
  } catch (...) {
    // Without this clean-up the entry would stay, and callers waiting for the tile would never get
    // a result.
    s->inFlight.erase(key);
    done.complete(false);
    throw;
  }
  // Erased before completing, so a caller woken by complete that asks for the tile again does not
  // find a finished entry.
  s->inFlight.erase(key);
  done.complete(stored);
  co_return stored;
}

void logMapAreaTooLarge(const char* what, int64_t count) {
  logError(std::string("MapTileCache: ") + what + " refused: the area has " + std::to_string(count) +
           " tiles, more than the limit of " + std::to_string(kMaxMapAreaTiles));
}

}  // namespace

MapTileCacheService::MapTileCacheService(QString mapTileFolder, Clock& clock, QString serverOrigin,
                                         QNetworkAccessManager* network)
    : _state(std::make_shared<TileCacheState>()) {
  _state->folder = std::move(mapTileFolder);
  _state->origin = std::move(serverOrigin);
  _state->http = std::make_shared<TileHttpClient>(clock, kMaxMapTileBodyBytes, network);
}

MapTileCacheService::~MapTileCacheService() { dispose(); }

// The destructor calls this too, so close may run twice on one client. State is not freed here:
// coroutines that hold it keep it until they end.
void MapTileCacheService::dispose() { _state->http->close(); }

void MapTileCacheService::setSaveFailureReporter(FailureReporter report) {
  _state->reportSaveFailure = std::move(report);
}

std::string MapTileCacheService::tileKey(MapTileLayerType layer, int z, int x, int y) {
  return std::string(mapTileLayerFolder(layer)) + "_" + std::to_string(z) + "_" + std::to_string(x) + "_" +
         std::to_string(y);
}

QString MapTileCacheService::fileFor(MapTileLayerType layer, int z, int x, int y) const {
  return _state->fileFor(layer, z, x, y);
}

QString MapTileCacheService::expandUrl(MapTileLayerType layer, int z, int x, int y) const {
  return _state->expandUrl(layer, z, x, y);
}

QString MapTileCacheService::offlineUrlTemplateFor(MapTileLayerType layer) const {
  return QDir(_state->folder).filePath(QLatin1String(mapTileLayerFolder(layer)) + QStringLiteral("/{z}/{x}/{y}.jpg"));
}

int64_t MapTileCacheService::countTilesInBounds(double south, double west, double north, double east,
                                                int highestZoom, const std::vector<MapTileLayerType>& layers) const {
  if (layers.empty() || highestZoom < kMapTileLowestZoom) return 0;
  int64_t sum = 0;
  for (int z = kMapTileLowestZoom; z <= highestZoom; ++z) {
    if (auto r = mapRangeOf(z, south, west, north, east)) sum += r->count();
  }
  // The ranges are the same for each layer, so one sum is enough: 4 tiles at zoom 8 and 9 at zoom
  // 9 make 13, times two layers 26. A layer listed twice counts twice.
  return sum * static_cast<int64_t>(layers.size());
}

// Tiles already on disk count as succeeded, and a failed download does not stop the run. Progress
// tells successes, not attempts: with 3 failures among 20 tiles the last report is 17 of 20.
Task<MapTilePrefetchResult> MapTileCacheService::prefetchBounds(double south, double west, double north, double east,
                                                                CancellationTokenPtr token, int highestZoom,
                                                                PrefetchProgress progress) {
  // After the first suspension only s is used, not the service's members, so the service may be
  // destroyed while a batch is awaited.
  std::shared_ptr<TileCacheState> s = _state;
  const int64_t count = countTilesInBounds(south, west, north, east, highestZoom);
  if (count == 0) {
    if (progress) progress(0, 0);
    co_return MapTilePrefetchResult{};
  }
  if (count > kMaxMapAreaTiles) {
    logMapAreaTooLarge("prefetch", count);
    if (progress) progress(0, count);
    co_return MapTilePrefetchResult{count, 0, false};
  }
  std::vector<MapTileRequest> requests;
  requests.reserve(static_cast<size_t>(count));
  // With the layer as the outer loop, the satellite tiles of all zooms come before the first
  // street-map tile, so a run cancelled early may add nothing to the second layer.
  for (MapTileLayerType layer : kAllMapTileLayers) {
    for (int z = kMapTileLowestZoom; z <= highestZoom; ++z) {
      if (auto r = mapRangeOf(z, south, west, north, east)) {
        r->forEach([&](TileCoordinates t) { requests.push_back(MapTileRequest{layer, z, t.x, t.y}); });
      }
    }
  }
  const int64_t total = static_cast<int64_t>(requests.size());
  int64_t succeeded = 0;
  for (size_t start = 0; start < requests.size(); start += kMapPrefetchBatch) {
    if (token && token->isCancelled()) co_return MapTilePrefetchResult{total, succeeded, true};
    // The last batch may be short: 20 requests run as 0-5, 6-11, 12-17 and 18-19.
    const size_t end = std::min(requests.size(), start + kMapPrefetchBatch);
    std::vector<Task<bool>> batch;
    batch.reserve(end - start);
    // The whole batch is created before the first task is awaited; awaiting each one as it is made
    // would fetch the tiles one by one.
    for (size_t k = start; k < end; ++k) batch.push_back(fetchTile(s, requests[k]));
    for (auto& task : batch) {
      if (co_await std::move(task)) ++succeeded;
    }
    if (progress) progress(succeeded, total);
    // A cancellation seen here after the last batch still gives cancelled = true, even when
    // succeeded equals total.
    if (token && token->isCancelled()) co_return MapTilePrefetchResult{total, succeeded, true};
  }
  co_return MapTilePrefetchResult{total, succeeded, false};
}

// Works from the tile grid to file names rather than listing the folder, so other files in it are
// not touched. There is no suspension point: the deletion runs through in one piece.
Task<> MapTileCacheService::deleteTilesForBounds(int highestZoom, std::vector<TerrainBounds> preserved, double south,
                                                 double west, double north, double east) {
  std::shared_ptr<TileCacheState> s = _state;
  if (highestZoom < kMapTileLowestZoom) co_return;
  const int64_t count = countTilesInBounds(south, west, north, east, highestZoom);
  if (count > kMaxMapAreaTiles) {
    logMapAreaTooLarge("deletion", count);
    co_return;
  }
  for (MapTileLayerType layer : kAllMapTileLayers) {
    for (int z = kMapTileLowestZoom; z <= highestZoom; ++z) {
      const auto range = mapRangeOf(z, south, west, north, east);
      if (!range) continue;
      // Kept: the tiles of every preserved area at this zoom, for both layers alike.
      std::vector<TileRange> kept;
      // Areas are compared as tile ranges, not in degrees, because neighbours share tiles: at zoom
      // 8 a tile spans 360 / 256 = 1.4° of longitude, so an area beside the deleted one may need
      // the very same file.
      for (const TerrainBounds& b : preserved) {
        if (auto r = mapRangeOf(z, b.south, b.west, b.north, b.east)) kept.push_back(*r);
      }
      range->forEach([&](TileCoordinates t) {
        for (const TileRange& r : kept) {
          if (r.contains(t)) return;
        }
        QFile file(s->fileFor(layer, z, t.x, t.y));
        // A tile that was never stored is no error, and one that cannot be removed does not stop
        // the rest.
        if (file.exists() && !file.remove()) {
          logError("MapTileCache: failed to delete tile " + tileKey(layer, z, t.x, t.y) +
                   " from disk: " + file.errorString().toStdString());
        }
      });
    }
  }
  co_return;
}

LocalThenNetworkTileProvider::LocalThenNetworkTileProvider(QHash<QString, QString> headers, QString offlinePathTemplate)
    : _headers(std::move(headers)), _offlinePathTemplate(std::move(offlinePathTemplate)) {}

QString LocalThenNetworkTileProvider::localTilePath(int x, int y, int zoom) const {
  const QString path = replaceTileFields(_offlinePathTemplate, zoom, x, y);
  const QUrl url(path);
  if (url.isValid() && url.scheme() == QLatin1String("file")) return url.toLocalFile();
  return path;
}

// The disk is asked on every call, so a tile prefetched or deleted in the meantime changes the
// next answer.
MapTileImageSource LocalThenNetworkTileProvider::getImage(int x, int y, int zoom,
                                                          const QString& layerUrlTemplate) const {
  const QString path = localTilePath(x, y, zoom);
  if (QFileInfo::exists(path)) return MapTileImageSource{MapTileImageSource::Kind::file, path, {}};
  return MapTileImageSource{MapTileImageSource::Kind::network, replaceTileFields(layerUrlTemplate, zoom, x, y),
                            _headers};
}
