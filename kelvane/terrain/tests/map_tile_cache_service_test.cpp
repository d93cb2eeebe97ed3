/*
 * Tests the map-tile cache end to end: a local HTTP server plays the tile server, a temporary
 * folder is the disk, a fake clock drives the timeouts and a log capture shows what was reported.
 * Most tests prefetch around a single point, which needs one tile per zoom and layer, so the
 * expected totals stay small enough to work out by hand. They then compare the result, the
 * progress calls, the requests that reached the server and the files left behind. A few tests at
 * the start and end need no server and cover names, tile counts, the choice between stored and
 * remote images, and layer changes.
 */
#include "kelvane/terrain/map_tile_cache_service.h"

#include <gtest/gtest.h>

#include <limits>

#include "testkit/src/fake_clock.h"
#include "testkit/src/small_disk.h"
#include "testkit/http/local_http_server.h"
#include "kelvane/terrain/map_tile_layer.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/tests/terrain_test_support.h"

// GoogleTest calls this for a failed comparison, which then reads like "(8, 6, cancelled)" instead
// of a dump of bytes.
void PrintTo(const MapTilePrefetchResult& r, std::ostream* os) {
  *os << "(" << r.total << ", " << r.succeeded << ", " << (r.cancelled ? "cancelled" : "not cancelled") << ")";
}

namespace {

const double kLat = 47.3769, kLon = 8.5417;  // a point: one tile per zoom

// The server's path puts y before x, while the stored file's path puts x first; tests that compare
// the two catch a swap.
QByteArray serverPath(MapTileLayerType layer, int z, int x, int y) {
  const char* service = layer == MapTileLayerType::satellite ? "World_Imagery" : "World_Street_Map";
  return "/ArcGIS/rest/services/" + QByteArray(service) + "/MapServer/tile/" + QByteArray::number(z) + "/" +
         QByteArray::number(y) + "/" + QByteArray::number(x);
}

// The result is dereferenced unchecked, so the point above must stay within the map grid.
TileCoordinates tileAt(int z) { return *mapTileXYZ(z, kLat, kLon); }

// What the fixture's server answers for a tile: a JPEG's first and last markers around the
// path, so that each stored file tells which request it came from.
QByteArray servedTile(const QByteArray& path) { return QByteArray("\xFF\xD8\xFF", 3) + path + QByteArray("\xFF\xD9", 2); }

class MapTileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to be running before the service is built, because the service is given its
    // origin. Paths outside /ArcGIS/ get a 404, so a wrongly built URL shows up as a failed tile.
    ASSERT_TRUE(server.start());
    server.setFallback([](const HttpTestRequest& r) {
      return r.path.startsWith("/ArcGIS/") ? HttpTestResponse::ok(servedTile(r.path)) : HttpTestResponse::withStatus(404);
    });
    service = std::make_unique<MapTileCacheService>(folder.path(), clock, server.origin());
  }
  // Zooms start at 8 and there are two layers, so highest zoom 8 means 2 tiles, 9 means 4 and 11
  // means 8. A run that does not finish gives -1 counts, which match no expected result.
  MapTilePrefetchResult prefetch(int highestZoom, CancellationTokenPtr token = nullptr, PrefetchProgress progress = {}) {
    auto r = spinTask(service->prefetchBounds(kLat, kLon, kLat, kLon, token, highestZoom, progress), 10000);
    EXPECT_TRUE(r.finished);
    return r.value.value_or(MapTilePrefetchResult{-1, -1, false});
  }
  QByteArray fileBytes(MapTileLayerType layer, int z) {
    const auto t = tileAt(z);
    QFile f(service->fileFor(layer, z, t.x, t.y));
    // The marker text keeps a file that cannot be opened apart from one that is there but empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }

  FakeClock clock;
  LocalHttpServer server;
  QTemporaryDir folder;
  LogCapture log;
  // Declared last and so destroyed first, while the clock, server and folder it was built with
  // still exist. Some tests replace it to use another folder.
  std::unique_ptr<MapTileCacheService> service;
};

