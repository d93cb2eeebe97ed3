// The map canvas on the screen: tiles, background, polygons and markers at the pixels
// their positions project to, and the gestures the flag set allows.
#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QStyleHints>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "kelvane/app/map/base_map/station_zoom_limits.h"
#include "kelvane/map_view/map_layers.h"
#include "testkit/map/map_window_test.h"

namespace map_canvas_test {
using namespace mapview;
using namespace mapview::testing;

namespace {

constexpr int kZ = 10, kX = 600, kY = 400;

QRgb pixel(const QImage& image, double x, double y) {
  return image.pixel(static_cast<int>(x), static_cast<int>(y)) | 0xFF000000;
}

using MapCanvasPicture = MapWindowTest;

TEST_F(MapCanvasPicture, EachTileAtItsPlace) {
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, kX, kY);
  ASSERT_TRUE(waitSettled());
  const QImage shot = grab();
  const struct {
    int sx, sy, dx, dy;
  } quarters[] = {{128, 128, -1, -1}, {384, 128, 0, -1}, {128, 384, -1, 0}, {384, 384, 0, 0}};
  for (const auto& q : quarters) {
    EXPECT_EQ(pixel(shot, q.sx, q.sy), tileColour(MapTileLayerType::satellite, kZ, kX + q.dx, kY + q.dy))
        << q.sx << "," << q.sy;
  }
}

TEST_F(MapCanvasPicture, TilesAcrossTheAntimeridian) {
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  centreOnCorner(kZ, 0, kY);  // longitude -180: the last column lies to the left
  ASSERT_TRUE(waitSettled());
  const QImage shot = grab();
  EXPECT_EQ(pixel(shot, 128, 384), tileColour(MapTileLayerType::satellite, kZ, 1023, kY));
  EXPECT_EQ(pixel(shot, 384, 384), tileColour(MapTileLayerType::satellite, kZ, 0, kY));
}

// A canvas inside a clipped item away from the window's corner, as the flight screen's
// inset holds it: tiles that load after the first frame are drawn through the canvas's
// place and clip, on every renderer, fading in or not.
class MapCanvasInAClippedInset : public MapWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MapCanvasInAClippedInset, TilesLoadedLaterStayInItsPlaceAndClip) {
  const int fadeInMs = GetParam();
  window->setColor(Qt::black);
  auto* inset = new QQuickItem(window->contentItem());
  inset->setClip(true);
  inset->setPosition({64, 96});
  inset->setSize({256, 192});
  canvas->setParentItem(inset);
  canvas->setPosition({0, 0});
  canvas->setSize({256, 192});
  TileLayerOptions options;
  options.fadeIn = Millis(fadeInMs);
  tiles->setOptions(options);
  centreOnCorner(kZ, kX, kY);
  // A first frame without tiles: every tile node comes later.
  (void)grab();
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  ASSERT_TRUE(waitSettled());
  clock.advance(Millis(fadeInMs + 1));
  QCoreApplication::processEvents();
  const QImage shot = grab();
  const struct {
    int sx, sy, dx, dy;
  } quarters[] = {{64 + 64, 96 + 48, -1, -1}, {64 + 192, 96 + 48, 0, -1}, {64 + 64, 96 + 144, -1, 0},
                  {64 + 192, 96 + 144, 0, 0}};
  for (const auto& q : quarters) {
    EXPECT_EQ(pixel(shot, q.sx, q.sy), tileColour(MapTileLayerType::satellite, kZ, kX + q.dx, kY + q.dy))
        << q.sx << "," << q.sy;
  }
  // Nothing of the map outside the inset.
  for (const QPoint p : {QPoint(10, 10), QPoint(60, 200), QPoint(200, 60), QPoint(330, 200), QPoint(200, 300),
                         QPoint(500, 500)}) {
    EXPECT_EQ(pixel(shot, p.x(), p.y()), 0xFF000000u) << p.x() << "," << p.y();
  }

