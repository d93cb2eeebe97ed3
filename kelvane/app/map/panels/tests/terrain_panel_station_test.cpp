// The terrain panel over the real station: a sector marked on the map, its size
// estimate, its download from the local tile server, its row, and the selection and the
// stored sectors drawn on the main map, pressed with synthesized mouse input and checked
// on the grabbed picture and the stored sectors. Any QML warning fails the test.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "kelvane/app/map/panels/tests/map_panels_station_fixture.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"
#include "testkit/http/tile_png.h"
#include "geo/src/geo_geometry.h"

namespace map_panels_station {

// The sector row's closing text once its download has stored every tile: the tile counts
// and the size estimate (16 KB per elevation tile, 48 KB per map tile).
QString storedSectorText(int64_t terrainTiles, int64_t mapTiles) {
  const int64_t kb = 16 * terrainTiles + 48 * mapTiles;
  const QString size = kb < 1024 ? QString("%1 KB").arg(kb) : QString::number(kb / 1024.0, 'f', 1) + " MB";
  // The counts in their plural form: one tile, else tiles.
  return QString("%1 terrain tile%2 · %3 map tile%4 · %5")
      .arg(terrainTiles)
      .arg(terrainTiles == 1 ? "" : "s")
      .arg(mapTiles)
      .arg(mapTiles == 1 ? "" : "s")
      .arg(size);
}

TEST_F(MapPanelsStation, TheTerrainEstimateGreysDownloadAboveFiveGigabytes) {
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  EXPECT_EQ(text("terrainStatusText"), "Tap the 1st corner on the map");
  terrain->selection().setBounds(47.0, 8.0, 47.001, 8.001);
  settle();
  const QString small = text("terrainStatusText");
  EXPECT_TRUE(small.startsWith("1 terrain tile · ")) << small.toStdString();
  EXPECT_FALSE(small.endsWith(" · Max 5 GB"));
  EXPECT_DOUBLE_EQ(fs.item("terrainDownload")->opacity(), 1.0);

  terrain->selection().setBounds(45.0, 6.0, 48.0, 10.0);
  settle();
  EXPECT_TRUE(text("terrainStatusText").endsWith(" · Max 5 GB"));
  EXPECT_DOUBLE_EQ(fs.item("terrainDownload")->opacity(), 0.45);
  click("terrainDownload");  // refused: nothing listed, the selection stays
  EXPECT_TRUE(terrain->selection().state().has_value());
  EXPECT_TRUE(terrain->sectors().sectors().empty());

  click("terrainSelectArea");  // restarts the selection without corners
  EXPECT_EQ(text("terrainStatusText"), "Tap the 1st corner on the map");
}

TEST_F(MapPanelsStation, ASelectionIsDrawnWithItsWidthAndHeightLabels) {
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  // Corners tapped north-east first: the same rectangle as the other way round.
  const LatLng ne = latLngAt(QPoint(600, 250));
  const LatLng sw = latLngAt(QPoint(300, 500));
  click(QPoint(600, 250));
  EXPECT_EQ(text("terrainStatusText"), "Tap the 2nd corner on the map");
  click(QPoint(300, 500));
  ASSERT_TRUE(terrain->selection().state()->bounds().has_value());
  const TerrainBounds b = *terrain->selection().state()->bounds();
  EXPECT_DOUBLE_EQ(b.north, ne.latitude);
  EXPECT_DOUBLE_EQ(b.south, sw.latitude);
  EXPECT_FALSE(fs.item("terrainEmpty")->isVisible());  // a selection is being made

  QObject* main = findByName(fs.screen, "mainMap");
  auto* labels = qobject_cast<mapview::MapMarkerLayer*>(findByName(main, "selectionLabelsLayer"));
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->markerCount(), 2u);
  const terrainpanel::SelectionLabels expected = terrainpanel::selectionLabels(b.south, b.west, b.north, b.east);
  QStringList shown;
  for (QObject* label : main->findChildren<QObject*>("distanceLabel")) {
    if (auto* item = qobject_cast<QQuickItem*>(label); item && item->isVisible()) shown << item->property("text").toString();
  }
  EXPECT_TRUE(shown.contains(QString::fromStdString(expected.width.text))) << shown.join(",").toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(expected.height.text)));

  // The rectangle is orange where it projects.
  settle();
  const QImage shot = fs.grab();
  const QRgb inside = shot.pixel(450, 375);
  EXPECT_GT(qRed(inside), qBlue(inside) + 40);
}

