/*
 * Exercises the terrain tile cache through its tile arithmetic, warm-up from disk, prefetch,
 * single fetch, deletion and disposal, with a local HTTP server in place of the tile host. A
 * fixture test builds a service on a temporary folder, or on none, and names its tiles by column
 * and row. It then checks some mix of the returned result, the tiles in memory, the files in the
 * folder and the requests the server received. Captured log text shows why a tile failed. Download
 * timeouts follow a fake clock, so a test moves time forward itself.
 */
#include "kelvane/terrain/terrain_cache_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testkit/src/fake_clock.h"
#include "testkit/http/local_http_server.h"
#include "kelvane/terrain/tests/terrain_test_support.h"

namespace {

// A block of zoom-14 tiles given by its columns and rows, as a rectangle strictly inside
// the tiles so that no edge lies on a boundary.
struct Block {
  // Columns count eastward from x0 and rows southward from y0, so south() takes the row after the
  // last one. With y0 = 5737 and 4 rows the block covers rows 5737 to 5740, and its south edge
  // lies 1e-6 degrees north of the top of row 5741.
  int x0, y0, columns, rows;
  double south() const { return tileRowLatitude(y0 + rows) + 1e-6; }
  double north() const { return tileRowLatitude(y0) - 1e-6; }
  double west() const { return tileColumnLongitude(x0) + 1e-6; }
  double east() const { return tileColumnLongitude(x0 + columns) - 1e-6; }
  TerrainBounds bounds() const { return {south(), west(), north(), east()}; }
};

// The server path puts the row before the column, the reverse of the tile key and of the file
// names. A route with the two swapped would match no request, and the fallback would quietly serve
// a good tile instead of the planned failure.
QByteArray tilePath(int x, int y) { return "/srtm/14/" + QByteArray::number(y) + "/" + QByteArray::number(x) + ".ddm"; }

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which would not look in there. With it, a failed comparison prints the total, the
// succeeded count and the cancelled state.
void PrintTo(const TerrainPrefetchResult& r, std::ostream* os) {
  *os << "(" << r.total << ", " << r.succeeded << ", " << (r.cancelled ? "cancelled" : "not cancelled") << ")";
}

namespace {

class TerrainCacheTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a started
  // server and a usable folder.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(folder.isValid());
    // Every tile the test does not route is served as a good 2 x 2 tile.
    server.setFallback([](const HttpTestRequest& r) {
      // The 404 for other paths turns a wrongly built tile URL into a failed tile, which the
      // succeeded counts then reveal.
      return r.path.startsWith("/srtm/14/") ? HttpTestResponse::ok(smallTile(100)) : HttpTestResponse::withStatus(404);
    });
  }
  // Call this after SetUp, since the origin is read from the running server. Tests keep the
  // service in a local variable, so it is destroyed before the fixture's clock, server and folder.
  std::unique_ptr<TerrainCacheService> makeService(QString tileFolder) {
    return std::make_unique<TerrainCacheService>(tileFolder, clock, StoreConfig::withOrigin(server.origin().toStdString()));
  }
  QString fileOf(int x, int y) const { return folder.filePath(QStringLiteral("14_%1_%2.bin").arg(x).arg(y)); }
  // The file is closed when f goes out of scope, so its bytes are in place before the caller
  // starts a warm-up. A failed ASSERT leaves this helper but not the test that called it.
  void writeFile(int x, int y, const QByteArray& bytes) {
    QFile f(fileOf(x, y));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  TerrainPrefetchResult prefetch(TerrainCacheService& service, const Block& b, CancellationTokenPtr token,
                                 PrefetchProgress progress = {}) {
    auto r = spinTask(service.prefetchBounds(b.south(), b.west(), b.north(), b.east(), token, progress), 10000);
    EXPECT_TRUE(r.finished);
    // A run that did not finish in time has no value. The -1 counts stand in for it, so the
    // caller's comparison fails with a readable result rather than reading an empty optional.
    return r.value.value_or(TerrainPrefetchResult{-1, -1, false});
  }

  FakeClock clock;
  LocalHttpServer server;
  QTemporaryDir folder;
  LogCapture log;
};

TEST(TerrainCacheMaths, TileKeyAndSubdomainRotation) {
  FakeClock clock;
  TerrainCacheService service("", clock);
  EXPECT_EQ(TerrainCacheService::tileKey(14, 9000, 5000), "14_9000_5000");
  const std::string domain = kElevationTileServerDomain;
  // Same tile as the key above, yet the path has row 5000 before column 9000. This first call gets
  // host b; the calls below continue with c, a and b again, so the order of these lines matters.
  EXPECT_EQ(service.expandURL(9000, 5000).toStdString(), "https://b." + domain + "/srtm/14/5000/9000.ddm");
  EXPECT_TRUE(service.expandURL(1, 2).startsWith("https://c."));
  EXPECT_TRUE(service.expandURL(1, 2).startsWith("https://a."));
  EXPECT_TRUE(service.expandURL(1, 2).startsWith("https://b."));
  // Each instance has its own rotation.
  TerrainCacheService other("", clock);
  EXPECT_TRUE(other.expandURL(1, 2).startsWith("https://b."));
}

TEST(TerrainCacheMaths, ExtentAndCount) {
  FakeClock clock;
  TerrainCacheService service("", clock);
  // Zero size: one tile, and the extent is that tile.
  auto point = service.tileAlignedExtent(47.5, 8.3, 47.5, 8.3);
  ASSERT_TRUE(point);
  EXPECT_EQ(service.countTilesInBounds(47.5, 8.3, 47.5, 8.3), 1);
  const auto t = *tileXYZ(14, 47.5, 8.3);
  EXPECT_DOUBLE_EQ(point->north, tileRowLatitude(t.y));
  EXPECT_DOUBLE_EQ(point->south, tileRowLatitude(t.y + 1));
  EXPECT_DOUBLE_EQ(point->west, tileColumnLongitude(t.x));
  EXPECT_DOUBLE_EQ(point->east, tileColumnLongitude(t.x + 1));
  // A tile-aligned rectangle is its own extent, and counts its whole tiles.
  auto again = service.tileAlignedExtent(point->south, point->west, point->north, point->east);
  ASSERT_TRUE(again);
  // Edges that lie exactly on tile boundaries must not pull in the neighbours they touch. If they
  // did, the extent would grow each time it was fed back in.
  EXPECT_EQ(*again, *point);
  EXPECT_EQ(service.countTilesInBounds(point->south, point->west, point->north, point->east), 1);
  const Block b{8580, 5737, 3, 4};
  // The corners are passed in reverse, north-east first, and the extent must still come out in
  // normal order. Its 3 columns by 4 rows give the 12 counted below.
  auto aligned = *service.tileAlignedExtent(b.north(), b.east(), b.south(), b.west());
  EXPECT_EQ(service.countTilesInBounds(aligned.south, aligned.west, aligned.north, aligned.east), 12);
  EXPECT_EQ(*service.tileAlignedExtent(aligned.south, aligned.west, aligned.north, aligned.east), aligned);
  // Invalid coordinates have no tiles.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(service.tileAlignedExtent(nan, 8.3, 47.6, 8.4));
  EXPECT_EQ(service.countTilesInBounds(47.5, 8.3, 47.6, std::numeric_limits<double>::infinity()), 0);
  EXPECT_FALSE(service.getCachedElevation(nan, 8.3));
}

TEST_F(TerrainCacheTest, HeightsComeFromMemoryOnlyUntilWarmedUp) {
  auto service = makeService(folder.path());
  const Block b{8580, 5737, 2, 1};
  writeFile(8580, 5737, smallTile(100));
  writeFile(8581, 5737, smallTile(200));
  // Centre of tile 8580/5737.
  const double lat = (tileRowLatitude(5737) + tileRowLatitude(5738)) / 2;
  const double lon = (tileColumnLongitude(8580) + tileColumnLongitude(8581)) / 2;
  // The files are already on disk, yet the lookup finds nothing: it does not read files itself,
  // and warmupBounds has to load them first.
  EXPECT_FALSE(service->getCachedElevation(lat, lon));
  ASSERT_TRUE(spinTask(service->warmupBounds(14, b.south(), b.west(), b.north(), b.east())));
  auto h = service->getCachedElevation(lat, lon);
  // The four heights are 100, 110, 120 and 130, so interpolation at the exact middle gives their
  // mean, 115.
  ASSERT_TRUE(h);
  // Mercator rows are not linear in latitude, so the centre latitude is near, not at, fy 0.5.
  EXPECT_NEAR(*h, 115, 0.1);
  // Just inside the west edge of the second tile only its west column counts. Halfway down, that
  // is the mean of 200 and 220, so 210, which is what 200 + 15 - 5 spells out.
  EXPECT_NEAR(*service->getCachedElevation(lat, tileColumnLongitude(8581) + 1e-9), 200 + 15 - 5, 0.2);
  // Warm-up fills memory from the folder alone and must not go to the network.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TerrainCacheTest, PrefetchOfTwelveTilesReportsAfterEachBatchAndStoresFiles) {
  auto service = makeService(folder.path());
  const Block b{8580, 5737, 3, 4};
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto r = prefetch(*service, b, std::make_shared<DownloadCancellationToken>(),
                    [&](int64_t done, int64_t total) { calls.emplace_back(done, total); });
  EXPECT_EQ(r, (TerrainPrefetchResult{12, 12, false}));
  // Tiles are fetched five at a time, so 12 tiles make batches of 5, 5 and 2. Progress reports the
  // running total after each batch, not after each tile.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{5, 12}, {10, 12}, {12, 12}}));
  for (int x = 8580; x < 8583; ++x) {
    for (int y = 5737; y < 5741; ++y) {
      EXPECT_TRUE(service->hasTileInMemory(14, x, y));
      QFile f(fileOf(x, y));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      // The file holds the server's bytes unchanged, not a re-encoded grid.
      EXPECT_EQ(f.readAll(), smallTile(100));
    }
  }
  EXPECT_EQ(filesIn(folder.path()).size(), 12u);  // no temporary files left behind
  // A second run finds everything in memory.
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{12, 12, false}));
  // Still the 12 requests of the first run, so the second one sent none, although it counts its
  // tiles as succeeded.
  EXPECT_EQ(server.requests().size(), 12u);
}

