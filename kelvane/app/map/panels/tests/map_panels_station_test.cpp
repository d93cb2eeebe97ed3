// The geo-fence and terrain panels and the map's fence layers over the real station: the
// flight screen's window offscreen with the map as the main view (any QML warning fails
// the test), pressed with synthesized mouse input, checked on the grabbed picture, the
// stored fences and the panels' rendered texts.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "testkit/http/event_loop_wait.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/layout_faults.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "kelvane/app/map/map_state/fence_geometry/terrain_panel_rules.h"
#include "testkit/http/tile_png.h"
#include "geo/src/geo_geometry.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"

namespace {

constexpr LatLng kCentre{47.0, 8.0};

bool near(QRgb c, int r, int g, int b, int tolerance = 40) {
  return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
         std::abs(qBlue(c) - b) <= tolerance;
}
bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60; }
bool reddish(QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60; }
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
// Some pixel of the square of half-width r about p is within tolerance of the colour.
bool colourNear(const QImage& shot, QPoint p, int r, int red, int green, int blue, int tolerance = 50) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (near(shot.pixel(p + QPoint(dx, dy)), red, green, blue, tolerance)) return true;
  return false;
}
bool greyish(QRgb c) { return std::abs(qRed(c) - qGreen(c)) < 40 && std::abs(qGreen(c) - qBlue(c)) < 40; }

class MapPanelsStation : public ::testing::Test {
 protected:
  MapPanelsStation() = default;
  explicit MapPanelsStation(FlightStationOptions options) : fs(std::move(options)) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok());
    fs.flight().swapViews();  // the map becomes the main view
    ASSERT_TRUE(spinUntil([this] { return mainCanvas() != nullptr; }, 5000));
    canvas = mainCanvas();
    canvas->moveTo(kCentre.latitude, kCentre.longitude, 16);
    fences = &fs.station->map()->geoFences;
    terrain = &fs.station->map()->terrain;
    ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().maxId() >= 0; }, Millis(500)));
  }

  mapview::MapCanvas* mainCanvas() const {
    QObject* main = findByName(fs.screen, "mainMap");
    return main ? qobject_cast<mapview::MapCanvas*>(findByName(main, "mapCanvas")) : nullptr;
  }
  QQuickWindow* window() const { return fs.screen->window(); }
  QPoint centreOf(const char* name) const {
    QQuickItem* item = fs.item(name);
    EXPECT_NE(item, nullptr) << name;
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  void click(const char* name) { click(centreOf(name)); }
  void click(QPoint at) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    // A tap on the map that may still become a double tap is held for the double-click
    // time, on the station's clock: run it until the tap has gone through.
    fs.advanceUntil([this] { return !canvas || !canvas->tapPending(); });
    settle();
  }
  void settle() { spinUntil([] { return false; }, 60); }
  // Opens the geo-fence panel and starts a new fence with its + button.
  void startNewFence() {
    fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
    settle();
    click("geoFenceAdd");
  }
  QPoint screenOf(LatLng p) const { return canvas->screenPointOf(p.latitude, p.longitude).toPoint(); }
  LatLng latLngAt(QPoint p) const { return canvas->toLatLng({double(p.x()), double(p.y())}); }
  QString text(const char* name) const { return textOfItem(fs.screen, name); }

  GeoFence storedFence(GeoFence fence) {
    std::optional<GeoFence> stored;
    auto task = [&]() -> Task<> { stored = co_await fences->list().add(std::move(fence)); };
    EXPECT_TRUE(spinTask(task(), 5000));
    EXPECT_TRUE(stored.has_value());
    return *stored;
  }

  QObject* mapLayer(const char* name) const { return findByName(findByName(fs.screen, "mainMap"), name); }
  // The confirmation's buttons live in the window's overlay.
  QPoint centreInWindow(const char* name) const {
    auto* item = qobject_cast<QQuickItem*>(findByName(window()->contentItem(), name));
    EXPECT_NE(item, nullptr) << name;
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  }
  bool confirmationOpen() const { return findByName(fs.screen, "terrainConfirmation")->property("opened").toBool(); }
  const TerrainSectorList& listedSectors() { return terrain->sectors().sectors(); }
  std::vector<TerrainSector> storedSectors() {
    auto loaded = smtest::spun(fs.station->services().terrainSectorDbService().loadAll());
    EXPECT_TRUE(loaded.ok());
    return loaded.ok() ? *loaded : std::vector<TerrainSector>{};
  }

  FlightStation fs;
  mapview::MapCanvas* canvas = nullptr;
  GeoFenceProviders* fences = nullptr;
  TerrainProviders* terrain = nullptr;
};

