/*
 * Runs terrain sector downloads, deletions and loads against a local tile server, temporary
 * folders, a fresh app.db and a fake clock, then checks what is listed, stored, reported and left
 * on disk. The fixture joins an elevation cache, a map tile cache, the sector table and the
 * reporter in one notifier, whose build() loads the stored sectors and ends the loading state.
 * Each tile request passes the test's onRequest hook first, so a test can fail a chosen tile or
 * act in the middle of a download. Sector ids are the fake clock's milliseconds, which lets the
 * tests expect exact values.
 */
#include "kelvane/app/map/map_state/terrain_sectors_notifier.h"

#include <bit>
#include <functional>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "testkit/http/local_http_server.h"
#include "kelvane/app/map/map_state/tests/map_state_test_support.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/terrain_sector_db_service.h"

namespace {

// Body of an elevation tile: four heights as 32-bit floats, lowest byte first, 16 bytes in all.
// Shifting the bits instead of copying memory gives the same bytes on any host, so 100.0f, which
// is 0x42C80000, becomes 00 00 C8 42.
QByteArray smallTile() {
  QByteArray out;
  for (float h : {100.0f, 110.0f, 120.0f, 130.0f}) {
    const uint32_t bits = std::bit_cast<uint32_t>(h);
    for (int k = 0; k < 4; ++k) out.append(static_cast<char>(bits >> (8 * k)));
  }
  return out;
}

// A block of zoom-14 tiles, as a rectangle strictly inside them.
struct Block {
  int x0, y0, columns, rows;
  // Rows count southwards, so the south edge is the top of row y0 + rows. The inset of 1e-6
  // degrees keeps each edge off the neighbouring tile; without it a 1 x 1 block could be aligned
  // to more than the one tile the tests count on.
  double south() const { return tileRowLatitude(y0 + rows) + 1e-6; }
  double north() const { return tileRowLatitude(y0) - 1e-6; }
  double west() const { return tileColumnLongitude(x0) + 1e-6; }
  double east() const { return tileColumnLongitude(x0 + columns) - 1e-6; }
};

// The overlap test needs columns kX to kX + 2 under one zoom-8 parent: 8570 / 64 and 8572 / 64
// both give 133. Another position has to keep this.
constexpr int kX = 8570;
constexpr int kY = 5740;

// "/srtm/14/<y>/<x>.ddm" -> (x, y)
std::optional<std::pair<int, int>> terrainTileOf(const QByteArray& path) {
  // For "/srtm/14/5740/8570.ddm" the cuts of 9 and 4 characters leave "5740/8570". The row comes
  // first in the path, so the parts are swapped to return (8570, 5740).
  if (!path.startsWith("/srtm/14/")) return std::nullopt;
  const QList<QByteArray> parts = path.mid(9).chopped(4).split('/');
  return std::make_pair(parts.value(1).toInt(), parts.value(0).toInt());
}

// "/ArcGIS/rest/services/<layer>/MapServer/tile/<z>/<y>/<x>"
struct MapRequest {
  QByteArray layer;
  int z = 0;
};
std::optional<MapRequest> mapTileOf(const QByteArray& path) {
  if (!path.startsWith("/ArcGIS/")) return std::nullopt;
  // The leading slash gives an empty part 0, which puts the layer at part 4 and the zoom at part
  // 7.
  const QList<QByteArray> parts = path.split('/');
  return MapRequest{parts.value(4), parts.value(7).toInt()};
}

class TerrainSectorsTest : public ::testing::Test {
 protected:
  TerrainSectorsTest() : database(clock), sectorDb(database.db()), reporter(clock), reports(reporter, clock) {}

  // The server has to run before the caches are made, since both are given its origin. The
  // notifier comes last because it takes references to both.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(terrainFolder()));
    ASSERT_TRUE(QDir().mkpath(mapFolder()));
    server.setFallback([this](const HttpTestRequest& r) {
      // An empty answer from the hook falls through to the normal tile, so a test only describes
      // the requests it wants to change.
      if (onRequest) {
        if (auto answer = onRequest(r)) return *answer;
      }
      if (terrainTileOf(r.path)) return HttpTestResponse::ok(smallTile());
      if (mapTileOf(r.path)) return HttpTestResponse::ok("jpeg bytes");
      return HttpTestResponse::withStatus(404);
    });
    terrain = makeTerrainCache();
    mapTiles = std::make_unique<MapTileCacheService>(mapFolder(), clock, server.origin());
    notifier = makeNotifier(*terrain);
  }
  // Ends the notifier while the caches, database and clock it works with still exist. Resetting is
  // harmless when a test has already done it.
  void TearDown() override { notifier.reset(); }