// A corner handle follows the whole drag, not only its first movement: the map's rebuilds
// during the drag keep the handle under the pointer.
TEST_F(MapPanelsStation, ACornerHandleDraggedInFiveMovesMovesTheSelectionByTheWholeDistance) {
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  click(QPoint(300, 500));
  click(QPoint(600, 250));
  ASSERT_TRUE(terrain->selection().state()->bounds().has_value());
  const TerrainBounds before = *terrain->selection().state()->bounds();
  const double lat0 = canvas->latitude(), lon0 = canvas->longitude();
  // Handle 2 is the north-east corner.
  const QPoint from = screenOf({before.north, before.east});
  EXPECT_EQ(centreOf("cornerHandle2"), from);
  const LatLng to = latLngAt(from + QPoint(60, -30));

  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 5; ++i) QTest::mouseMove(window(), from + QPoint(12 * i, -6 * i));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(60, -30));
  settle();

  const TerrainBounds after = *terrain->selection().state()->bounds();
  EXPECT_NEAR(after.east, to.longitude, 1e-9);
  EXPECT_NEAR(after.north, to.latitude, 1e-9);
  EXPECT_DOUBLE_EQ(after.south, before.south);
  EXPECT_DOUBLE_EQ(after.west, before.west);
  EXPECT_DOUBLE_EQ(canvas->latitude(), lat0);  // the map itself did not pan
  EXPECT_DOUBLE_EQ(canvas->longitude(), lon0);
  EXPECT_EQ(centreOf("cornerHandle2"), from + QPoint(60, -30));
}

// A sector marked by taps and downloaded from the local tile server: its progress shows
// while its zoom-17 map tiles are held, it ends with its stored text and is stored; a tap
// on its row toggles the selection; the confirmations act on the sector as listed.
TEST_F(MapPanelsStation, ASectorMarkedOnTheMapDownloadsFromTheTileServerAndIsSelectedAndDeletedFromItsRow) {
  fs.tiles.setFallback([](const HttpTestRequest& r) {
    const QList<QByteArray> parts = r.path.split('/');
    return parts.size() == 10 && parts[7] == "17" ? HttpTestResponse::held() : stationTile(r);
  });
  QStringList reports;
  Subscription listening =
      fs.station->container().reporter().listen([&](const UserErrorReport& r) { reports << r.message; });
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  click(QPoint(450, 380));
  // The first corner's marker: 14 px, orange, on the tapped point.
  auto* corners = qobject_cast<mapview::MapMarkerLayer*>(mapLayer("selectionCornerLayer"));
  ASSERT_NE(corners, nullptr);
  EXPECT_EQ(corners->markerCount(), 1u);
  settle();
  EXPECT_TRUE(colourNear(fs.grab(), QPoint(450, 380), 2, 0xFF, 0x88, 0x00));
  click(QPoint(520, 440));
  ASSERT_TRUE(terrain->selection().state()->bounds().has_value());
  const TerrainBounds marked = *terrain->selection().state()->bounds();
  TerrainCacheService& elevation = fs.station->services().terrainCacheService();
  const TerrainBounds e = *elevation.tileAlignedExtent(marked.south, marked.west, marked.north, marked.east);
  const int64_t terrainTiles = elevation.countTilesInBounds(e.south, e.west, e.north, e.east);
  const int64_t mapTiles = fs.station->services().mapTileCacheService().countTilesInBounds(e.south, e.west, e.north, e.east, 17);
  ASSERT_EQ(terrainTiles, 1);  // a corner pair inside one zoom-14 tile

  click("terrainDownload");
  EXPECT_FALSE(terrain->selection().state().has_value());
  ASSERT_EQ(listedSectors().size(), 1u);
  ASSERT_TRUE(spinUntil([this] { return fs.tiles.heldCount() > 0; }, 10000));
  // The elevation tile and the map tiles of zooms 8 to 16 are in (on a slow run the
  // first held request can come before the others' answers are counted).
  const QRegularExpression progress(QString(R"(^(\d+)% · 1/1 terrain · (\d+)/%1 map$)").arg(mapTiles));
  spinUntil([&] {
    const QRegularExpressionMatch m = progress.match(text("terrainSectorText0"));
    return m.hasMatch() && m.captured(2).toInt() > 0;
  }, 10000);
  settle();
  const QRegularExpressionMatch shown = progress.match(text("terrainSectorText0"));
  ASSERT_TRUE(shown.hasMatch()) << text("terrainSectorText0").toStdString();
  EXPECT_LT(shown.captured(1).toInt(), 100);
  EXPECT_GT(shown.captured(2).toInt(), 0);
  EXPECT_LT(shown.captured(2).toInt(), mapTiles);
  EXPECT_EQ(fs.item("terrainSectorAction0")->property("tip").toString(), "Cancel download");
  EXPECT_TRUE(storedSectors().empty());

  // "Cancel download" asked while it runs, confirmed once it has finished: nothing happens.
  click("terrainSectorAction0");
  ASSERT_TRUE(confirmationOpen());
  HttpTestResponse png = HttpTestResponse::ok(tilePng(tileColour(true, 0, 0)));
  png.contentType = "image/png";
  ASSERT_TRUE(fs.advanceUntil([&] {
    fs.tiles.releaseHeld(png);
    return !listedSectors().empty() && !listedSectors()[0].isDownloading;
  }, Millis(30000)));
  click(centreInWindow("terrainConfirmProceed"));
  EXPECT_FALSE(confirmationOpen());
  settle();
  ASSERT_EQ(listedSectors().size(), 1u);
  const QString id = listedSectors()[0].id;
  EXPECT_EQ(text("terrainSectorText0"), storedSectorText(terrainTiles, mapTiles));
  EXPECT_EQ(fs.item("terrainSectorAction0")->property("tip").toString(), "Delete sector");
  ASSERT_TRUE(fs.advanceUntil([this] { return storedSectors().size() == 1; }, Millis(2000)));
  EXPECT_EQ(storedSectors()[0].id, id);
  EXPECT_EQ(storedSectors()[0].downloadedMapTiles, mapTiles);

  // A tap on the row selects the sector, a second tap unselects it.
  click("terrainSector0");
  EXPECT_EQ(terrain->selectedSector().state(), std::optional<QString>(id));
  EXPECT_TRUE(fs.item("terrainSector0")->property("selected").toBool());
  click("terrainSector0");
  EXPECT_EQ(terrain->selectedSector().state(), std::nullopt);

  // Delete: dismissing the confirmation by a tap outside it keeps the sector; Proceed
  // removes it from the list and the store.
  click("terrainSectorAction0");
  ASSERT_TRUE(confirmationOpen());
  click(QPoint(80, 700));
  EXPECT_FALSE(confirmationOpen());
  ASSERT_EQ(listedSectors().size(), 1u);
  click("terrainSectorAction0");
  click(centreInWindow("terrainConfirmProceed"));
  EXPECT_TRUE(listedSectors().empty());
  EXPECT_TRUE(fs.advanceUntil([this] { return storedSectors().empty(); }, Millis(2000)));
  EXPECT_TRUE(fs.item("terrainEmpty")->isVisible());
  // The download, its storing and the deletion report no failure.
  EXPECT_TRUE(reports.filter("terrain sector").isEmpty()) << reports.join(" | ").toStdString();
}