TEST_F(MapPanelsStation, AddNamesTheFenceAfterTheHighestIdAndSaveWithoutGeometryShowsThePanelsNotice) {
  storedFence(GeoFence(0, 0, "north", ZoneType::allowed, GeoFencePolygon({{47, 8}, {47, 8.001}, {47.001, 8}}), 0.4));
  const int64_t highest = storedFence(GeoFence(0, 0, "south", ZoneType::restricted, GeoFenceCircle(kCentre, 50), 0.4)).id();
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  EXPECT_EQ(text("geoFencePanelTitle"), "Geofences (2)");
  click("geoFenceAdd");
  ASSERT_TRUE(fences->editing().isEditing());
  EXPECT_EQ(text("geoFencePanelTitle"), QString("Allowed zone %1").arg(highest + 1));

  click("geoFenceSave");  // no geometry yet
  EXPECT_TRUE(fs.item("drawFirstNotice")->isVisible());
  EXPECT_TRUE(fences->editing().isEditing());
  EXPECT_EQ(fences->list().state().size(), 2u);
}

TEST_F(MapPanelsStation, APolygonDrawnByTapsIsStoredAndAVertexDragDoesNotPanTheMap) {
  startNewFence();
  const QPoint taps[] = {{200, 300}, {420, 300}, {310, 480}};
  std::vector<LatLng> expected;
  for (QPoint at : taps) {
    const LatLng p = latLngAt(at);
    expected.push_back(p);
    click(at);
  }
  ASSERT_TRUE(fences->editing().state().has_value());
  ASSERT_EQ(fences->editing().state()->polygon()->points().size(), 3u);
  EXPECT_EQ(fs.station->map()->geoFences.geoFenceEditingProvider().value()->polygon()->points().size(), 3u);

  // Drag handle 2 by 60 px: the vertex follows, the camera stays.
  const double lat0 = canvas->latitude(), lon0 = canvas->longitude();
  const QPoint from = screenOf(expected[1]);
  QTest::mousePress(window(), Qt::LeftButton, {}, from);
  for (int i = 1; i <= 6; ++i) QTest::mouseMove(window(), from + QPoint(10 * i, 0));
  QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(60, 0));
  settle();
  EXPECT_DOUBLE_EQ(canvas->latitude(), lat0);
  EXPECT_DOUBLE_EQ(canvas->longitude(), lon0);
  const LatLng moved = fences->editing().state()->polygon()->points()[1];
  EXPECT_NEAR(screenOf(moved).x(), from.x() + 60, 3);
  EXPECT_EQ(fences->editing().state()->polygon()->points().size(), 3u);  // a drag removes nothing
  expected[1] = moved;

  // The point list shows the vertices with 6 decimals.
  EXPECT_EQ(fs.item("geoFencePoint1")->property("latitude").toString(),
            QString::number(moved.latitude, 'f', 6));

  click("geoFenceSave");
  ASSERT_TRUE(fs.advanceUntil([this] { return !fences->editing().isEditing(); }, Millis(3000)));
  ASSERT_EQ(fences->list().state().size(), 1u);
  const GeoFence& stored = fences->list().state()[0];
  EXPECT_GT(stored.id(), 0);
  ASSERT_EQ(stored.polygon()->points().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(stored.polygon()->points()[i].latitude, expected[i].latitude, 1e-9);
    EXPECT_NEAR(stored.polygon()->points()[i].longitude, expected[i].longitude, 1e-9);
  }
  EXPECT_EQ(text("geoFencePanelTitle"), "Geofences (1)");
}

TEST_F(MapPanelsStation, AFenceDrawnOnTheScreenGoesToTheAircraftInTheRuleSetBeforeArming) {
  fs.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    if (m.id != BinaryData::messageId) return std::nullopt;
    return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
  });
  startNewFence();
  for (QPoint at : {QPoint(300, 250), QPoint(700, 250), QPoint(700, 550), QPoint(300, 550)}) click(at);
  click("geoFenceSave");
  ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().state().size() == 1 && !fences->editing().isEditing(); },
                              Millis(3000)));
  const int64_t id = fences->list().state()[0].id();
  ASSERT_GT(id, 0);

  // The station's step before arming: the rule set for the aircraft's position.
  const LatLng inside = latLngAt(QPoint(500, 400));
  const LatLng position = inside;
  std::optional<Result<std::set<int64_t>>> loaded;
  auto upload = [&]() -> Task<> {
    loaded = co_await fs.station->services().geoFenceSyncService().loadSavedFencesToDroneWithLoadedIds(position, 30);
  };
  auto running = upload();
  ASSERT_TRUE(fs.advanceUntil([&] { return loaded.has_value(); }, Millis(10000)));
  ASSERT_TRUE(loaded->ok()) << loaded->error()->toString();
  EXPECT_EQ(**loaded, (std::set<int64_t>{id}));
  bool sent = false;
  for (const AircraftPeer::Received& r : fs.peer->received()) {
    if (r.messageInfo.id != BinaryData::messageId) continue;
    Decoded<BinaryData> d = BinaryData::deserialize(r.messageInfo.payload.view());
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.message->binary_data_type, BinaryDataType::geo_fence);
    EXPECT_GT(d.message->total_size, 0u);
    sent = true;
  }
  EXPECT_TRUE(sent);
}

