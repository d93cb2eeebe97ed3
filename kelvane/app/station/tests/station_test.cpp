// The station root over the real service manager: start-up makes the screens' state in
// its order (the stored terrain sectors are loaded and their elevation warmed into
// memory), stop releases it before the services, and a failed start makes none of it.
#include <QDir>
#include <QSaveFile>
#include <gtest/gtest.h>

#include "testkit/http/ddm_tile.h"
#include "testkit/station/service_manager_harness.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/app/station/station.h"
#include "kelvane/app/station/tests/stored_sector.h"
#include "kelvane/terrain/terrain_sector_db_service.h"

using namespace smtest;

namespace {

constexpr int kX = 8570;
constexpr int kY = 5740;

// A 2x2 elevation tile of 100..130 m, in the tile files' format.
QByteArray elevationTile() {
  return ddmTile(2, [](int column, int row) { return 100.0f + 10.0f * float(column + 2 * row); });
}

struct StationHarness : Harness {
  std::unique_ptr<Station> station;

  ~StationHarness() {
    if (station && station->started()) (void)spinTask(station->stop(), 20000);
    station.reset();
  }

  void makeStation() {
    StationOptions o;
    o.clock = &clock;
    o.services = options;
    o.container.networkAddressLister = [this] { return listing; };
    station = std::make_unique<Station>(std::move(o));
  }

  Status start() {
    if (!station) makeStation();
    return spun(station->start(), 20000);
  }

  // A finished sector of one zoom-14 tile, stored with its tile file.
  TerrainSector storeSector() { return storeOneTileSector(dir.path(), clock, kX, kY, elevationTile()); }
};

TEST(StationTest, StartMakesTheScreensStateAndWarmsTheStoredSectorsElevation) {
  StationHarness h;
  h.seed(loopbackConfig());
  const TerrainSector sector = h.storeSector();
  h.makeStation();
  EXPECT_EQ(h.station->map(), nullptr);
  ASSERT_TRUE(h.start().ok());
  Station& station = *h.station;
  ASSERT_NE(station.aircraft(), nullptr);
  ASSERT_NE(station.pairing(), nullptr);
  ASSERT_NE(station.maintenanceAircraft(), nullptr);
  ASSERT_NE(station.map(), nullptr);
  EXPECT_EQ(station.maintenanceSources().pairing, station.pairing());

  // The terrain panel lists the stored sector, and its elevation is in memory without a
  // single download.
  TerrainCacheService& terrain = station.services().terrainCacheService();
  ASSERT_TRUE(spinUntil([&] { return terrain.hasTileInMemory(14, kX, kY); }, 10000));
  const auto elevation =
      terrain.getCachedElevation((sector.southLat + sector.northLat) / 2, (sector.westLon + sector.eastLon) / 2);
  ASSERT_TRUE(elevation.has_value());
  EXPECT_GE(*elevation, 100.0);
  EXPECT_LE(*elevation, 130.0);
  ASSERT_TRUE(spinUntil([&] { return station.map()->terrain.sectors().sectors().size() == 1u; }, 10000));
  EXPECT_EQ(station.map()->terrain.sectors().sectors().front().id, sector.id);
  // The base map starts on satellite.
  EXPECT_EQ(station.map()->mapTileLayerProvider.layer(), MapTileLayerType::satellite);

  // Stop: the screens' state goes first, then the services are disposed.
  (void)spinTask(station.stop(), 20000);
  EXPECT_EQ(station.map(), nullptr);
  EXPECT_EQ(station.aircraft(), nullptr);
  EXPECT_EQ(station.maintenanceSources().pairing, nullptr);
  EXPECT_TRUE(station.services().disposed());
  // A second stop does nothing.
  (void)spinTask(station.stop(), 20000);
}

TEST(StationTest, AFailedStartMakesNoScreensState) {
  StationHarness h;
  h.options.failStep = [](StartupStep step) -> ErrorPtr {
    return step == StartupStep::restoreDrone ? makeInternalError("no aircraft") : nullptr;
  };
  Status started = h.start();
  ASSERT_FALSE(started.ok());
  EXPECT_TRUE(started.error()->userMessage().starts_with("Failed to initialize registered drone"))
      << started.error()->format();
  EXPECT_EQ(h.station->aircraft(), nullptr);
  EXPECT_EQ(h.station->map(), nullptr);
  EXPECT_EQ(h.station->maintenanceSources().activeAircraft, nullptr);
  h.station->keyboardFocusLost();  // nothing to release, nothing breaks
}

}  // namespace