TEST(MapTileNames, KeysFilesTemplatesAndLayerTexts) {
  FakeClock clock;
  MapTileCacheService service("/data/map_tiles", clock);
  // x and y differ here so that a swap is visible: key and file have 9000 before 5000, the URL
  // below has them the other way round.
  EXPECT_EQ(MapTileCacheService::tileKey(MapTileLayerType::satellite, 14, 9000, 5000), "satellite_14_9000_5000");
  EXPECT_EQ(service.fileFor(MapTileLayerType::satellite, 14, 9000, 5000), "/data/map_tiles/satellite/14/9000/5000.jpg");
  EXPECT_EQ(service.fileFor(MapTileLayerType::openStreetMap, 8, 1, 2), "/data/map_tiles/osm/8/1/2.jpg");
  EXPECT_EQ(service.offlineUrlTemplateFor(MapTileLayerType::openStreetMap), "/data/map_tiles/osm/{z}/{x}/{y}.jpg");
  EXPECT_EQ(service.expandUrl(MapTileLayerType::satellite, 14, 9000, 5000),
            QString::fromLatin1(kMapTileServerOrigin) +
                "/ArcGIS/rest/services/World_Imagery/MapServer/tile/14/5000/9000");
  EXPECT_EQ(toString(MapTileLayerType::openStreetMap), "MapTileLayerType.openStreetMap");
  EXPECT_EQ(toString(MapTileLayerType::satellite), "MapTileLayerType.satellite");
}

TEST(MapTileCount, Vectors) {
  FakeClock clock;
  MapTileCacheService service("", clock);
  const double s = 47.3, w = 8.4, n = 47.4, e = 8.6;
  // The expected number comes from the grid function itself, so the test checks how zooms and
  // layers are added up, not the projection.
  const auto zoom8 = tileRangeInBounds(8, s, w, n, e, TileGrid::map)->count();
  // Zoom 7 is below the first stored zoom, and an empty layer list selects nothing; both give 0
  // rather than an error.
  EXPECT_EQ(service.countTilesInBounds(s, w, n, e, 7), 0);
  EXPECT_EQ(service.countTilesInBounds(s, w, n, e, 17, {}), 0);
  EXPECT_EQ(service.countTilesInBounds(s, w, n, e, 8, {MapTileLayerType::satellite}), zoom8);
  int64_t sum = 0;
  for (int z = 8; z <= 17; ++z) sum += tileRangeInBounds(z, s, w, n, e, TileGrid::map)->count();
  // Without a layer list both layers count, so the total is twice the sum over zooms 8 to 17.
  EXPECT_EQ(service.countTilesInBounds(s, w, n, e, 17), 2 * sum);
  // Beyond the map's edges the grid is clamped: the whole world at zoom 8 is 256 x 256.
  EXPECT_EQ(service.countTilesInBounds(-89, -200, 89, 200, 8, {MapTileLayerType::satellite}), 256 * 256);
  // A coordinate that is not a number gives no tiles instead of a count made from garbage.
  EXPECT_EQ(service.countTilesInBounds(std::numeric_limits<double>::quiet_NaN(), w, n, e, 17), 0);
}

TEST_F(MapTileCacheTest, PrefetchStoresBothLayersInBatchesOfSix) {
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto r = prefetch(11, nullptr, [&](int64_t d, int64_t t) { calls.emplace_back(d, t); });
  EXPECT_EQ(r, (MapTilePrefetchResult{8, 8, false}));
  // Eight tiles in batches of six make two batches, of 6 and 2, and progress comes once after
  // each.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{6, 8}, {8, 8}}));
  // Requests: satellite zooms 8..11, then the street map; the path orders z/y/x.
  ASSERT_EQ(server.requests().size(), 8u);
  std::vector<QByteArray> paths;
  for (const auto& req : server.requests()) paths.push_back(req.path);
  for (MapTileLayerType layer : kAllMapTileLayers) {
    for (int z = 8; z <= 11; ++z) {
      const auto t = tileAt(z);
      // Looked up anywhere in the list, because the order in which requests of one batch arrive is
      // not asserted.
      EXPECT_NE(std::find(paths.begin(), paths.end(), serverPath(layer, z, t.x, t.y)), paths.end());
      // The file orders z/x/y and holds the body as served.
      EXPECT_EQ(fileBytes(layer, z), servedTile(serverPath(layer, z, t.x, t.y)));
    }
  }
  // The second run counts the stored tiles as succeeded without a request: the server's total
  // stays at 8.
  EXPECT_EQ(prefetch(11), (MapTilePrefetchResult{8, 8, false}));
  EXPECT_EQ(server.requests().size(), 8u);  // all present now
}