  // Each call gives a cache with its own memory over the same folder, which is how a test imitates
  // a restart.
  std::unique_ptr<TerrainCacheService> makeTerrainCache() {
    return std::make_unique<TerrainCacheService>(terrainFolder(), clock,
                                                 StoreConfig::withOrigin(server.origin().toStdString()));
  }
  std::unique_ptr<TerrainSectorsNotifier> makeNotifier(TerrainCacheService& cache) {
    return std::make_unique<TerrainSectorsNotifier>(cache, *mapTiles, sectorDb, reporter, clock);
  }

  QString terrainFolder() const { return dir.filePath("terrain_tiles"); }
  QString mapFolder() const { return dir.filePath("map_tiles"); }
  bool terrainFileExists(int x, int y) const { return QFile::exists(terrain->tileFilePath(14, x, y)); }
  // True only when both layers have the file. A false result therefore does not show that both are
  // gone; a test of removal has to look at each layer.
  bool mapFileExists(int z, int x, int y) const {
    return QFile::exists(mapTiles->fileFor(MapTileLayerType::satellite, z, x, y)) &&
           QFile::exists(mapTiles->fileFor(MapTileLayerType::openStreetMap, z, x, y));
  }
  // Expected map tile total of a sector, taken over the extent widened to whole elevation tiles
  // and not over the inset rectangle. The extent is used unchecked, so the block must be a valid
  // area.
  int64_t mapCount(const Block& b) const {
    auto e = *terrain->tileAlignedExtent(b.south(), b.west(), b.north(), b.east());
    return mapTiles->countTilesInBounds(e.south, e.west, e.north, e.east, 17);
  }
  QCoro::Task<> download(const Block& b) { return notifier->downloadSector(b.south(), b.west(), b.north(), b.east()); }
  // A load that fails gives an empty list too, so a check for no ids is meaningful only while the
  // table exists.
  std::vector<QString> storedIds() {
    auto r = runTask(sectorDb.loadAll());
    std::vector<QString> out;
    if (r.ok())
      for (const auto& s : *r) out.push_back(s.id);
    return out;
  }
  // Counts requests of both map layers, whatever they were answered.
  int mapRequests() const {
    int n = 0;
    for (const auto& r : server.requests()) n += mapTileOf(r.path) ? 1 : 0;
    return n;
  }

  // Members are built in this order and destroyed in reverse. The clock comes first because the
  // objects below are constructed with it, and the notifier last so that it goes before the caches
  // and the sector table it refers to.
  FakeClock clock;
  LocalHttpServer server;
  QTemporaryDir dir;
  TestAppDatabase database;
  TerrainSectorDbService sectorDb;
  UserReporter reporter{clock};
  ReportLog reports;
  LogCapture log;
  std::function<std::optional<HttpTestResponse>(const HttpTestRequest&)> onRequest;
  std::unique_ptr<TerrainCacheService> terrain;
  std::unique_ptr<MapTileCacheService> mapTiles;
  std::unique_ptr<TerrainSectorsNotifier> notifier;
};

