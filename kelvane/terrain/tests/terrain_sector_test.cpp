/*
 * Checks the terrain sector record and its database service. The first tests work on plain values:
 * size and bounds labels, progress and copying. The database tests store sectors through the
 * service in a temporary app folder and read them back. They also insert rows by SQL, to reach
 * column values that the service's own upsert would not write. Service calls are tasks, run to
 * their end by spinTask, and they report failure in the returned result.
 */
#include "kelvane/terrain/models/terrain_sector.h"
#include "kelvane/terrain/terrain_sector_db_service.h"

#include <gtest/gtest.h>

#include "testkit/station/temp_app_folder.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/terrain/tests/terrain_test_support.h"

namespace {

// Both kinds of tiles are fully downloaded and isDownloading keeps its default, so a test changes
// just the fields it is about.
TerrainSector sector(QString id, QDateTime created) {
  TerrainSector s;
  s.id = std::move(id);
  s.southLat = 47.5;
  s.northLat = 47.6;
  s.westLon = 8.3;
  s.eastLon = 8.4;
  s.zoom = 14;
  s.totalTiles = 12;
  s.downloadedTiles = 12;
  s.mapTotalTiles = 1200;
  s.downloadedMapTiles = 1200;
  s.createdAt = created;
  return s;
}

struct SizeCase {
  int64_t elevation, map;
  const char* label;
};

class SizeLabel : public ::testing::TestWithParam<SizeCase> {};

// The expected labels fit 16 KB for an elevation tile and 48 KB for a map tile. 63 elevation tiles
// give 1008 KB and 64 reach 1024, which switches to megabytes. One elevation and 21 map tiles give
// 16 + 1008 = 1024 as well. 40 and 1200 give 640 + 57600 = 58240 KB, or 56.875 MB, shown as 56.9.
TEST_P(SizeLabel, KilobytesBelow1024ThenMegabytes) {
  TerrainSector s;
  s.totalTiles = GetParam().elevation;
  s.mapTotalTiles = GetParam().map;
  EXPECT_EQ(s.sizeEstimateLabel().toStdString(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Vectors, SizeLabel,
                         ::testing::Values(SizeCase{0, 0, "0 KB"}, SizeCase{63, 0, "1008 KB"}, SizeCase{64, 0, "1.0 MB"},
                                           SizeCase{1, 21, "1.0 MB"}, SizeCase{40, 1200, "56.9 MB"}));

TEST(TerrainSectorLabels, BoundsWithHemispheresAndEnDashes) {
  TerrainSector s = sector("1", QDateTime::currentDateTime());
  EXPECT_EQ(s.boundsLabel(), QString::fromUtf8("47.50°N–47.60°N, 8.30°E–8.40°E"));
  // The sign becomes a letter and the number is shown without it, rounded to two decimals. Zero
  // counts as north and east.
  s.southLat = -33.9;
  s.northLat = 0;
  s.westLon = -70.657;
  s.eastLon = 0;
  EXPECT_EQ(s.boundsLabel(), QString::fromUtf8("33.90°S–0.00°N, 70.66°W–0.00°E"));
}

TEST(TerrainSectorProgress, CountsBothKindsAndStaysWithinZeroAndOne) {
  TerrainSector s;
  // With no tiles at all the total is zero, and progress must be 0 rather than the result of a
  // division by zero.
  EXPECT_EQ(s.progress(), 0);
  s.totalTiles = 10;
  s.mapTotalTiles = 30;
  EXPECT_DOUBLE_EQ(s.copyWith(10, 10).progress(), 0.5);
  EXPECT_DOUBLE_EQ(s.copyWith(10, 300).progress(), 1.0);
  const TerrainSector downloading = s.copyWith(1, 2, true);
  EXPECT_TRUE(downloading.isDownloading);
  // Leaving out the third argument keeps the current flag; it takes an explicit false to clear it.
  EXPECT_TRUE(downloading.copyWith(3, 4).isDownloading);
  EXPECT_FALSE(downloading.copyWith(3, 4, false).isDownloading);
  EXPECT_EQ(downloading.totalTiles, 10);
}

class TerrainSectorDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    service = std::make_unique<TerrainSectorDbService>(folder.db);
  }
  std::vector<TerrainSector> loadAll() {
    auto r = spinTask(service->loadAll());
    EXPECT_TRUE(r.finished);
    // The streamed message is evaluated only if the check fails, so error() is not called on a
    // good result.
    EXPECT_TRUE(r.value->ok()) << r.value->error()->format();
    return r.value->ok() ? r.value->value() : std::vector<TerrainSector>{};
  }
  void execute(const QString& sql, QVariantList params = {}) {
    auto r = spinTask(folder.db->execute(sql, params));
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(r.value->ok()) << r.value->error()->format();
  }

  // Members are built in this order and destroyed in reverse: the folder needs the clock, and the
  // service, which uses the folder's database, goes first.
  FakeClock clock;
  TempAppFolder folder{clock};
  std::unique_ptr<TerrainSectorDbService> service;
};

TEST_F(TerrainSectorDbTest, StoresReplacesOrdersAndDeletes) {
  const QDateTime early(QDate(2026, 3, 1), QTime(9, 15, 0, 250));
  // The 5 ms part shows whether small millisecond values survive being stored, just as the 250 ms
  // of the other one does.
  const QDateTime late(QDate(2026, 3, 2), QTime(18, 0, 1, 5));
  TerrainSector second = sector("1772474401005", late);
  TerrainSector first = sector("1772356500250", early);
  first.isDownloading = true;  // never stored
  // The later sector is written first, so the order expected below cannot come from the order of
  // insertion.
  for (const TerrainSector& s : {second, first}) EXPECT_TRUE(spinTask(service->upsert(s)).value->ok());

  auto all = loadAll();
  ASSERT_EQ(all.size(), 2u);
  TerrainSector expectedFirst = first;
  expectedFirst.isDownloading = false;
  EXPECT_EQ(all[0], expectedFirst);
  EXPECT_EQ(all[1], second);

  TerrainSector moved = second;
  moved.northLat = 47.7;
  // The id is unchanged, so this replaces the row. A second insert would make three rows.
  EXPECT_TRUE(spinTask(service->upsert(moved)).value->ok());
  all = loadAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].northLat, 47.7);

  EXPECT_TRUE(spinTask(service->remove(first.id)).value->ok());
  // Removing an id that does not exist succeeds, so callers need not check first.
  EXPECT_TRUE(spinTask(service->remove("no such id")).value->ok());
  all = loadAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, second.id);
}

