/*
 * Checks the two provider bundles from the side the screens see: named properties read through Qt,
 * and changed() signals counted per holder. One test follows a geofence edit through panel,
 * drawing mode and edit state, the other a terrain selection and a picked sector. Both end by
 * closing the panel, which has to reset the holders wired to it.
 */
#include <QObject>
#include <gtest/gtest.h>

#include "kelvane/app/map/map_state/geo_fence_state.h"
#include "testkit/http/local_http_server.h"
#include "kelvane/app/map/map_state/tests/map_state_test_support.h"
#include "kelvane/app/map/map_state/terrain_providers.h"

namespace {

// changed() is taken without a value, so a test counts the signals and reads the state separately.
void countChanges(StateHolder& holder, int& counter) {
  QObject::connect(&holder, &StateHolder::changed, [&counter] { ++counter; });
}

// The screens bind to the holders' typed properties and changed() signals; the bundles
// wire the holders to each other.
TEST(MapStateProvidersTest, GeoFenceHoldersSignalAndExposeTypedValues) {
  FakeClock clock;
  TestAppDatabase database(clock);
  GeoFenceDbService service(database.db(), clock);
  UserReporter reporter(clock);
  GeoFenceProviders p(service, reporter, clock);
  clock.advance(Millis(0));
  ASSERT_TRUE(spinUntil([&] { return p.list().state().empty(); }));

  int panel = 0, mode = 0, editing = 0;
  countChanges(p.geoFencePanelOpenProvider(), panel);
  countChanges(p.geoFenceDrawingModeProvider(), mode);
  countChanges(p.geoFenceEditingProvider(), editing);

  p.panel().open();
  EXPECT_EQ(p.geoFencePanelOpenProvider().property("open").toBool(), true);
  p.editing().startEdit(GeoFence(0, 0, "", ZoneType::allowed, GeoFencePolygon({}), 0.4));
  // A polygon edit gives mode 1; idle is 0, as checked after the panel closes.
  EXPECT_EQ(p.geoFenceDrawingModeProvider().property("mode").toInt(), 1);
  EXPECT_TRUE(p.geoFenceEditingProvider().property("editing").toBool());
  p.panel().toggle();  // closes and drops the edit
  EXPECT_FALSE(p.geoFenceEditingProvider().editing());
  EXPECT_EQ(p.geoFenceDrawingModeProvider().mode(), 0);
  // Two signals each: panel opened and closed, mode to polygon and back to idle, edit started and
  // dropped. A higher count would mean a needless signal.
  EXPECT_EQ(panel, 2);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(editing, 2);
}

TEST(MapStateProvidersTest, TerrainBundleLoadsAndItsPanelClearsTheSelection) {
  FakeClock clock;
  TestAppDatabase database(clock);
  QTemporaryDir dir;
  TerrainCacheService terrain(dir.filePath("t"), clock, StoreConfig::withOrigin("http://127.0.0.1:9"));
  MapTileCacheService mapTiles(dir.filePath("m"), clock, QStringLiteral("http://127.0.0.1:9"));
  TerrainSectorDbService sectorDb(database.db());
  UserReporter reporter(clock);
  TerrainProviders p(terrain, mapTiles, sectorDb, reporter, clock);
  // Loading is already true when the constructor returns, so a screen never takes the still empty
  // list for a finished one.
  EXPECT_TRUE(p.terrainSectorsProvider().loading());
  ASSERT_TRUE(spinUntil([&] { return !p.terrainSectorsProvider().loading(); }));
  EXPECT_EQ(p.terrainSectorsProvider().property("count").toInt(), 0);

  p.panel().toggle();
  p.selection().startSelection();
  p.selection().setFirstCorner(LatLng{47.5, 8.3});
  // One corner counts as selecting but gives no bounds yet.
  EXPECT_EQ(p.terrainSelectionProvider().cornerCount(), 1);
  p.selectedSector().set(QStringLiteral("42"));
  EXPECT_EQ(p.terrainSelectedSectorIdProvider().property("sectorId").toString(), QStringLiteral("42"));
  p.panel().close();
  EXPECT_FALSE(p.terrainPanelOpenProvider().isOpen());
  EXPECT_FALSE(p.terrainSelectionProvider().selecting());
  EXPECT_TRUE(p.terrainSelectedSectorIdProvider().sectorId().isEmpty());
}

}  // namespace