// A stored, selected sector is drawn gold, a complete selection orange with its width and
// height labels. The README's terrain picture comes from here.
TEST_F(MapPanelsStation, AStoredSelectedSectorIsDrawnGoldBesideASelectionAndItsLabels) {
  auto download = [this]() -> Task<> { co_await terrain->sectors().downloadSector(47.0005, 8.0005, 47.001, 8.001); };
  auto running = download();
  ASSERT_TRUE(fs.advanceUntil([this] { return listedSectors().size() == 1 && !listedSectors()[0].isDownloading; },
                              Millis(30000)));
  const TerrainSector sector = listedSectors()[0];
  terrain->selectedSector().set(sector.id);
  const LatLng centre{(sector.southLat + sector.northLat) / 2, (sector.westLon + sector.eastLon) / 2};
  canvas->moveTo(centre.latitude, centre.longitude, 14.3);
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  settle();
  click("terrainSelectArea");
  const QPoint sw = screenOf({sector.southLat, sector.westLon});
  click(sw + QPoint(120, -60));
  click(sw + QPoint(240, -160));
  settle();
  const QImage shot = fs.grab();
  // The sector's west edge, half-way up: its gold border.
  const int midY = (screenOf({sector.southLat, sector.westLon}).y() + screenOf({sector.northLat, sector.westLon}).y()) / 2;
  EXPECT_TRUE(colourNear(shot, QPoint(sw.x(), midY), 2, 0xFF, 0xD7, 0x00));
  // The selection's inside is orange over the tiles.
  const QRgb inside = shot.pixel(sw + QPoint(180, -110));
  EXPECT_GT(qRed(inside), qBlue(inside) + 40);
  auto* labels = qobject_cast<mapview::MapMarkerLayer*>(mapLayer("selectionLabelsLayer"));
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->markerCount(), 2u);
  if (!qEnvironmentVariableIsEmpty("KELVANE_TERRAIN_SCREENSHOT")) shot.save(qEnvironmentVariable("KELVANE_TERRAIN_SCREENSHOT"));
}

}  // namespace map_panels_station