TEST_F(TerrainSectorDbTest, NullMapColumnsReadAsZeroAndNumbersOfAnyKindAsIntegers) {
  execute(QStringLiteral("INSERT INTO terrain_sectors (id, south_lat, north_lat, west_lon, east_lon, zoom, total_tiles, "
                         "downloaded_tiles, map_total_tiles, downloaded_map_tiles, created_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, ?)"),
          {QStringLiteral("1"), 47, 47.6, 8, 8.4, 14.0, 40, 30.0, QStringLiteral("2026-03-01T09:15:00.000")});
  auto all = loadAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].southLat, 47.0);
  EXPECT_EQ(all[0].zoom, 14);
  EXPECT_EQ(all[0].downloadedTiles, 30);
  EXPECT_EQ(all[0].mapTotalTiles, 0);
  EXPECT_EQ(all[0].downloadedMapTiles, 0);
  // The NULL map counts add nothing to either side, which leaves 30 of 40.
  EXPECT_DOUBLE_EQ(all[0].progress(), 0.75);
  EXPECT_EQ(all[0].createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 15)));
}

TEST_F(TerrainSectorDbTest, BadRowsAndAClosedDatabaseAreErrors) {
  execute(QStringLiteral("INSERT INTO terrain_sectors (id, south_lat, north_lat, west_lon, east_lon, zoom, total_tiles, "
                         "downloaded_tiles, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {QStringLiteral("1"), 47, 47.6, 8, 8.4, 14, 40, 40, QStringLiteral("yesterday")});
  auto bad = spinTask(service->loadAll());
  ASSERT_TRUE(bad.finished);
  ASSERT_FALSE(bad.value->ok());
  EXPECT_TRUE(isInternalError(bad.value->error()));

  // From here on each service call must finish with an error result, for reading, writing and
  // removing alike. This goes last because the fixture's database is of no use afterwards.
  ASSERT_TRUE(folder.close().ok());
  auto closed = spinTask(service->loadAll());
  ASSERT_TRUE(closed.finished);
  EXPECT_FALSE(closed.value->ok());
  auto write = spinTask(service->upsert(sector("2", QDateTime::currentDateTime())));
  EXPECT_FALSE(write.value->ok());
  auto removal = spinTask(service->remove("2"));
  EXPECT_FALSE(removal.value->ok());
}

}  // namespace