TEST_F(MapPanelsStation, ATapOnAVertexHandleRemovesThatVertexAndRenumbersTheRest) {
  startNewFence();
  for (QPoint at : {QPoint(200, 250), QPoint(400, 250), QPoint(400, 450), QPoint(200, 450)}) click(at);
  ASSERT_EQ(fences->editing().state()->polygon()->points().size(), 4u);
  const LatLng third = fences->editing().state()->polygon()->points()[2];
  click(QPoint(400, 250));  // handle 2
  const auto& points = fences->editing().state()->polygon()->points();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1], third);
  QObject* main = findByName(fs.screen, "mainMap");
  auto* handles = qobject_cast<mapview::MapMarkerLayer*>(findByName(main, "editingVertexLayer"));
  ASSERT_NE(handles, nullptr);
  EXPECT_EQ(handles->markerCount(), 3u);
  EXPECT_NE(findByName(main, "fenceHandle_3"), nullptr);
  EXPECT_EQ(text("geoFenceNoPoints"), "Tap the map to place points");  // the text exists, hidden
  EXPECT_FALSE(fs.item("geoFenceNoPoints")->isVisible());

  // "Polygon" while a polygon: emptied, the placement text shows, no handle remains.
  click("segment_Polygon");
  EXPECT_TRUE(fences->editing().state()->polygon()->points().empty());
  EXPECT_TRUE(fs.item("geoFenceNoPoints")->isVisible());
  EXPECT_EQ(handles->markerCount(), 0u);
}

TEST_F(MapPanelsStation, StoredFencesShowTheirFillBandAndHatchWhereTheyProject) {
  // An allowed square of ±150 m about the centre, a restricted circle of 60 m to its east.
  const double dLat = 150 / 111195.0, dLon = 150 / (111195.0 * std::cos(kCentre.latitude * kDegToRad));
  storedFence(GeoFence(0, 0, "", ZoneType::allowed,
                       GeoFencePolygon({{kCentre.latitude - dLat, kCentre.longitude - dLon},
                                        {kCentre.latitude - dLat, kCentre.longitude + dLon},
                                        {kCentre.latitude + dLat, kCentre.longitude + dLon},
                                        {kCentre.latitude + dLat, kCentre.longitude - dLon}}),
                       0.9));
  const LatLng circleAt{kCentre.latitude, kCentre.longitude + 3 * dLon};
  storedFence(GeoFence(0, 0, "", ZoneType::restricted, GeoFenceCircle(circleAt, 60), 0.9));
  settle();
  const QImage shot = fs.grab();

  const double ppm = double(screenOf({kCentre.latitude, kCentre.longitude + dLon}).x() - screenOf(kCentre).x()) / 150;
  ASSERT_GT(ppm, 0.5);
  // Deep inside the allowed zone: its green fill.
  EXPECT_TRUE(greenish(shot.pixelColor(screenOf(kCentre)).rgb()));
  // Deep inside the restricted circle: red.
  EXPECT_TRUE(reddish(shot.pixelColor(screenOf(circleAt)).rgb()));
  // The allowed zone's band lies inside it, along its edge: the grey band over the fill
  // and white hatch lines across it; the restricted circle's band lies outside it.
  const double d = fs.station->container().flightRulesWarningDistanceMetersProvider().value();
  ASSERT_GT(d * ppm, 8);
  const QRgb fill = shot.pixel(screenOf(kCentre));
  const int y = screenOf(kCentre).y();
  const int edge = screenOf({kCentre.latitude, kCentre.longitude - dLon}).x();
  bool hatch = false, band = false;
  for (int x = edge + 3; x < edge + int(d * ppm) - 2; ++x) {
    const QRgb c = shot.pixel(x, y);
    if (near(c, 255, 255, 255, 50)) hatch = true;
    else if (qGreen(c) < qGreen(fill) - 20 && qRed(c) > qRed(fill) + 20) band = true;  // grey over green
  }
  EXPECT_TRUE(hatch);
  EXPECT_TRUE(band);
  const int circleEdge = screenOf(circleAt).x() + int(60 * ppm);
  bool outerBand = false;
  for (int x = circleEdge + 2; x < circleEdge + int(d * ppm) - 2; ++x) outerBand |= greyish(shot.pixel(x, y));
  EXPECT_TRUE(outerBand);

  // The README's picture: the panel open and a fence being drawn beside them.
  if (!qEnvironmentVariableIsEmpty("KELVANE_GEOFENCE_SCREENSHOT")) {
    startNewFence();
    for (QPoint at : {QPoint(230, 220), QPoint(420, 190), QPoint(460, 330), QPoint(300, 380)}) click(at);
    settle();
    fs.grab().save(qEnvironmentVariable("KELVANE_GEOFENCE_SCREENSHOT"));
  }
}