// Follows one download from the first listing to the stored row. The states collected on the way
// must show the elevation phase finished before the first map tile counts.
TEST_F(TerrainSectorsTest, FinishedDownloadIsListedStoredAndItsProgressRose) {
  runTask(notifier->build());
  ASSERT_TRUE(notifier->state().isData());
  std::vector<TerrainSector> seen;
  // Keeps only states with exactly one sector, so front() is valid and each entry is one step of
  // this download.
  auto sub = notifier->listen([&](const auto&, const AsyncValue<TerrainSectorList>& next) {
    if (next.value() && next.value()->size() == 1) seen.push_back(next.value()->front());
  });
  const Block b{kX, kY, 1, 1};
  runTask(download(b), 20000);

  EXPECT_TRUE(reports.reports().empty());
  ASSERT_EQ(notifier->sectors().size(), 1u);
  const TerrainSector s = notifier->sectors().front();
  // The fake clock has not moved, so the id is its starting time in milliseconds.
  EXPECT_EQ(s.id, QStringLiteral("1700000000000"));
  EXPECT_FALSE(s.isDownloading);
  EXPECT_EQ(s.zoom, 14);
  EXPECT_EQ(s.totalTiles, 1);
  EXPECT_EQ(s.downloadedTiles, 1);
  EXPECT_EQ(s.mapTotalTiles, mapCount(b));
  EXPECT_EQ(s.downloadedMapTiles, s.mapTotalTiles);
  const auto extent = *terrain->tileAlignedExtent(b.south(), b.west(), b.north(), b.east());
  EXPECT_EQ((TerrainBounds{s.southLat, s.westLon, s.northLat, s.eastLon}), extent);
  EXPECT_EQ(storedIds(), std::vector<QString>{s.id});
  EXPECT_TRUE(terrainFileExists(kX, kY));
  // Three zoom levels deeper each tile splits into 8 x 8, so the elevation tile's first corner at
  // zoom 17 is column kX * 8, row kY * 8.
  EXPECT_TRUE(mapFileExists(17, kX * 8, kY * 8));

  // Listed at once at 0, the elevation phase before any map tile, map progress rising.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(seen.front().isDownloading);
  EXPECT_EQ(seen.front().downloadedTiles + seen.front().downloadedMapTiles, 0);
  bool terrainDoneBeforeMap = false;
  int64_t lastMap = 0;
  for (const auto& step : seen) {
    if (step.downloadedTiles == 1 && step.downloadedMapTiles == 0) terrainDoneBeforeMap = true;
    if (step.downloadedMapTiles > 0) {
      EXPECT_EQ(step.downloadedTiles, 1);
    }
    EXPECT_GE(step.downloadedMapTiles, lastMap);
    lastMap = step.downloadedMapTiles;
  }
  EXPECT_TRUE(terrainDoneBeforeMap);
  // The last state told to listeners must equal the final sector, or a screen would keep showing
  // an outdated one.
  EXPECT_EQ(seen.back(), s);
}

// One of the 2 x 2 elevation tiles answers 404, which gives the logged 3/4. The three tiles that
// did arrive must disappear from disk and from memory, and no map request may go out.
TEST_F(TerrainSectorsTest, MissingElevationTilesStopTheDownloadBeforeAnyMapTile) {
  runTask(notifier->build());
  onRequest = [](const HttpTestRequest& r) -> std::optional<HttpTestResponse> {
    if (terrainTileOf(r.path) == std::make_pair(kX + 1, kY)) return HttpTestResponse::withStatus(404);
    return std::nullopt;
  };
  const Block b{kX, kY, 2, 2};
  runTask(download(b), 20000);

  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to download terrain sector"});
  EXPECT_TRUE(log.contains("Downloaded 3/4 terrain tiles and 0/" + std::to_string(mapCount(b)) + " map tiles."))
      << log.text();
  EXPECT_EQ(mapRequests(), 0);
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_TRUE(storedIds().empty());
  EXPECT_EQ(filesBelow(terrainFolder()), 0);
  EXPECT_FALSE(terrain->hasTileInMemory(14, kX, kY));
}

TEST_F(TerrainSectorsTest, MissingMapTilesAreReportedWithTheirCounts) {
  runTask(notifier->build());
  onRequest = [](const HttpTestRequest& r) -> std::optional<HttpTestResponse> {
    auto m = mapTileOf(r.path);
    // Only the street layer fails, and only at zoom 17. One elevation tile covers 8 x 8 = 64 tiles
    // there, hence the total - 64 in the log; the map tiles already saved must be removed again.
    if (m && m->layer == "World_Street_Map" && m->z == 17) return HttpTestResponse::withStatus(503);
    return std::nullopt;
  };
  const Block b{kX, kY, 1, 1};
  runTask(download(b), 20000);

  const int64_t total = mapCount(b);
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to download terrain sector"});
  EXPECT_TRUE(log.contains("Downloaded 1/1 terrain tiles and " + std::to_string(total - 64) + "/" +
                           std::to_string(total) + " map tiles."))
      << log.text();
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_TRUE(storedIds().empty());
  EXPECT_EQ(filesBelow(terrainFolder()), 0);
  EXPECT_EQ(filesBelow(mapFolder()), 0);
}

