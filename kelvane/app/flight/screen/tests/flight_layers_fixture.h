// The flight screen over the real station without an aircraft, with the on-screen sticks
// on, in the language of the test's parameter: what the tests of the screen's layers and
// of its panels' rows open, and how they look at it. Any QML or Qt warning fails a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "kelvane/map_view/raster_tile_layer.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "testkit/station/layout_faults.h"

namespace flight_layers {

using namespace smtest;

inline QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
inline bool shown(QQuickItem* item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }
inline bool within(QQuickItem* item, QQuickItem* ancestor) {
  for (; item; item = item->parentItem())
    if (item == ancestor) return true;
  return false;
}
// Every item under root whose object name starts with the prefix, in tree order.
inline void collect(QQuickItem* root, const QString& prefix, std::vector<QQuickItem*>& out) {
  if (!root) return;
  if (root->objectName().startsWith(prefix)) out.push_back(root);
  for (QQuickItem* child : root->childItems()) collect(child, prefix, out);
}
// Two rectangles overlap by more than a hair (touching edges do not count).
inline bool overlap(const QRectF& a, const QRectF& b) { return a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b); }

// Stores the fences, one after the other.
inline Task<> storeFences(GeoFenceListNotifier& list, std::vector<GeoFence> fences) {
  for (GeoFence& fence : fences) co_await list.add(std::move(fence));
}