// A tile found in memory is handed out as a second owner of it: the memory keeps its
// tile, so heights still come from it after any number of fetches of the area.
TEST_F(TerrainCacheTest, PrefetchingAnAreaAgainKeepsItsTilesInMemory) {
  auto service = makeService(folder.path());
  const Block b{8580, 5737, 2, 3};
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{6, 6, false}));
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{6, 6, false}));
  for (int x = 8580; x < 8582; ++x) {
    for (int y = 5737; y < 5740; ++y) {
      SCOPED_TRACE(testing::Message() << "tile " << x << "/" << y);
      auto tile = spinTask(service->fetchTileByCoords(x, y));
      ASSERT_TRUE(tile.finished);
      ASSERT_TRUE(*tile.value);
      // The point lies just inside the north-west corner, where interpolation gives almost exactly
      // the tile's first height, 100. The check runs after each fetch, so a fetch that took the
      // tile out of memory would show up at once.
      const auto h = service->getCachedElevation(tileRowLatitude(y) - 1e-9, tileColumnLongitude(x) + 1e-9);
      ASSERT_TRUE(h);
      EXPECT_NEAR(*h, 100, 0.01);
    }
  }
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{6, 6, false}));
  EXPECT_EQ(server.requests().size(), 6u);
}

TEST_F(TerrainCacheTest, CancelBeforeTheSecondBatch) {
  auto service = makeService(folder.path());
  auto token = std::make_shared<DownloadCancellationToken>();
  int calls = 0;
  auto r = prefetch(*service, Block{8580, 5737, 3, 4}, token, [&](int64_t, int64_t) {
    ++calls;
    // Cancelling from the progress callback takes effect between batches: the first five tiles are
    // done and counted, and the token is looked at before the next batch starts. Hence 5 of 12,
    // one callback and five requests.
    token->cancel();
  });
  EXPECT_EQ(r, (TerrainPrefetchResult{12, 5, true}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(TerrainCacheTest, CancelDuringTheLastBatchIsNotSeen) {
  auto service = makeService(folder.path());
  auto token = std::make_shared<DownloadCancellationToken>();
  auto r = prefetch(*service, Block{8580, 5737, 3, 4}, token, [&](int64_t done, int64_t) {
    // This callback comes after the third and last batch. No further batch is left to check the
    // token, so the run is reported as complete and not as cancelled.
    if (done == 12) token->cancel();
  });
  EXPECT_EQ(r, (TerrainPrefetchResult{12, 12, false}));
}

TEST_F(TerrainCacheTest, FailedTilesAreLoggedSkippedAndLeaveNothingBehind) {
  auto service = makeService(folder.path());
  // The first batch takes all three rows of column 8580 and then rows 5737 and 5738 of column
  // 8581. Tile 8581/5739 is left for the second batch, which cannot start while the held tile is
  // pending.
  const Block b{8580, 5737, 2, 3};  // six tiles, batches of 5 and 1
  server.route(tilePath(8580, 5737), HttpTestResponse::withStatus(404));
  // Six bytes cannot be split into 4-byte floats, so this tile downloads but fails to parse.
  server.route(tilePath(8580, 5738), HttpTestResponse::ok(QByteArray(6, 'x')));
  server.route(tilePath(8580, 5739), HttpTestResponse::truncated(smallTile(), 7));
  server.route(tilePath(8581, 5737), HttpTestResponse::held());
  Background<TerrainPrefetchResult> run(
      service->prefetchBounds(b.south(), b.west(), b.north(), b.east(), nullptr, {}));
  const std::string origin = server.origin().toStdString();
  // The batch waits for its one held tile while the other four have been answered.
  ASSERT_TRUE(spinUntil([&] {
    return server.heldCount() == 1 && service->hasTileInMemory(14, 8581, 5738) &&
           log.contains("TerrainCache: HTTP 404 for " + origin + "/srtm/14/5737/8580.ddm?s=") &&
           log.contains("TerrainCache: failed to parse tile 14_8580_5738: DDM: payload not multiple of float32: 6") &&
           log.contains("TerrainCache: failed to load tile 14_8580_5739 from " + origin + "/srtm/14/5739/8580.ddm");
  }));
  EXPECT_FALSE(run.finished());
  // Five requests, not six: the second batch is still waiting for the first.
  EXPECT_EQ(server.requests().size(), 5u);
  // The held request fails after 3000 ms on the fake clock. One millisecond short of that the run
  // must still be pending; the next step lets it go on to the second batch.
  clock.advance(Millis(2999));
  EXPECT_FALSE(run.finished());
  clock.advance(Millis(1));
  ASSERT_TRUE(run.waitFinished());
  // The two successes are 8581/5738 from the first batch and 8581/5739 from the second. A failed
  // tile lowers the count but does not stop the run.
  EXPECT_EQ(run.value(), (TerrainPrefetchResult{6, 2, false}));
  EXPECT_TRUE(log.contains("TerrainCache: failed to load tile 14_8581_5737 from " + origin + "/srtm/14/5737/8581.ddm"));
  for (auto [x, y] : {std::pair{8580, 5737}, {8580, 5738}, {8580, 5739}, {8581, 5737}}) {
    EXPECT_FALSE(service->hasTileInMemory(14, x, y));
    EXPECT_FALSE(QFile::exists(fileOf(x, y)));
  }
  EXPECT_TRUE(service->hasTileInMemory(14, 8581, 5738));
  EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}

// An elevation tile may be as large as the largest DDM grid and no larger: a body past
// it is a failed download, stopped at the bound, and a file past it is refused unread.
TEST_F(TerrainCacheTest, ATileLargerThanTheLargestGridIsAFailedTile) {
  auto service = makeService(folder.path());
  // 4 * 1024 * 1024 is 4194304 bytes, exactly the limit, and is accepted. The next body is a 1025
  // x 1025 grid of 4202500 bytes. It is square too, so its size is the one thing that can get it
  // refused.
  server.route(tilePath(8580, 5737), HttpTestResponse::ok(QByteArray(4 * 1024 * 1024, '\0')));
  server.route(tilePath(8580, 5738), HttpTestResponse::ok(QByteArray(4 * 1025 * 1025, '\0')));
  const Block b{8580, 5737, 1, 2};
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{2, 1, false}));
  EXPECT_TRUE(service->hasTileInMemory(14, 8580, 5737));
  EXPECT_TRUE(log.contains("TerrainCache: failed to load tile 14_8580_5738 from ")) << log.text();
  EXPECT_TRUE(log.contains("HTTP body larger than 4194304 bytes")) << log.text();
  EXPECT_FALSE(QFile::exists(fileOf(8580, 5738)));

  // A 2048 x 2048 grid would also parse, so the refusal must come from the size check. The warm-up
  // itself still finishes; the tile is just absent afterwards.
  writeFile(8581, 5737, QByteArray(4 * 2048 * 2048, '\0'));
  const Block onDisk{8581, 5737, 1, 1};
  ASSERT_TRUE(spinTask(service->warmupBounds(14, onDisk.south(), onDisk.west(), onDisk.north(), onDisk.east())));
  EXPECT_TRUE(log.contains("TerrainCache: failed to load tile 14_8581_5737 from disk: the file has 16777216 bytes, "
                           "more than an elevation tile may have (4194304)"))
      << log.text();
  EXPECT_FALSE(service->hasTileInMemory(14, 8581, 5737));
}

// A folder that cannot be written (its parent is a regular file, which stops root too):
// every tile downloads and parses, none is stored, so none counts as downloaded.
TEST_F(TerrainCacheTest, TilesThatCannotBeStoredAreFailedTiles) {
  const QString plain = folder.filePath("plain");
  {
    // Opening for writing creates an empty regular file, so no folder can be made beneath that
    // path.
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  auto service = makeService(plain + "/terrain_tiles");
  const Block b{8580, 5737, 2, 3};
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{6, 0, false}));
  EXPECT_TRUE(log.contains("TerrainCache: failed to save tile 14_8580_5737 to disk"));
  EXPECT_FALSE(service->hasTileInMemory(14, 8580, 5737));
  // Asked again, they are fetched again rather than taken from memory.
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{6, 0, false}));
  // Two runs of six tiles give 12 requests, which shows that a tile that could not be saved is not
  // kept in memory either.
  EXPECT_EQ(server.requests().size(), 12u);
}

