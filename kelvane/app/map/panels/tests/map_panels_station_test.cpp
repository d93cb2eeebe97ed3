// The geo-fence panel and the map's fence layers over the real station: the flight
// screen's window offscreen with the map as the main view (any QML warning fails the
// test), pressed with synthesized mouse input, checked on the grabbed picture, the stored
// fences and the panel's rendered texts. The terrain panel's tests are
// terrain_panel_station_test.cpp.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest/QTest>

#include "kelvane/app/map/panels/tests/map_panels_station_fixture.h"
#include "geo/src/geo_geometry.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"

namespace map_panels_station {

bool greenish(QRgb c) { return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60; }
bool reddish(QRgb c) { return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60; }
bool greyish(QRgb c) { return std::abs(qRed(c) - qGreen(c)) < 40 && std::abs(qGreen(c) - qBlue(c)) < 40; }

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
  EXPECT_TRUE(fs.item("geoFenceNotice")->isVisible());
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
  EXPECT_EQ(source->savedFences(ZoneType::allowed)->size(), 0u);  // the edited one is left out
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
  // stored keeps the number it was given).
  click("segment_RESTRICTED");
  EXPECT_EQ(field->property("text").toString(), "Restricted zone 1");
  EXPECT_EQ(text("geoFencePanelTitle"), "Restricted zone 1");
  EXPECT_EQ(fences->editing().state()->type(), ZoneType::restricted);

  click("geoFenceNameField");
  ASSERT_TRUE(field->hasActiveFocus());
  EXPECT_EQ(field->property("selectedText").toString(), "Restricted zone 1");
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

}  // namespace map_panels_station