  // A polygon set later, larger than the inset, fills the inset's middle and no more.
  auto* polygons = new MapPolygonLayer;
  canvas->addLayer(polygons);
  PolygonShape area;
  area.points = {canvas->toLatLng({-100, -100}), canvas->toLatLng({356, -100}), canvas->toLatLng({356, 292}),
                 canvas->toLatLng({-100, 292})};
  area.fillArgb = 0xFF0000FF;
  polygons->setPolygons({area});
  QCoreApplication::processEvents();
  const QImage withPolygon = grab();
  EXPECT_EQ(pixel(withPolygon, 64 + 128, 96 + 96), 0xFF0000FFu);
  for (const QPoint p : {QPoint(10, 10), QPoint(60, 200), QPoint(330, 200), QPoint(200, 300)}) {
    EXPECT_EQ(pixel(withPolygon, p.x(), p.y()), 0xFF000000u) << p.x() << "," << p.y();
  }
  canvas->setParentItem(window->contentItem());
  delete inset;
}

INSTANTIATE_TEST_SUITE_P(FadeIn, MapCanvasInAClippedInset, ::testing::Values(0, 100),
                         [](const auto& info) { return "fade_" + std::to_string(info.param) + "ms"; });

TEST_F(MapCanvasPicture, BackgroundWithoutTiles) {
  centreOnCorner(kZ, kX, kY);
  QCoreApplication::processEvents();
  const QImage shot = grab();
  for (int p : {5, 256, 500}) EXPECT_EQ(pixel(shot, p, p), kMapBackground);
  EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(MapCanvasPicture, PolygonWithHoleAndMarkerWhereTheyProject) {
  centreOnCorner(kZ, kX, kY);
  const LatLng c = canvas->camera().centre();
  const double d = 0.05;  // about 36 px at zoom 10
  auto* polygons = new MapPolygonLayer;
  canvas->addLayer(polygons);
  PolygonShape fence;
  fence.points = {{c.latitude - 4 * d, c.longitude - 4 * d}, {c.latitude - 4 * d, c.longitude + 4 * d},
                  {c.latitude + 4 * d, c.longitude + 4 * d}, {c.latitude + 4 * d, c.longitude - 4 * d}};
  fence.holes = {{{c.latitude - d, c.longitude - d}, {c.latitude - d, c.longitude + d},
                  {c.latitude + d, c.longitude + d}, {c.latitude + d, c.longitude - d}}};
  fence.fillArgb = 0xFFFF0000;
  polygons->setPolygons({fence});

  auto* markers = new MapMarkerLayer;
  canvas->addLayer(markers);
  // Any QML item can be a marker.
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nRectangle { color: \"#00ff00\" }", QUrl());
  auto* dot = qobject_cast<QQuickItem*>(component.create());
  ASSERT_NE(dot, nullptr) << component.errorString().toStdString();
  const LatLng at{c.latitude + 2.5 * d, c.longitude + 2.5 * d};
  markers->setMarkers({MapMarker{at, dot, {20, 10}, {0.5, 1.0}}});
  QCoreApplication::processEvents();

  const QImage shot = grab();
  const ScreenPoint inRing = canvas->toScreen({c.latitude + 2.5 * d, c.longitude - 2.5 * d});
  const ScreenPoint inHole = canvas->toScreen(c);
  const ScreenPoint outside = canvas->toScreen({c.latitude + 5 * d, c.longitude});
  EXPECT_EQ(pixel(shot, inRing.x, inRing.y), 0xFFFF0000u);
  EXPECT_EQ(pixel(shot, inHole.x, inHole.y), kMapBackground);
  EXPECT_EQ(pixel(shot, outside.x, outside.y), kMapBackground);

  // The marker's anchor (bottom middle) sits on its position, at its fixed size.
  const ScreenPoint p = canvas->toScreen(at);
  EXPECT_NEAR(dot->x() + 10, p.x, 1e-6);
  EXPECT_NEAR(dot->y() + 10, p.y, 1e-6);
  EXPECT_EQ(dot->size(), QSizeF(20, 10));
  EXPECT_EQ(pixel(shot, p.x, p.y - 5), 0xFF00FF00u);
  EXPECT_EQ(pixel(shot, p.x, p.y + 3), 0xFFFF0000u);  // below the anchor: the fence again
  canvas->move(c, kZ + 1);
  const ScreenPoint q = canvas->toScreen(at);
  EXPECT_NEAR(dot->x() + 10, q.x, 1e-6);
  EXPECT_NEAR(dot->y() + 10, q.y, 1e-6);
  EXPECT_EQ(dot->size(), QSizeF(20, 10));
  // Layers are stacked in the order they were added.
  EXPECT_EQ(canvas->layers(), (QList<MapLayer*>{tiles, polygons, markers}));
  markers->clearMarkers();
  delete dot;
}

// A new set of markers only moves the items that stay (an item taken off its parent loses
// the pointer it holds), and a set made by a handler that hiding an item runs is the one
// that holds in the end.
TEST_F(MapCanvasPicture, MarkersThatStayAreOnlyMovedAndASetMadeWhileHidingHolds) {
  centreOnCorner(kZ, kX, kY);
  auto* markers = new MapMarkerLayer;
  canvas->addLayer(markers);
  QQuickItem stays, goes, comesLater;
  const LatLng c = canvas->camera().centre();
  markers->setMarkers({MapMarker{c, &stays, {10, 10}}, MapMarker{c, &goes, {10, 10}}});
  QSignalSpy reparented(&stays, &QQuickItem::parentChanged);
  QSignalSpy hidden(&stays, &QQuickItem::visibleChanged);
  const LatLng moved{c.latitude + 0.01, c.longitude};
  markers->setMarkers({MapMarker{moved, &stays, {10, 10}}});
  EXPECT_EQ(reparented.count(), 0);
  EXPECT_EQ(hidden.count(), 0);
  EXPECT_TRUE(stays.isVisible());
  EXPECT_NEAR(stays.x() + 5, canvas->toScreen(moved).x, 1e-6);
  EXPECT_NEAR(stays.y() + 5, canvas->toScreen(moved).y, 1e-6);
  EXPECT_EQ(goes.parentItem(), nullptr);
  EXPECT_FALSE(goes.isVisible());

  // Hiding `stays` sets another set from inside the call.
  QObject::connect(&stays, &QQuickItem::visibleChanged, markers, [&] {
    if (!stays.isVisible()) markers->setMarkers({MapMarker{c, &comesLater, {10, 10}}});
  });
  markers->setMarkers({});
  EXPECT_EQ(markers->markerCount(), 1u);
  EXPECT_EQ(comesLater.parentItem(), markers);
  EXPECT_TRUE(comesLater.isVisible());
  EXPECT_EQ(stays.parentItem(), nullptr);
  markers->clearMarkers();
}

TEST_F(MapCanvasPicture, DashedPolylineLeavesGaps) {
  centreOnCorner(kZ, kX, kY);
  auto* lines = new MapPolylineLayer;
  canvas->addLayer(lines);
  PolylineShape line;
  line.points = {canvas->toLatLng({56, 256}), canvas->toLatLng({456, 256})};
  line.colorArgb = 0xFF0000FF;
  line.widthPx = 6;
  line.style = LineStyle::dashed(20, 20);
  lines->setPolylines({line});
  QCoreApplication::processEvents();
  const QImage shot = grab();
  EXPECT_EQ(pixel(shot, 66, 256), 0xFF0000FFu);   // inside the first dash
  EXPECT_EQ(pixel(shot, 86, 256), kMapBackground);  // inside the first gap
  EXPECT_EQ(pixel(shot, 106, 256), 0xFF0000FFu);
  EXPECT_EQ(pixel(shot, 66, 266), kMapBackground);  // beside the line
}

// --- Gestures -------------------------------------------------------------------------

struct GestureCase {
  const char* name;
  MapCanvas::Gestures gestures;
  bool pans;
  bool wheelZooms;
};

class MapCanvasGestures : public MapWindowTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(MapCanvasGestures, DragAndWheelAsTheFlagsAllow) {
  const auto& c = GetParam();
  canvas->setGestures(c.gestures);
  centreOnCorner(kZ, kX, kY);
  QSignalSpy events(canvas, &MapCanvas::mapEvent);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  const LatLng start = canvas->camera().centre();
  const LatLng under = canvas->toLatLng({200, 200});

  QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(200, 200));
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(window.get(), QPoint(200 + 6 * i, 200 + 3 * i));
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(260, 230));
  EXPECT_EQ(taps.count(), 0);  // a drag is never a tap
  if (c.pans) {
    const ScreenPoint now = canvas->toScreen(under);
    EXPECT_NEAR(now.x, 260, 1e-6);
    EXPECT_NEAR(now.y, 230, 1e-6);
    EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::Drag);
  } else {
    EXPECT_EQ(canvas->camera().centre(), start);
    EXPECT_EQ(events.count(), 0);
  }

  events.clear();
  const double zoomBefore = canvas->zoom();
  QWheelEvent wheel(QPointF(100, 100), window->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.get(), &wheel);
  if (c.wheelZooms) {
    EXPECT_DOUBLE_EQ(canvas->zoom(), zoomBefore + 2 * kWheelZoomPerNotch);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::ScrollWheel);
  } else {
    EXPECT_DOUBLE_EQ(canvas->zoom(), zoomBefore);
    EXPECT_EQ(events.count(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MapCanvasGestures,
    ::testing::Values(GestureCase{"all", MapCanvas::AllGestures, true, true},
                      GestureCase{"following_zoom_only", MapCanvas::PinchZoom | MapCanvas::ScrollWheelZoom, false, true},
                      GestureCase{"drag_only", MapCanvas::Drag, true, false},
                      GestureCase{"none", MapCanvas::NoGesture, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

using MapCanvasInput = MapWindowTest;

TEST_F(MapCanvasInput, WheelZoomStopsAtTheLimit) {
  canvas->move({25.2048, 55.2708}, 16.8);
  QWheelEvent wheel(QPointF(100, 100), window->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 480), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.get(), &wheel);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kStationMaxZoom);
  canvas->fit({{-40, -40}, {40, 40}}, 32);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kStationMinZoom);
}

Millis doubleClickTime() { return Millis(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

TEST_F(MapCanvasInput, TapGivesThePositionUnderThePointer) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  const LatLng expected = canvas->toLatLng({300, 120});
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  canvas->move(canvas->camera().centre(), kZ + 1);  // the tap keeps where it was made
  clock.advance(doubleClickTime());
  ASSERT_EQ(taps.count(), 1);
  EXPECT_NEAR(taps.at(0).at(0).toDouble(), expected.latitude, 1e-9);
  EXPECT_NEAR(taps.at(0).at(1).toDouble(), expected.longitude, 1e-9);

  canvas->setGestures(MapCanvas::NoGesture);  // taps do not depend on the gestures
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  EXPECT_EQ(taps.count(), 2);
  canvas->setTapEnabled(false);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  EXPECT_EQ(taps.count(), 2);
}

// While double-tap zoom is on, a click is a tap only once the double-click time has
// passed without a second one; a double click is a zoom and no tap at all (a tap may
// send the aircraft somewhere).
TEST_F(MapCanvasInput, ADoubleClickIsNoTapAndALoneClickIsATapAfterTheDoubleClickTime) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  clock.advance(doubleClickTime() * 2);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
  EXPECT_EQ(taps.count(), 0);
  EXPECT_FALSE(canvas->tapPending());

  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  clock.advance(doubleClickTime() - Millis(1));
  EXPECT_EQ(taps.count(), 0);
  clock.advance(Millis(1));
  EXPECT_EQ(taps.count(), 1);
  // A click elsewhere while one is held: both are taps, in order, the first at once.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(400, 400));
  EXPECT_EQ(taps.count(), 2);
  clock.advance(doubleClickTime());
  ASSERT_EQ(taps.count(), 3);
  EXPECT_NEAR(taps.at(2).at(0).toDouble(), canvas->toLatLng({400, 400}).latitude, 1e-9);
  // Taps switched off drop a held one.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 300));
  canvas->setTapEnabled(false);
  clock.advance(doubleClickTime());
  EXPECT_EQ(taps.count(), 3);
}

TEST_F(MapCanvasInput, DoubleTapZoomsInAboutThePoint) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy events(canvas, &MapCanvas::mapEvent);
  const LatLng under = canvas->toLatLng({300, 120});
  QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
  ASSERT_GE(events.count(), 1);
  EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::DoubleTapZoom);
  const ScreenPoint now = canvas->toScreen(under);
  EXPECT_NEAR(now.x, 300, 1e-6);
  EXPECT_NEAR(now.y, 120, 1e-6);

  canvas->setGestures(MapCanvas::Drag);
  QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(300, 120));
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
}

}  // namespace