TEST_F(TerrainCacheTest, ConcurrentRequestsForOneTileShareOneDownload) {
  auto service = makeService("");
  server.route(tilePath(9000, 5000), HttpTestResponse::held());
  // Both tasks start before the server answers, so the second finds the first one's download still
  // under way. With no folder, neither can be served from disk.
  Background<TilePtr> first(service->fetchTileByCoords(9000, 5000));
  Background<TilePtr> second(service->fetchTileByCoords(9000, 5000));
  ASSERT_TRUE(spinUntil([&] { return server.heldCount() == 1; }));
  // A single release must complete both tasks. If the second had sent its own request, it would
  // stay held and the counts would differ.
  server.releaseHeld(HttpTestResponse::ok(smallTile(5)));
  ASSERT_TRUE(first.waitFinished());
  ASSERT_TRUE(second.waitFinished());
  ASSERT_TRUE(first.value());
  // The 16-byte body holds four floats, which make a grid with a side of 2.
  EXPECT_EQ(first.value()->size(), 2);
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(server.requestCount(tilePath(9000, 5000)), 1);
}

TEST_F(TerrainCacheTest, CorruptFileOnDiskIsLoggedAndReplacedByTheServersTile) {
  auto service = makeService(folder.path());
  // Eight bytes are two whole floats, so the length check passes. The integer root of 2 is 1 and 1
  // * 1 is not 2, so the grid is refused as not square.
  writeFile(8580, 5737, QByteArray(8, '\0'));
  const Block b{8580, 5737, 1, 1};
  ASSERT_TRUE(spinTask(service->warmupBounds(14, b.south(), b.west(), b.north(), b.east())));
  EXPECT_TRUE(log.contains("TerrainCache: failed to parse tile 14_8580_5737 from disk: DDM: non-square grid: n=2 sqrt=1"));
  EXPECT_FALSE(service->hasTileInMemory(14, 8580, 5737));
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{1, 1, false}));
  QFile f(fileOf(8580, 5737));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), smallTile(100));
}