// A stored file that is no tile (empty, cut short when it was copied, a server's error page
// stored as a tile, larger than any tile) is missing to a prefetch: fetched again and
// replaced. A whole tile is kept and not asked for.
struct StoredFile {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  QByteArray bytes;
  bool isTile;
};
void PrintTo(const StoredFile& c, std::ostream* os) { *os << c.name; }

// A PNG's signature, header chunk and end chunk (the CRCs left zero: a prefetch reads
// no pixel).
QByteArray pngFrame() {
  // Builds a chunk as length, type, data and four CRC bytes, 12 bytes more than its data. Only the
  // last length byte is set, which is enough for data of up to 255 bytes.
  auto chunk = [](const char* type, const QByteArray& data) {
    QByteArray c(4, 0);
    c[3] = char(data.size());
    return c + type + data + QByteArray(4, 0);
  };
  // The explicit sizes matter, as a literal with zero bytes in it would otherwise end at the first
  // one. The result has 8 + 25 + 12 = 45 bytes.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray("\0\0\1\0\0\0\1\0\x08\x06\0\0\0", 13)) +
         chunk("IEND", {});
}

class StoredMapTiles : public MapTileCacheTest, public ::testing::WithParamInterface<StoredFile> {};

TEST_P(StoredMapTiles, OnlyAWholeTileImageCountsAsPresent) {
  const auto t = tileAt(8);
  const QString osm = service->fileFor(MapTileLayerType::openStreetMap, 8, t.x, t.y);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(osm).absolutePath()));
  {
    // The inner scope closes the file, and so writes it out, before the prefetch looks at it.
    QFile f(osm);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(GetParam().bytes), GetParam().bytes.size());
  }
  // The result is (2, 2) for good and bad files alike, since a bad one is simply downloaded again.
  // What tells the cases apart is the request count and the file's content below.
  EXPECT_EQ(prefetch(8), (MapTilePrefetchResult{2, 2, false}));
  const QByteArray osmPath = serverPath(MapTileLayerType::openStreetMap, 8, t.x, t.y);
  EXPECT_EQ(server.requestCount(osmPath), GetParam().isTile ? 0 : 1);
  EXPECT_EQ(server.requestCount(serverPath(MapTileLayerType::satellite, 8, t.x, t.y)), 1);
  EXPECT_EQ(fileBytes(MapTileLayerType::openStreetMap, 8), GetParam().isTile ? GetParam().bytes : servedTile(osmPath));
}