namespace {

TEST(MapViewModule, DeclaredInQmlWithItsLayersInOrder) {
  registerMapViewQmlTypes();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData("import Kelvane.MapView\n"
                    "MapCanvas {\n"
                    "  width: 300; height: 200; minZoom: 8; maxZoom: 17; gestures: MapCanvas.ScrollWheelZoom\n"
                    "  RasterTileLayer {}\n"
                    "  MapPolygonLayer {}\n"
                    "  MapMarkerLayer {}\n"
                    "}",
                    QUrl());
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  auto* canvas = qobject_cast<MapCanvas*>(object.get());
  ASSERT_NE(canvas, nullptr);
  const QList<MapLayer*> layers = canvas->layers();
  ASSERT_EQ(layers.size(), 3);
  EXPECT_NE(qobject_cast<RasterTileLayer*>(layers[0]), nullptr);
  EXPECT_NE(qobject_cast<MapPolygonLayer*>(layers[1]), nullptr);
  EXPECT_NE(qobject_cast<MapMarkerLayer*>(layers[2]), nullptr);
  EXPECT_EQ(layers[2]->size(), QSizeF(300, 200));  // every layer fills the canvas
  EXPECT_EQ(canvas->gestures(), MapCanvas::Gestures(MapCanvas::ScrollWheelZoom));
}

}  // namespace