TEST_F(MapPanelsStation, EditingAShapeRebuildsNeitherTheSavedFencesNorTheirBands) {
  const GeoFence saved =
      storedFence(GeoFence(0, 0, "a", ZoneType::allowed, GeoFencePolygon({{47, 8}, {47, 8.001}, {47.001, 8}}), 0.4));
  mappanels::FenceLayerSource* source = fs.flight().panels()->fenceLayers();
  fences->editing().startEdit(saved);
  const int before = source->savedRebuilds();
  fences->editing().updateOpacity(0.7);
  fences->editing().appendPolygonPoint({47.001, 8.001});
  fences->editing().updateName("renamed");
  EXPECT_EQ(source->savedRebuilds(), before);
  EXPECT_TRUE(source->savedFences(ZoneType::allowed).empty());  // the edited one is left out
  EXPECT_EQ(source->editedFence().size(), 1u);
}

TEST_F(MapPanelsStation, TheCircleHintsFollowTheDrawingAndAShapeSwitchClearsThePendingCentre) {
  startNewFence();
  mappanels::GeoFencePanelState* panel = fs.flight().panels()->geoFence();
  panel->setCircle(true);
  settle();
  EXPECT_EQ(panel->hint(), mappanels::GeoFencePanelState::Hint::PlaceCenter);
  click(QPoint(300, 400));
  EXPECT_EQ(panel->hint(), mappanels::GeoFencePanelState::Hint::SetRadius);
  click(QPoint(380, 400));
  EXPECT_EQ(panel->hint(), mappanels::GeoFencePanelState::Hint::UpdateRadius);
  EXPECT_NE(panel->radiusText(), "0 m");

  fences->circleCenter().set(kCentre);
  panel->setCircle(true);  // the selected shape again: the circle is cleared
  EXPECT_FALSE(fences->circleCenter().state().has_value());
  EXPECT_EQ(panel->hint(), mappanels::GeoFencePanelState::Hint::PlaceCenter);
  EXPECT_EQ(panel->radiusText(), "0 m");
}