class FlightLayers : public ::testing::TestWithParam<const char*> {
 protected:
  FlightLayers() : FlightLayers(QSize(1280, 800)) {}
  // Over the test aircraft, where asked for, in a window of that size.
  explicit FlightLayers(QSize window, bool aircraft = false) : fs(options(window, aircraft)) {}
  static FlightStationOptions options(QSize window, bool aircraft) {
    FlightStationOptions o = (aircraft ? FlightStationOptions() : FlightStationOptions::withoutAircraft()).inLanguage(GetParam());
    o.windowSize = window;
    return o;
  }
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    ControlsMappingNotifier& mapping = fs.station->container().controlsMappingNotifierProvider().notifier();
    ControlsMapping sticks = mapping.state();
    sticks.virtualGamepadEnabled = true;
    ASSERT_TRUE(spinTask(mapping.updateMapping(sticks)));
    ASSERT_TRUE(spinUntil([&] { return fs.flight().virtualGamepad(); }));
  }
  QQuickWindow* window() const { return fs.window->window(); }
  // A fresh station's state: developer mode on and the default interface address, which
  // this machine lacks, so that the interface-lost banner shows; else the loopback one.
  void configureInterface(const QString& address) {
    AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
    const auto saved = spinTask(config.updateConfigWith([address](const AppConfig& newest) {
      AppConfig c = newest;
      c.developerModeEnabled = true;
      c.networkInterfaceIp = address;
      return c;
    }));
    ASSERT_TRUE(saved.finished && saved.value->ok());
    fs.h.clock.advance(NetworkInterfacesProvider::pollInterval);
  }
  void settle() { spinUntil([] { return false; }, 60); }
  // The all-telemetry panel with every section expanded, once its sections exist.
  void openEverySection() {
    ASSERT_TRUE(spinUntil([&] { return findByName(fs.screen, "section_SIGNAL") != nullptr; }));
    std::vector<QQuickItem*> tiles;
    collect(fs.item("allTelemetryPanelSlot"), QStringLiteral("section_"), tiles);
    for (QQuickItem* tile : tiles)
      QMetaObject::invokeMethod(tile->property("section").value<QObject*>(), "setExpanded", Q_ARG(bool, true));
    settle();
  }
  void showMainView(bool video) {
    if ((fs.flight().mainView() == FlightScreen::MainView::Video) != video) fs.flight().swapViews();
    settle();
  }
  // A map's tiles load from the local server in real time, then fade in on the station's
  // clock: whether done() holds once they have.
  // Tiles are fetched and decoded in real time, their fade runs on the fake clock. One
  // round is not always enough: a map laid out again after its first tiles settled (the
  // inset's size comes late in a slow build) asks for more tiles, and a tile that failed
  // comes again after its back-off. So rounds of "every visible tile settled, some
  // loaded" in real time, then the fade on the fake clock, until the picture shows the
  // tiles or a bound of real time runs out.
  bool afterTilesFadeIn(const char* map, const std::function<bool()>& done) {
    auto* tiles = qobject_cast<mapview::RasterTileLayer*>(findByName(fs.item(map), "baseTileLayer"));
    if (!tiles) return false;
    const QDeadlineTimer deadline(30000);
    while (!done()) {
      if (deadline.hasExpired()) {
        ADD_FAILURE() << map << ": " << tiles->loadedVisibleTiles() << " visible tiles loaded, all settled "
                      << tiles->visibleSettled();
        return false;
      }
      // Settled with none loaded is a map not yet laid out (nothing visible).
      (void)spinUntil([&] { return tiles->visibleSettled() && tiles->loadedVisibleTiles() > 0; },
                      int(std::max<qint64>(1, deadline.remainingTime())));
      (void)fs.advanceUntil(done, Millis(1000));
    }
    return true;
  }
  void openOnly(std::optional<FlightScreen::Panel> panel) {
    FlightScreen& flight = fs.flight();
    for (auto p : {FlightScreen::Panel::AllTelemetry, FlightScreen::Panel::Terrain, FlightScreen::Panel::GeoFence}) {
      const bool open = p == FlightScreen::Panel::AllTelemetry ? flight.allTelemetryPanelOpen()
                        : p == FlightScreen::Panel::Terrain    ? flight.terrainPanelOpen()
                                                               : flight.geoFencePanelOpen();
      if (open != (panel == p)) flight.togglePanel(p);
    }
    settle();
  }
  // The item that a press at the point grabs, the press then cancelled so that nothing
  // acts on it.
  QQuickItem* pressGrabber(QPointF at) {
    QTest::mousePress(window(), Qt::LeftButton, {}, at.toPoint());
    QQuickItem* grabber = window()->mouseGrabberItem();
    if (grabber) grabber->ungrabMouse();
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at.toPoint());
    settle();
    return grabber;
  }
  QString where() const { return QString::fromLatin1(GetParam()); }
  // The pictures of the screen in Arabic, where asked for: the map as the main view,
  // without a panel and with the all-telemetry panel open, once the tiles have faded in.
  void savePicture(bool videoIsMain, std::optional<FlightScreen::Panel> panel) {
    saveDocsPicture(videoIsMain, panel);
    if (where() != QLatin1String("ar") || videoIsMain) return;
    const char* variable = !panel                                    ? "KELVANE_FLIGHT_AR_SCREENSHOT"
                           : panel == FlightScreen::Panel::AllTelemetry ? "KELVANE_TELEMETRY_PANEL_AR_SCREENSHOT"
                                                                      : nullptr;
    if (!variable || qEnvironmentVariableIsEmpty(variable)) return;
    QImage shot;
    (void)spinUntil([&] { return isTileColour((shot = fs.grab()).pixel(700, 450)) && isTileColour(shot.pixel(500, 650)); });
    EXPECT_TRUE(shot.save(qEnvironmentVariable(variable)));
  }

  // The documentation's pictures, where asked for (KELVANE_DOCS_PICTURES): each view as
  // the main one, without a panel and with the geo-fence panel, once the tiles show.
  void saveDocsPicture(bool videoIsMain, std::optional<FlightScreen::Panel> panel) {
    const QString folder = qEnvironmentVariable("KELVANE_DOCS_PICTURES");
    if (folder.isEmpty() || (panel && panel != FlightScreen::Panel::GeoFence)) return;
    QImage shot;
    (void)spinUntil([&] { return isTileColour((shot = fs.grab()).pixel(videoIsMain ? 136 : 700, videoIsMain ? 700 : 450)); });
    const QString name = QStringLiteral("flight-%1-%2%3.png")
                             .arg(where(), videoIsMain ? QStringLiteral("video") : QStringLiteral("map"),
                                  panel ? QStringLiteral("-geofence") : QString());
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name));
  }

  FlightStation fs;
};

}  // namespace flight_layers