// The clock stands still between the two starts, so the second id would equal the first; it has to
// move on to the next free number. The blocks lie ten columns apart and share no zoom-14 tile.
TEST_F(TerrainSectorsTest, DownloadsStartedInTheSameMillisecondGetTheirOwnIds) {
  runTask(notifier->build());
  Background first(download(Block{kX, kY, 1, 1}));
  Background second(download(Block{kX + 10, kY, 1, 1}));
  // Checked before the event loop runs again: a download must list its sector before it first
  // waits, otherwise the second could not see that the id is taken.
  ASSERT_EQ(notifier->sectors().size(), 2u);
  EXPECT_EQ(notifier->sectors()[0].id, QStringLiteral("1700000000000"));
  EXPECT_EQ(notifier->sectors()[1].id, QStringLiteral("1700000000001"));
  EXPECT_TRUE(notifier->isDownloading(notifier->sectors()[1].id));
  ASSERT_TRUE(first.wait(20000));
  ASSERT_TRUE(second.wait(20000));
  EXPECT_TRUE(reports.reports().empty());
  EXPECT_EQ(storedIds(), (std::vector<QString>{"1700000000000", "1700000000001"}));
  ASSERT_EQ(notifier->sectors().size(), 2u);
  EXPECT_FALSE(notifier->sectors()[0].isDownloading);
  EXPECT_FALSE(notifier->sectors()[1].isDownloading);
}

struct OversizedArea {
  const char* name;
  double south, west, north, east;
  const char* needle;  // part of the reason logged
};

// Lets a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const OversizedArea& a, std::ostream* os) { *os << a.name; }

class OversizedAreas : public TerrainSectorsTest, public ::testing::WithParamInterface<OversizedArea> {};

// A refused area must leave no trace: one report, the reason in the log, no moment with a listed
// sector and no request. The listener is needed because a sector listed briefly and removed again
// would not show in the final list.
TEST_P(OversizedAreas, AreRefusedBeforeAnythingStarts) {
  runTask(notifier->build());
  int listed = 0;
  auto sub = notifier->listen([&](const auto&, const AsyncValue<TerrainSectorList>& next) {
    if (next.value() && !next.value()->empty()) ++listed;
  });
  const OversizedArea& a = GetParam();
  runTask(notifier->downloadSector(a.south, a.west, a.north, a.east));
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to download terrain sector"});
  EXPECT_TRUE(log.contains(a.needle)) << log.text();
  EXPECT_EQ(listed, 0);
  EXPECT_TRUE(server.requests().empty());
}