// Each bad file fails for its own reason. The first 30 of the PNG's 45 bytes keep the signature
// and the header data but lose the end chunk. The cut JPEG has its start marker and no end marker.
// The oversized one has both markers, which add 5 bytes to a body of the maximum size, so only its
// length rules it out.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredMapTiles,
    ::testing::Values(
        StoredFile{"empty", QByteArray(), false}, StoredFile{"one_byte", QByteArray("x"), false},
        StoredFile{"error_page", QByteArray("<html><body>502 Bad Gateway</body></html>"), false},
        StoredFile{"truncated_png", pngFrame().left(30), false},
        StoredFile{"truncated_jpeg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(50, 0), false},
        StoredFile{"larger_than_a_tile", servedTile(QByteArray(kMaxMapTileBodyBytes, 'j')), false},
        StoredFile{"whole_png", pngFrame(), true}, StoredFile{"whole_jpeg", servedTile("/stored"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Four tiles fail in four ways: an empty body with status 200, a 503, a body cut off in transfer,
// and an answer that never comes.
TEST_F(MapTileCacheTest, FailuresAreLoggedAndCountAsNotSucceeded) {
  const auto t8 = tileAt(8), t9 = tileAt(9);
  server.route(serverPath(MapTileLayerType::satellite, 8, t8.x, t8.y), HttpTestResponse::ok(""));
  server.route(serverPath(MapTileLayerType::satellite, 9, t9.x, t9.y), HttpTestResponse::withStatus(503));
  server.route(serverPath(MapTileLayerType::openStreetMap, 8, t8.x, t8.y), HttpTestResponse::truncated("0123456789", 3));
  server.route(serverPath(MapTileLayerType::openStreetMap, 9, t9.x, t9.y), HttpTestResponse::held());
  Background<MapTilePrefetchResult> run(service->prefetchBounds(kLat, kLon, kLat, kLon, nullptr, 9, {}));
  const std::string origin = server.origin().toStdString();
  const std::string sat8 = origin + serverPath(MapTileLayerType::satellite, 8, t8.x, t8.y).toStdString();
  // Waits until three tiles have failed and the fourth request is held by the server. Moving the
  // clock earlier could come before that request's timeout has started.
  ASSERT_TRUE(spinUntil([&] {
    return server.heldCount() == 1 && log.contains("MapTileCache: HTTP 200 for " + sat8) &&
           log.contains("MapTileCache: HTTP 503 for ") &&
           log.contains("MapTileCache: failed to load tile osm_8_" + std::to_string(t8.x) + "_" + std::to_string(t8.y));
  }));
  // Pins the timeout to exactly 8000 ms: at 7999 the run is still waiting, and one more
  // millisecond ends it.
  clock.advance(Millis(7999));
  EXPECT_FALSE(run.finished());
  clock.advance(Millis(1));
  ASSERT_TRUE(run.waitFinished());
  EXPECT_EQ(run.value(), (MapTilePrefetchResult{4, 0, false}));
  EXPECT_TRUE(log.contains("MapTileCache: failed to load tile osm_9_"));
  // Looks at the whole folder, so a leftover under some unexpected name would fail the test as
  // well.
  EXPECT_TRUE(filesIn(folder.path()).empty());
  for (MapTileLayerType layer : kAllMapTileLayers) {
    for (int z : {8, 9}) EXPECT_EQ(fileBytes(layer, z), "<missing>");
  }
}

// Downloaded tiles that cannot be written: the pilot is told once per run of failures,
// not once per tile, and again once a save has worked in between.
TEST_F(MapTileCacheTest, AFailedSaveIsReportedOnceUntilASaveWorksAgain) {
  std::vector<ErrorPtr> reported;
  // A file where the layer folders go: no tile of either layer can be written.
  const QString blocked = folder.filePath("blocked");
  {
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Replaces the service from SetUp with one whose root is a plain file, under which no folder can
  // be created.
  service = std::make_unique<MapTileCacheService>(blocked, clock, server.origin());
  service->setSaveFailureReporter([&](const ErrorPtr& e) { reported.push_back(e); });
  EXPECT_EQ(prefetch(11), (MapTilePrefetchResult{8, 0, false}));
  ASSERT_EQ(reported.size(), 1u);
  ASSERT_EQ(reported[0]->kind(), ZeErrorKind::user);
  EXPECT_EQ(static_cast<const UserError&>(*reported[0]).message(), "Failed to save map tiles");
  EXPECT_NE(reported[0]->internalMessage().find("Cannot create folder"), std::string::npos);
  // Sixteen tiles have failed over two runs by now, yet the single report from the first run still
  // stands.
  EXPECT_EQ(prefetch(11), (MapTilePrefetchResult{8, 0, false}));
  EXPECT_EQ(reported.size(), 1u);

  // The folder becomes writable: tiles are stored, and a later failure is told again.
  ASSERT_TRUE(QFile::remove(blocked));
  // These two saves end the run of failures, which is what lets the next failure be reported.
  EXPECT_EQ(prefetch(8), (MapTilePrefetchResult{2, 2, false}));
  EXPECT_EQ(reported.size(), 1u);
  ASSERT_TRUE(QDir(blocked).removeRecursively());
  {
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The tree was removed above, so the zoom 8 tiles are missing again too and all four saves fail,
  // adding just one report.
  EXPECT_EQ(prefetch(9), (MapTilePrefetchResult{4, 0, false}));
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_TRUE(log.contains("MapTileCache: failed to load tile"));
}

// Tiles downloaded onto a full disk (a tmpfs of 64 KiB): a tile larger than the room left
// is cut short, and on a disk with no room left the first byte is refused. Either way the
// pilot reads that the disk is full, no partial tile stays, and once there is room again
// the tiles are stored.
TEST_F(MapTileCacheTest, ATileTheDiskCannotHoldSaysTheDiskIsFull) {
  struct Case {
    const char* name;
    bool filled;  // no room at all, else a little less than a tile
  };
  // 100 KiB plus 5 marker bytes does not fit on the 64 KiB disk even when that is empty. It is
  // declared outside the loop because the server's handler refers to it.
  const QByteArray bigTile = servedTile(QByteArray(100 * 1024, 'j'));
  for (const Case& c : {Case{"cut short", false}, Case{"no room", true}}) {
    SCOPED_TRACE(c.name);
    server.setFallback([&](const HttpTestRequest&) { return HttpTestResponse::ok(bigTile); });
    SmallDisk disk(64 * 1024);
    // Where the small disk cannot be set up, the test is skipped with the reason instead of
    // failing.
    if (!disk.ready()) GTEST_SKIP() << disk.why();
    if (c.filled) {
      ASSERT_TRUE(disk.fill());
    }
    // Hides the fixture's folder inside the loop, so everything below works on the small disk.
    const QString folder = QString::fromStdString(disk.path());
    std::vector<ErrorPtr> reported;
    service = std::make_unique<MapTileCacheService>(folder, clock, server.origin());
    service->setSaveFailureReporter([&](const ErrorPtr& e) { reported.push_back(e); });
    EXPECT_EQ(prefetch(8), (MapTilePrefetchResult{2, 0, false}));
    ASSERT_EQ(reported.size(), 1u);
    // Both tiles fail but one report is expected, and its text for the user names the cause; the
    // internal text also names the file.
    EXPECT_EQ(reported[0]->userMessage(), "Failed to save map tiles. Reason: the disk is full");
    const auto t = tileAt(8);
    EXPECT_NE(reported[0]->internalMessage().find(
                  "Cannot write " + service->fileFor(MapTileLayerType::satellite, 8, t.x, t.y).toStdString() +
                  ": the disk is full"),
              std::string::npos)
        << reported[0]->internalMessage();
    for (MapTileLayerType layer : kAllMapTileLayers) {
      const QDir zoomFolder = QFileInfo(service->fileFor(layer, 8, t.x, t.y)).dir();
      // Hidden files are listed too, so that a leftover temporary file with a dot name would be
      // found.
      EXPECT_EQ(zoomFolder.entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
    disk.makeRoom();
    server.setFallback([](const HttpTestRequest& r) { return HttpTestResponse::ok(servedTile(r.path)); });
    // The same service now stores both tiles, which are only a few dozen bytes around a path, so a
    // full disk has no lasting effect on it.
    EXPECT_EQ(prefetch(8), (MapTilePrefetchResult{2, 2, false}));
  }
}

TEST_F(MapTileCacheTest, CancelIsSeenAfterEachProgressReportTheLastOneIncluded) {
  struct Case {
    int64_t cancelAt;
    MapTilePrefetchResult expected;
    size_t requests;
  };
  // Batches are 6 and 2. A cancel at the first report stops the run with 6 tiles and 6 requests. A
  // cancel at the last report comes when all 8 are done, and the result still says cancelled.
  for (const Case c : {Case{6, {8, 6, true}, 6}, Case{8, {8, 8, true}, 8}}) {
    SCOPED_TRACE(c.cancelAt);
    // Without this the second case would find the first one's tiles on disk and send fewer
    // requests.
    QDir(folder.path()).removeRecursively();
    // The server's list grows through the whole test, so each case counts only what it added.
    const size_t before = server.requests().size();
    auto token = std::make_shared<DownloadCancellationToken>();
    auto r = prefetch(11, token, [&](int64_t done, int64_t) {
      if (done == c.cancelAt) token->cancel();
    });
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(server.requests().size() - before, c.requests);
  }
  // A token cancelled beforehand stops the run before its first batch.
  auto cancelled = std::make_shared<DownloadCancellationToken>();
  cancelled->cancel();
  QDir(folder.path()).removeRecursively();
  const size_t before = server.requests().size();
  // The total is still worked out and returned, although nothing was requested.
  EXPECT_EQ(prefetch(11, cancelled), (MapTilePrefetchResult{8, 0, true}));
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(MapTileCacheTest, ConcurrentPrefetchesDownloadATileOnce) {
  const auto t = tileAt(8);
  // Holding the answer keeps the first download running while the second prefetch asks for the
  // same tile.
  server.route(serverPath(MapTileLayerType::satellite, 8, t.x, t.y), HttpTestResponse::held());
  Background<MapTilePrefetchResult> a(service->prefetchBounds(kLat, kLon, kLat, kLon, nullptr, 8, {}));
  Background<MapTilePrefetchResult> b(service->prefetchBounds(kLat, kLon, kLat, kLon, nullptr, 8, {}));
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  server.releaseHeld(HttpTestResponse::ok("jpeg"));
  ASSERT_TRUE(a.waitFinished());
  ASSERT_TRUE(b.waitFinished());
  EXPECT_EQ(a.value(), (MapTilePrefetchResult{2, 2, false}));
  EXPECT_EQ(b.value(), (MapTilePrefetchResult{2, 2, false}));
  // Both runs count the tile as succeeded, although only one request was made for it.
  EXPECT_EQ(server.requestCount(serverPath(MapTileLayerType::satellite, 8, t.x, t.y)), 1);
}

TEST_F(MapTileCacheTest, DeletionSparesPreservedTilesAndKeepsFolders) {
  // Two neighbouring zoom-12 tiles; the preserved area covers the eastern one.
  const auto t = tileAt(12);
  // The edges are moved inwards by a ten-millionth of a degree, so that rounding on a shared edge
  // cannot pull in a neighbouring tile. The box is one row high and two columns wide, t.x and t.x
  // + 1.
  const double n = tileRowLatitude(t.y, 12) - 1e-7, s = tileRowLatitude(t.y + 1, 12) + 1e-7;
  const double w = tileColumnLongitude(t.x, 12) + 1e-7, mid = tileColumnLongitude(t.x + 1, 12);
  const double e = tileColumnLongitude(t.x + 2, 12) - 1e-7;
  auto r = spinTask(service->prefetchBounds(s, w, n, e, nullptr, 12, {}), 10000);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.value->succeeded, r.value->total);
  // Starts just past the shared edge, so that it touches only the eastern column.
  const TerrainBounds eastern{s, mid + 1e-7, n, e};
  ASSERT_TRUE(spinTask(service->deleteTilesForBounds(12, {eastern}, s, w, n, e)));
  for (MapTileLayerType layer : kAllMapTileLayers) {
    EXPECT_FALSE(QFile::exists(service->fileFor(layer, 12, t.x, t.y)));
    EXPECT_TRUE(QFile::exists(service->fileFor(layer, 12, t.x + 1, t.y)));
    // Only the file goes: the western column's folder is still there, though it is now empty.
    EXPECT_TRUE(QDir(folder.filePath(QString(mapTileLayerFolder(layer)) + QStringLiteral("/12/%1").arg(t.x))).exists());
  }
  // With nothing preserved, the same call clears the rest, including the tiles of the lower zooms
  // 8 to 11.
  ASSERT_TRUE(spinTask(service->deleteTilesForBounds(12, {}, s, w, n, e)));
  EXPECT_TRUE(filesIn(folder.path()).empty());
  for (MapTileLayerType layer : kAllMapTileLayers) {
    for (int z = 8; z <= 12; ++z) {
      const auto tz = tileAt(z);
      EXPECT_FALSE(QFile::exists(service->fileFor(layer, z, tz.x, tz.y)));
    }
  }
}

TEST_F(MapTileCacheTest, HugeAreaIsRefusedBeforeAnyRequest) {
  std::vector<std::pair<int64_t, int64_t>> calls;
  // Nearly the whole world down to zoom 17, far beyond the limit, so the refusal has to come from
  // the count alone.
  auto r = spinTask(service->prefetchBounds(-85, -180, 85, 180, nullptr, 17,
                                            [&](int64_t d, int64_t t) { calls.emplace_back(d, t); }));
  ASSERT_TRUE(r.finished);
  const int64_t count = service->countTilesInBounds(-85, -180, 85, 180, 17);
  EXPECT_GT(count, kMaxMapAreaTiles);
  EXPECT_EQ(*r.value, (MapTilePrefetchResult{count, 0, false}));
  // The caller hears of the refusal through one progress call with 0 done and through the returned
  // total.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{0, count}}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.contains("MapTileCache: prefetch refused"));
  // Highest zoom 7 lies below the first stored zoom, which is an empty job and not a refusal.
  EXPECT_EQ(prefetch(7), (MapTilePrefetchResult{0, 0, false}));
}

TEST(LocalThenNetwork, StoredTileFirstThenTheNetwork) {
  QTemporaryDir dir;
  const QString templ = dir.filePath("satellite/{z}/{x}/{y}.jpg");
  ASSERT_TRUE(QDir().mkpath(dir.filePath("satellite/14/9000")));
  QFile f(dir.filePath("satellite/14/9000/5000.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("jpeg");
  f.close();
  const QHash<QString, QString> headers{{"User-Agent", "test"}};
  const QString net = "https://host/tile/{z}/{y}/{x}";
  for (const QString& t : {templ, QStringLiteral("file://") + templ}) {
    SCOPED_TRACE(t.toStdString());
    LocalThenNetworkTileProvider provider(headers, t);
    auto stored = provider.getImage(9000, 5000, 14, net);
    EXPECT_EQ(stored.kind, MapTileImageSource::Kind::file);
    EXPECT_EQ(stored.location, dir.filePath("satellite/14/9000/5000.jpg"));
    // Column 9001 has no file, so the network template is filled in, with y before x, and the
    // headers are passed along.
    auto remote = provider.getImage(9001, 5000, 14, net);
    EXPECT_EQ(remote.kind, MapTileImageSource::Kind::network);
    EXPECT_EQ(remote.location, "https://host/tile/14/5000/9001");
    EXPECT_EQ(remote.headers, headers);
  }
}

TEST(MapTileLayerNotifier, StartsOnSatelliteAndNotifiesOnlyOnChange) {
  MapTileLayerNotifier notifier;
  EXPECT_EQ(notifier.layer(), MapTileLayerType::satellite);
  int notified = 0;
  auto sub = notifier.addListener([&] { ++notified; });
  // Setting the layer that is already active must stay silent. Of the three calls here only the
  // first switch to the street map changes anything, hence one notification.
  notifier.setLayer(MapTileLayerType::satellite);
  EXPECT_EQ(notified, 0);
  notifier.setLayer(MapTileLayerType::openStreetMap);
  notifier.setLayer(MapTileLayerType::openStreetMap);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(notifier.layer(), MapTileLayerType::openStreetMap);
}

}  // namespace