TEST_F(TerrainCacheTest, DeletionKeepsTilesOfPreservedAreas) {
  auto service = makeService(folder.path());
  const Block doomed{8580, 5737, 3, 1};
  // Doomed covers columns 8580 to 8582 and kept covers 8582 and 8583. Column 8582 is thus asked to
  // go and to stay, and staying must win.
  const Block kept{8582, 5737, 2, 1};  // shares column 8582
  EXPECT_EQ(prefetch(*service, doomed, nullptr).succeeded, 3);
  EXPECT_EQ(prefetch(*service, kept, nullptr).succeeded, 2);
  ASSERT_TRUE(spinTask(
      service->deleteTilesForBounds({kept.bounds()}, 14, doomed.south(), doomed.west(), doomed.north(), doomed.east())));
  for (int x : {8580, 8581}) {
    EXPECT_FALSE(service->hasTileInMemory(14, x, 5737));
    EXPECT_FALSE(QFile::exists(fileOf(x, 5737)));
  }
  for (int x : {8582, 8583}) {
    EXPECT_TRUE(service->hasTileInMemory(14, x, 5737));
    EXPECT_TRUE(QFile::exists(fileOf(x, 5737)));
  }
}

TEST_F(TerrainCacheTest, WithoutAFolderNothingTouchesTheDisk) {
  auto service = makeService("");
  // This file lies in the fixture's folder, which the service is not told about. Its heights start
  // at 1 and the server's at 100, so the last check shows which source was used.
  writeFile(8580, 5737, smallTile(1));
  const Block b{8580, 5737, 1, 1};
  ASSERT_TRUE(spinTask(service->warmupBounds(14, b.south(), b.west(), b.north(), b.east())));
  EXPECT_FALSE(service->hasTileInMemory(14, 8580, 5737));
  EXPECT_EQ(prefetch(*service, b, nullptr), (TerrainPrefetchResult{1, 1, false}));
  EXPECT_EQ(filesIn(folder.path()).size(), 1u);
  // The point is 1e-6 degrees inside the corner. A tile is 360 / 16384, about 0.022 degrees wide,
  // so the eastward slope of 10 adds less than 0.001 and the result stays within the tolerance.
  EXPECT_NEAR(*service->getCachedElevation(b.north(), b.west()), 100, 0.01);
}