// The second case passes the elevation limit, as 120 x 120 = 14400 is below 16384, so only the map
// tile count can refuse it. Its edges are inset like those of Block to stay at exactly 120 tiles.
INSTANTIATE_TEST_SUITE_P(
    Table, OversizedAreas,
    ::testing::Values(
        // About 460 x 630 elevation tiles.
        OversizedArea{"TooManyElevationTiles", 40, 0, 50, 10, "one download takes at most 16384 terrain tiles"},
        // 120 x 120 elevation tiles are allowed, their 2.4 million map tiles are not.
        OversizedArea{"TooManyMapTiles", tileRowLatitude(kY + 120) + 1e-6, tileColumnLongitude(kX) + 1e-6,
                      tileRowLatitude(kY) - 1e-6, tileColumnLongitude(kX + 120) - 1e-6,
                      "The area needs 14400 terrain tiles and "},
        OversizedArea{"NotANumber", std::nan(""), 0, 1, 1, "not a valid latitude/longitude rectangle"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerrainSectorsTest, CancelDuringTheMapPhaseRemovesEverythingSilently) {
  runTask(notifier->build());
  bool cancelled = false;
  onRequest = [&](const HttpTestRequest& r) -> std::optional<HttpTestResponse> {
    // The cancel comes from inside the answer to the first map request, when the sector is
    // certainly listed. The flag keeps later requests from calling front() on a list that may be
    // empty by then.
    if (mapTileOf(r.path) && !cancelled) {
      cancelled = true;
      notifier->cancelDownload(notifier->sectors().front().id);
    }
    return std::nullopt;
  };
  const Block b{kX, kY, 1, 1};
  runTask(download(b), 20000);

  EXPECT_TRUE(cancelled);
  // Fewer requests than tiles shows that the cancel stopped the remaining ones and did not merely
  // discard the result.
  EXPECT_LT(mapRequests(), mapCount(b));
  EXPECT_TRUE(reports.reports().empty());
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_TRUE(storedIds().empty());
  EXPECT_EQ(filesBelow(terrainFolder()), 0);
  EXPECT_EQ(filesBelow(mapFolder()), 0);
  EXPECT_FALSE(terrain->hasTileInMemory(14, kX, kY));
  // A cancel for a sector that no longer downloads does nothing.
  notifier->cancelDownload(QStringLiteral("1700000000000"));
}

// The first sector covers columns kX and kX + 1, the second kX + 1 and kX + 2. Deleting the first
// may remove only column kX; the shared column has to stay on disk and in memory.
TEST_F(TerrainSectorsTest, DeletingKeepsTheTilesOfAnOverlappingSector) {
  runTask(notifier->build());
  runTask(download(Block{kX, kY, 2, 1}), 20000);
  clock.advance(Millis(5));
  runTask(download(Block{kX + 1, kY, 2, 1}), 20000);
  ASSERT_EQ(notifier->sectors().size(), 2u);
  const QString first = notifier->sectors()[0].id;
  const QString second = notifier->sectors()[1].id;

  runTask(notifier->deleteSector(first));
  EXPECT_TRUE(reports.reports().empty());
  ASSERT_EQ(notifier->sectors().size(), 1u);
  EXPECT_EQ(notifier->sectors()[0].id, second);
  EXPECT_EQ(storedIds(), std::vector<QString>{second});

  EXPECT_FALSE(terrainFileExists(kX, kY));
  EXPECT_FALSE(terrain->hasTileInMemory(14, kX, kY));
  EXPECT_TRUE(terrainFileExists(kX + 1, kY));
  EXPECT_TRUE(terrain->hasTileInMemory(14, kX + 1, kY));
  EXPECT_TRUE(terrainFileExists(kX + 2, kY));
  for (int z : {14, 17}) {
    // Tiles per side of a zoom-14 tile: 1 at zoom 14 and 8 at zoom 17. Each layer is checked by
    // itself for removal, since mapFileExists is already false when one of them is missing.
    const int scale = 1 << (z - 14);
    EXPECT_FALSE(QFile::exists(mapTiles->fileFor(MapTileLayerType::satellite, z, kX * scale, kY * scale))) << z;
    EXPECT_FALSE(QFile::exists(mapTiles->fileFor(MapTileLayerType::openStreetMap, z, kX * scale, kY * scale))) << z;
    EXPECT_TRUE(mapFileExists(z, (kX + 1) * scale, kY * scale)) << z;
  }
  // The parent tile of zoom 8 is shared with the remaining sector.
  EXPECT_TRUE(mapFileExists(8, kX / 64, kY / 64));

  // An unknown id must leave the list as it is.
  runTask(notifier->deleteSector(QStringLiteral("no such sector")));
  EXPECT_EQ(notifier->sectors().size(), 1u);
}

// The delete overtakes a running download. When that download ends later it must neither list nor
// store its sector again, and its tiles must be gone without a report.
TEST_F(TerrainSectorsTest, DeletingWhileDownloadingStoresNothingAndLeavesNoTiles) {
  runTask(notifier->build());
  Background running(download(Block{kX, kY, 1, 1}));
  ASSERT_EQ(notifier->sectors().size(), 1u);
  const QString id = notifier->sectors().front().id;
  runTask(notifier->deleteSector(id));
  EXPECT_TRUE(notifier->sectors().empty());
  ASSERT_TRUE(running.wait(20000));
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_TRUE(storedIds().empty());
  EXPECT_EQ(filesBelow(terrainFolder()), 0);
  EXPECT_EQ(filesBelow(mapFolder()), 0);
  EXPECT_TRUE(reports.reports().empty());
}

TEST_F(TerrainSectorsTest, ADownloadStartedWhileLoadingStaysListedAfterTheStoredSectors) {
  runTask(notifier->build());
  runTask(download(Block{kX, kY, 1, 1}), 20000);
  // The new notifier starts in the loading state, and its download begins before build() has read
  // the table. The load must merge its rows with the running sector instead of replacing the list,
  // with the stored one first.
  notifier = makeNotifier(*terrain);
  clock.advance(Millis(10));
  Background running(download(Block{kX + 10, kY, 1, 1}));
  runTask(notifier->build());
  ASSERT_EQ(notifier->sectors().size(), 2u);
  EXPECT_EQ(notifier->sectors()[0].id, QStringLiteral("1700000000000"));
  EXPECT_EQ(notifier->sectors()[1].id, QStringLiteral("1700000000010"));
  ASSERT_TRUE(running.wait(20000));
  EXPECT_EQ(storedIds(), (std::vector<QString>{"1700000000000", "1700000000010"}));
  EXPECT_TRUE(reports.reports().empty());
}

// The table is dropped before build(), so the load fails. The state must still become data with an
// empty list, which leaves the screens usable.
TEST_F(TerrainSectorsTest, FailedLoadIsReportedAndGivesAnEmptyList) {
  database.exec("DROP TABLE terrain_sectors");
  EXPECT_TRUE(notifier->state().isLoading());
  runTask(notifier->build());
  EXPECT_TRUE(notifier->state().isData());
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to load terrain sectors"});
}

TEST_F(TerrainSectorsTest, FailedSaveKeepsTheFinishedSectorListed) {
  runTask(notifier->build());
  // Dropped after build(), so that only the save at the end of the download fails. The tiles are
  // complete by then, so the sector and its files stay.
  database.exec("DROP TABLE terrain_sectors");
  runTask(download(Block{kX, kY, 1, 1}), 20000);
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to save terrain sector"});
  ASSERT_EQ(notifier->sectors().size(), 1u);
  EXPECT_FALSE(notifier->sectors().front().isDownloading);
  EXPECT_TRUE(terrainFileExists(kX, kY));
}

TEST_F(TerrainSectorsTest, FailedRowDeleteStillDropsTheSectorAndItsTiles) {
  runTask(notifier->build());
  runTask(download(Block{kX, kY, 1, 1}), 20000);
  ASSERT_EQ(notifier->sectors().size(), 1u);
  // Dropped after the download was saved, so that only the row's deletion fails. The sector leaves
  // the list and its tiles leave the disk all the same.
  database.exec("DROP TABLE terrain_sectors");
  runTask(notifier->deleteSector(notifier->sectors().front().id));
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to delete terrain sector"});
  EXPECT_TRUE(notifier->sectors().empty());
  EXPECT_EQ(filesBelow(terrainFolder()), 0);
  EXPECT_EQ(filesBelow(mapFolder()), 0);
}

TEST_F(TerrainSectorsTest, StoredSectorsAreLoadedAndTheirElevationWarmedUp) {
  runTask(notifier->build());
  runTask(download(Block{kX, kY, 1, 1}), 20000);
  // Copied by value, because the notifier that owns the list is destroyed on the next line.
  const TerrainSector stored = notifier->sectors().front();
  notifier.reset();

  // A new run: empty memory, the same folders and database.
  auto freshCache = makeTerrainCache();
  notifier = makeNotifier(*freshCache);
  EXPECT_FALSE(freshCache->hasTileInMemory(14, kX, kY));
  runTask(notifier->build());
  ASSERT_EQ(notifier->sectors().size(), 1u);
  EXPECT_EQ(notifier->sectors().front().id, stored.id);
  EXPECT_FALSE(notifier->sectors().front().isDownloading);
  // The tile may reach memory only after build() has ended, so the event loop runs until it does.
  // The elevation is then read at the middle of the sector, away from its edges.
  EXPECT_TRUE(spinUntil([&] { return freshCache->hasTileInMemory(14, kX, kY); }));
  EXPECT_TRUE(freshCache->getCachedElevation((stored.southLat + stored.northLat) / 2,
                                             (stored.westLon + stored.eastLon) / 2));
  // freshCache is a local and ends with this body, before TearDown, so the notifier that refers to
  // it has to go first.
  notifier.reset();
}

}  // namespace