TEST_F(MapPanelsStation, TheNameFieldFollowsAutomaticRenamesSelectsAllOnFocusAndMayBeCleared) {
  startNewFence();
  QQuickItem* field = fs.item("geoFenceNameField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->property("text").toString(), "Allowed zone 1");
  // An automatic name follows the type, in the field and the title (a fence not yet
  // stored has no id to add to it).
  click("segment_RESTRICTED");
  EXPECT_EQ(field->property("text").toString(), "Restricted zone");
  EXPECT_EQ(text("geoFencePanelTitle"), "Restricted zone");
  EXPECT_EQ(fences->editing().state()->type(), ZoneType::restricted);

  click("geoFenceNameField");
  ASSERT_TRUE(field->hasActiveFocus());
  EXPECT_EQ(field->property("selectedText").toString(), "Restricted zone");
  QTest::keyClick(window(), Qt::Key_Backspace);  // the selection goes
  settle();
  EXPECT_EQ(fences->editing().state()->name(), "");
  EXPECT_EQ(text("geoFencePanelTitle"), "Edit geofence");
  for (char c : std::string("Dunes")) QTest::keyClick(window(), c);
  settle();
  EXPECT_EQ(fences->editing().state()->name(), "Dunes");
  click("segment_ALLOWED");  // a name of the pilot's stays
  EXPECT_EQ(field->property("text").toString(), "Dunes");
  EXPECT_EQ(text("geoFenceOpacityCaption"), "Opacity 0.4");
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

TEST_F(MapPanelsStation, RemovingAFenceTakesItOffTheListAtOnce) {
  storedFence(GeoFence(0, 0, "", ZoneType::allowed, GeoFencePolygon({{47, 8}, {47, 8.001}}), 0.4));  // no geometry
  storedFence(GeoFence(0, 0, "kept", ZoneType::restricted, GeoFenceCircle(kCentre, 40), 0.4));
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  EXPECT_EQ(text("geoFencePanelTitle"), "Geofences (2)");
  EXPECT_FALSE(fs.item("geoFenceShow0")->isEnabled());  // without geometry
  EXPECT_TRUE(fs.item("geoFenceShow1")->isEnabled());
  click("geoFenceShow0");
  EXPECT_FALSE(fences->flyTo().state().has_value());
  click("geoFenceRemove0");
  EXPECT_EQ(text("geoFencePanelTitle"), "Geofences (1)");
  ASSERT_EQ(fences->list().state().size(), 1u);
  EXPECT_EQ(fences->list().state()[0].name(), "kept");
  // A tap on the row opens it in the editor.
  click("geoFenceRow0");
  EXPECT_EQ(text("geoFencePanelTitle"), "kept");
  EXPECT_EQ(fences->drawingMode().state(), GeoFenceDrawingMode::drawingCircle);
  click("geoFenceCancel");
  EXPECT_EQ(text("geoFencePanelTitle"), "Geofences (1)");
}

// A circle's radius label, in English and Arabic.
class CircleRadiusLabel : public MapPanelsStation, public ::testing::WithParamInterface<const char*> {
 protected:
  CircleRadiusLabel() : MapPanelsStation(FlightStationOptions().inLanguage(GetParam())) {}
};

// The radius label stays readable beside the centre and radius handles at every radius,
// small circles too, and its number and unit read left to right in every language.
TEST_P(CircleRadiusLabel, StaysClearOfTheHandlesAtEveryRadiusAndKeepsItsNumberBeforeItsUnit) {
  startNewFence();
  mappanels::GeoFencePanelState* panel = fs.flight().panels()->geoFence();
  panel->setCircle(true);
  settle();
  QObject* main = findByName(fs.screen, "mainMap");
  auto rectOf = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
  for (int radiusPx : {12, 24, 46, 90, 250}) {
    SCOPED_TRACE(radiusPx);
    const LatLng centre = latLngAt(QPoint(400, 400));
    fences->editing().setCircleCenter(centre);
    fences->editing().setCircleRadius(GeoGeometry::haversineDistanceMeters(centre, latLngAt(QPoint(400 + radiusPx, 400))));
    settle();
    QQuickItem* label = nullptr;
    for (QObject* o : main->findChildren<QObject*>("distanceLabel"))
      if (auto* item = qobject_cast<QQuickItem*>(o); item && item->isVisible() && item->property("text").toString().contains('='))
        label = item;
    ASSERT_NE(label, nullptr);
    QQuickItem* c = nullptr;
    QQuickItem* r = nullptr;
    for (QObject* o : main->findChildren<QObject*>()) {
      auto* item = qobject_cast<QQuickItem*>(o);
      if (!item || !item->isVisible()) continue;
      if (o->objectName() == "fenceHandle_C") c = item;
      if (o->objectName() == "fenceHandle_R") r = item;
    }
    ASSERT_TRUE(c && r);
    const QRectF at = rectOf(label);
    EXPECT_FALSE(at.intersects(rectOf(c))) << "the centre handle covers the label";
    EXPECT_FALSE(at.intersects(rectOf(r))) << "the radius handle covers the label";
    // Beside its line: over the middle of the radius, close above it.
    EXPECT_NEAR(at.center().x(), (rectOf(c).center().x() + rectOf(r).center().x()) / 2, 2);
    EXPECT_LT(rectOf(c).center().y() - at.bottom(), 24);

    // The number before its unit, read left to right, in the label's text as drawn.
    QQuickItem* text = nullptr;
    for (QQuickItem* child : label->childItems())
      if (child->inherits("QQuickText")) text = child;
    ASSERT_NE(text, nullptr);
    const QString s = text->property("text").toString();
    int digit = -1;
    for (int i = 0; i < s.size() && digit < 0; ++i)
      if (s[i].isDigit()) digit = i;
    const int unit = s.lastIndexOf('m');
    ASSERT_TRUE(digit >= 0 && unit > digit) << s.toStdString();
    EXPECT_LT(drawnGlyphX(text, digit), drawnGlyphX(text, unit)) << s.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CircleRadiusLabel, ::testing::Values("en", "ar"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