// --- Touch ----------------------------------------------------------------------------

namespace {

QPointingDevice* touchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

class MapCanvasTouch : public MapWindowTest {
 protected:
  void tapWithAFinger(QPoint at) {
    QTest::touchEvent(window.get(), touchScreen()).press(0, at);
    QTest::touchEvent(window.get(), touchScreen()).release(0, at);
  }
};

TEST_F(MapCanvasTouch, DoubleTapZoomsInAboutTheFingerWhereTheFlagsAllowIt) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy events(canvas, &MapCanvas::mapEvent);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  const QPoint at(300, 120);
  // A finger never lands twice on the same pixel; the zoom is about the second tap.
  const LatLng under = canvas->toLatLng({302, 121});
  tapWithAFinger(at);
  tapWithAFinger(at + QPoint(2, 1));
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
  ASSERT_GE(events.count(), 1);
  EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::DoubleTapZoom);
  const ScreenPoint now = canvas->toScreen(under);
  EXPECT_NEAR(now.x, 302, 1e-6);
  EXPECT_NEAR(now.y, 121, 1e-6);
  clock.advance(Millis(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
  EXPECT_EQ(taps.count(), 0);  // neither tap of the two is a tap

  // A third tap starts a new pair: held until the gesture goes, which lets it out; without
  // the gesture two taps are two taps, at once.
  tapWithAFinger(at);
  EXPECT_EQ(taps.count(), 0);
  canvas->setGestures(MapCanvas::Drag | MapCanvas::PinchZoom);
  EXPECT_EQ(taps.count(), 1);
  tapWithAFinger(at);
  tapWithAFinger(at);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
  EXPECT_EQ(taps.count(), 3);
}

TEST_F(MapCanvasTouch, DoubleTapAndDragZooms) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy events(canvas, &MapCanvas::mapEvent);
  tapWithAFinger({256, 256});
  QTest::touchEvent(window.get(), touchScreen()).press(0, {256, 256});
  for (int y = 266; y <= 356; y += 10) QTest::touchEvent(window.get(), touchScreen()).move(0, {256, y});
  QTest::touchEvent(window.get(), touchScreen()).release(0, {256, 356});
  // 100 px down: one zoom level in, about where the finger came down.
  EXPECT_NEAR(canvas->zoom(), kZ + 100 / 100.0 * kDoubleTapDragZoomPer100Px, 1e-9);
  ASSERT_GE(events.count(), 1);
  EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::DoubleTapDragZoom);
}

