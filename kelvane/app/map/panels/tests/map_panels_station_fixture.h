// The flight screen's window offscreen over the real station with the map as the main
// view, centred on one place at zoom 16: what the tests of the geo-fence and terrain
// panels open, how they press it and read what it stores. Any QML warning fails a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include <QImage>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "testkit/http/event_loop_wait.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/layout_faults.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/app/map/panels/map_panels.h"

namespace map_panels_station {

inline constexpr LatLng kCentre{47.0, 8.0};

inline bool near(QRgb c, int r, int g, int b, int tolerance = 40) {
  return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
         std::abs(qBlue(c) - b) <= tolerance;
}
// Some pixel of the square of half-width r about p is within tolerance of the colour.
inline bool colourNear(const QImage& shot, QPoint p, int r, int red, int green, int blue, int tolerance = 50) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (near(shot.pixel(p + QPoint(dx, dy)), red, green, blue, tolerance)) return true;
  return false;
}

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

}  // namespace map_panels_station