TEST_F(TerrainCacheTest, HugeAreaIsRefusedBeforeAnyRequest) {
  auto service = makeService(folder.path());
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto r = spinTask(service->prefetchBounds(-80, -170, 80, 170, nullptr,
                                            [&](int64_t d, int64_t t) { calls.emplace_back(d, t); }));
  ASSERT_TRUE(r.finished);
  const int64_t count = service->countTilesInBounds(-80, -170, 80, 170);
  EXPECT_GT(count, kMaxTerrainAreaTiles);
  // A refusal is not a cancellation: the result gives the full count with no successes, and
  // progress is reported once as 0 of that count.
  EXPECT_EQ(*r.value, (TerrainPrefetchResult{count, 0, false}));
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{0, count}}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.contains("TerrainCache: prefetch refused"));
}

TEST_F(TerrainCacheTest, EmptyAndInvalidAreasGiveAnEmptyResult) {
  auto service = makeService(folder.path());
  std::vector<std::pair<int64_t, int64_t>> calls;
  auto r = spinTask(service->prefetchBounds(std::nan(""), 8, 47, 8.1, nullptr,
                                            [&](int64_t d, int64_t t) { calls.emplace_back(d, t); }));
  EXPECT_EQ(*r.value, (TerrainPrefetchResult{0, 0, false}));
  // Progress is called once even with no tiles, so a caller waiting for a report still gets one.
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}}));
}

TEST_F(TerrainCacheTest, DisposedServiceFetchesNothingAndSaysWhy) {
  auto service = makeService(folder.path());
  service->dispose();
  // The tile is still counted in the total after dispose; it fails without a request being sent.
  EXPECT_EQ(prefetch(*service, Block{8580, 5737, 1, 1}, nullptr), (TerrainPrefetchResult{1, 0, false}));
  EXPECT_TRUE(log.contains("TerrainCache: failed to load tile 14_8580_5737 from "));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