// Two taps that are not a double tap: too far apart, or the second too late (the events
// carry their own times, so no real time passes here).
TEST_F(MapCanvasTouch, TwoTapsFarApartOrSlowAreTwoTaps) {
  centreOnCorner(kZ, kX, kY);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  const Millis holdTime(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  tapWithAFinger({100, 100});
  tapWithAFinger({400, 400});
  clock.advance(holdTime);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ);
  EXPECT_EQ(taps.count(), 2);

  const quint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  quint64 now = 1'000'000;
  auto tapAt = [&](QPointF at, quint64 timestampMs) {
    for (auto [type, state] : {std::pair{QEvent::TouchBegin, QEventPoint::Pressed},
                               std::pair{QEvent::TouchEnd, QEventPoint::Released}}) {
      QEventPoint point(0, state, at, window->mapToGlobal(at));
      QTouchEvent event(type, touchScreen(), Qt::NoModifier, {point});
      event.setTimestamp(timestampMs);
      QCoreApplication::sendEvent(window.get(), &event);
    }
  };
  tapAt({200, 200}, now);
  tapAt({200, 200}, now += interval + 1);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ);
  EXPECT_EQ(taps.count(), 3);  // the second is held
  tapAt({200, 200}, now += interval);  // in time: the double tap, of which the held tap was the first
  clock.advance(holdTime);
  EXPECT_DOUBLE_EQ(canvas->zoom(), kZ + 1);
  EXPECT_EQ(taps.count(), 3);
}

struct PinchCase {
  const char* name;
  MapCanvas::Gestures gestures;
  bool moves;
  bool zooms;
};

class MapCanvasPinch : public MapWindowTest, public ::testing::WithParamInterface<PinchCase> {};

// Two fingers from 112 px apart about (256, 256) to 224 px apart about (262, 306): twice
// as far apart is one zoom level in, and the map under the fingers follows their centre.
TEST_P(MapCanvasPinch, MovesAndZoomsAsTheFlagsAllow) {
  const PinchCase& c = GetParam();
  canvas->setGestures(c.gestures);
  centreOnCorner(kZ, kX, kY);
  QSignalSpy events(canvas, &MapCanvas::mapEvent);
  QSignalSpy taps(canvas, &MapCanvas::tapped);
  const LatLng startCentre = canvas->camera().centre();
  const LatLng underFingers = canvas->toLatLng({256, 256});

  QTest::touchEvent(window.get(), touchScreen()).press(0, {200, 256}).press(1, {312, 256});
  for (int i = 1; i <= 4; ++i) {
    const double t = i / 4.0;
    const QPoint a(qRound(200 - 50 * t), qRound(256 + 50 * t));
    const QPoint b(qRound(312 + 62 * t), qRound(256 + 50 * t));
    QTest::touchEvent(window.get(), touchScreen()).move(0, a).move(1, b);
  }
  QTest::touchEvent(window.get(), touchScreen()).release(0, {150, 306}).release(1, {374, 306});
  EXPECT_EQ(taps.count(), 0);

  EXPECT_NEAR(canvas->zoom(), c.zooms ? kZ + 1 : kZ, 1e-9);
  if (c.moves) {
    const ScreenPoint now = canvas->toScreen(underFingers);
    EXPECT_NEAR(now.x, 262, 1e-6);
    EXPECT_NEAR(now.y, 306, 1e-6);
  } else if (c.zooms) {
    // Zoomed about where the fingers came down; their centre moving does not move the map.
    const ScreenPoint now = canvas->toScreen(underFingers);
    EXPECT_NEAR(now.x, 256, 1e-6);
    EXPECT_NEAR(now.y, 256, 1e-6);
  } else {
    EXPECT_EQ(canvas->camera().centre(), startCentre);
  }
  if (c.moves || c.zooms) {
    ASSERT_GE(events.count(), 1);
    EXPECT_EQ(events.last().at(0).value<MapCanvas::MapEventSource>(), MapCanvas::MapEventSource::Pinch);
  } else {
    EXPECT_EQ(events.count(), 0);
  }

  // The picture follows the camera: the tile that it puts under the fingers is there.
  tiles->setSource(sourceFor(MapTileLayerType::satellite));
  ASSERT_TRUE(waitSettled());
  const int z = static_cast<int>(std::lround(canvas->zoom()));
  const ScreenPoint world = project(canvas->toLatLng({262, 306}), z);
  const int x = static_cast<int>(std::floor(world.x / kTileSizePx));
  const int y = static_cast<int>(std::floor(world.y / kTileSizePx));
  const MapCamera::ScreenRect rect = canvas->camera().tileRect(z, x, y);
  const double sx = std::clamp(rect.x + rect.width / 2, 1.0, kSize - 2.0);
  const double sy = std::clamp(rect.y + rect.height / 2, 1.0, kSize - 2.0);
  EXPECT_EQ(pixel(grab(), sx, sy), tileColour(MapTileLayerType::satellite, z, x, y));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MapCanvasPinch,
    ::testing::Values(PinchCase{"all", MapCanvas::AllGestures, true, true},
                      PinchCase{"following_zoom_only", MapCanvas::PinchZoom | MapCanvas::ScrollWheelZoom, false, true},
                      PinchCase{"move_only", MapCanvas::PinchMove, true, false},
                      PinchCase{"drag_only", MapCanvas::Drag, false, false},
                      PinchCase{"none", MapCanvas::NoGesture, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace map_canvas_test
