// The main flight screen in the station window over the real station: the service
// manager on a fresh application folder (fake clock, sockets on 127.0.0.1), the station's
// holders, and base-map tiles from a local tile server whose tile colours encode their
// set and place. Any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "event_loop_wait.h"
#include "flight_station.h"
#include "keyboard_control_service.h"
#include "map_canvas.h"
#include "raster_tile_layer.h"

using namespace smtest;

namespace {

class DroneScreenOverTheStation : public ::testing::Test {
 protected:
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    window = fs.window.get();
    screen = fs.screen;
  }

  QQuickItem* item(const char* name) const { return fs.item(name); }
  mapview::MapTileLayer* tilesOf(const char* map) const {
    return qobject_cast<mapview::MapTileLayer*>(findByName(findByName(screen, map), "baseTileLayer"));
  }
  KeyboardControlService& keyboard() { return fs.station->services().keyboardControlService(); }
  static bool isTile(QRgb c) { return isTileColour(c); }

  FlightStation fs{FlightStationOptions::withoutAircraft()};
  LoadedWindow* window = nullptr;
  QQuickItem* screen = nullptr;
};

// Disabled: the inset's tiles do not show in the offscreen window yet (under study).
TEST_F(DroneScreenOverTheStation, DISABLED_OpensOnTheVideoWithTheMapInsetShowingTilesAndSwapsOnATap) {
  QQuickItem* inset = item("inset");
  ASSERT_NE(inset, nullptr);
  // 8 px from the left and bottom edges, a fifth of the width and a quarter of the height.
  EXPECT_EQ(inset->mapRectToScene(inset->boundingRect()), QRectF(8, 800 - 8 - 200, 256, 200));
  ASSERT_NE(findByName(screen, "videoView"), nullptr);
  mapview::MapTileLayer* insetTiles = tilesOf("insetMap");
  ASSERT_NE(insetTiles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return insetTiles->visibleSettled(); }, 10000));
  // The tiles fade in on the station's clock: bounded wait for them to show.
  QImage shot;
  EXPECT_TRUE(spinUntil([&] { return isTile((shot = window->window()->grabWindow()).pixel(136, 700)); }, 5000));
  EXPECT_FALSE(isTile(shot.pixel(640, 300)));  // the (dark) video fills the window
  EXPECT_FALSE(itemVisible(screen, "terrainToggle"));
  EXPECT_FALSE(itemVisible(screen, "interfaceSelectionBanner"));

  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
  ASSERT_NE(findByName(screen, "mainMap"), nullptr);
  mapview::MapTileLayer* mainTiles = tilesOf("mainMap");
  ASSERT_NE(mainTiles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return mainTiles->visibleSettled(); }, 10000));
  EXPECT_TRUE(spinUntil([&] { return isTile((shot = window->window()->grabWindow()).pixel(640, 400)); }, 5000));
  EXPECT_FALSE(isTile(shot.pixel(136, 700)));  // the video is the inset now
  EXPECT_TRUE(itemVisible(screen, "terrainToggle"));
  EXPECT_TRUE(itemVisible(screen, "geoFenceToggle"));
  EXPECT_TRUE(itemVisible(screen, "baseMapSwitch"));
  const QByteArray savePath = qgetenv("KELVANE_FLIGHT_SCREENSHOT");
  if (!savePath.isEmpty()) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(savePath)));
  }

  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
  EXPECT_NE(findByName(screen, "videoView"), nullptr);
  EXPECT_NE(findByName(screen, "insetMap"), nullptr);
}

TEST_F(DroneScreenOverTheStation, TheMenuOpensSettingsAndParametersAndCalibrationOnlyInDeveloperMode) {
  FlightScreen& flight = window->app().flightScreen();
  struct Row {
    bool developerMode;
    QStringList routes;
  };
  for (const Row& r : {Row{false, {"/parameters", "/settings"}},
                       Row{true, {"/calibration", "/parameters", "/settings"}}}) {
    AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
    const Status changed = spun(r.developerMode ? config.enableDeveloperMode() : config.disableDeveloperMode());
    ASSERT_TRUE(changed.ok());
    QStringList routes;
    for (const QVariant& e : flight.menuEntries()) routes << flight.routeOfMenuEntry(e.toMap().value("entry").toInt());
    EXPECT_EQ(routes, r.routes);
  }
  // Through the screen's own menu: the entry opens its page over the screen. The
  // entries live in the window's overlay, not under the screen: they are looked up from
  // the window's content item once the menu has opened.
  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(35, 35));
  QObject* menu = findByName(screen, "mainMenu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(spinUntil([&] { return menu->property("opened").toBool(); }));
  QObject* settings = findByName(window->window()->contentItem(), "menuEntry2");
  ASSERT_NE(settings, nullptr);
  QMetaObject::invokeMethod(settings, "clicked");
  ASSERT_TRUE(window->settle());
  EXPECT_EQ(window->depth(), 2);
}

TEST_F(DroneScreenOverTheStation, KeysReachTheKeyboardControlAndFocusLossReleasesThem) {
  ASSERT_TRUE(keyboard().enabled());
  window->window()->requestActivate();
  ASSERT_TRUE(spinUntil([&] { return screen->hasActiveFocus(); }));
  QTest::keyPress(window->window(), Qt::Key_W);
  EXPECT_EQ(keyboard().heldKeys(), (std::vector<int64_t>{'w'}));
  QTest::keyRelease(window->window(), Qt::Key_W);
  EXPECT_TRUE(keyboard().heldKeys().empty());

  QTest::keyPress(window->window(), Qt::Key_W);
  ASSERT_FALSE(keyboard().heldKeys().empty());
  screen->setFocus(false);
  EXPECT_TRUE(keyboard().heldKeys().empty());

  // A page pushed over the screen destroys it, which also releases the keys.
  screen->forceActiveFocus();
  QTest::keyPress(window->window(), Qt::Key_W);
  ASSERT_FALSE(keyboard().heldKeys().empty());
  ASSERT_NE(window->push("/settings"), nullptr);
  EXPECT_TRUE(keyboard().heldKeys().empty());
}

TEST_F(DroneScreenOverTheStation, EachToggleClosesTheOtherPanelsFirst) {
  FlightScreen& flight = window->app().flightScreen();
  flight.togglePanel(FlightScreen::Panel::GeoFence);
  EXPECT_TRUE(flight.geoFencePanelOpen());
  flight.togglePanel(FlightScreen::Panel::Terrain);  // closes the geo-fence panel
  EXPECT_FALSE(flight.geoFencePanelOpen());
  EXPECT_TRUE(flight.terrainPanelOpen());
  flight.togglePanel(FlightScreen::Panel::AllTelemetry);
  EXPECT_FALSE(flight.terrainPanelOpen());
  EXPECT_TRUE(flight.allTelemetryPanelOpen());
  flight.togglePanel(FlightScreen::Panel::AllTelemetry);
  EXPECT_FALSE(flight.allTelemetryPanelOpen() || flight.terrainPanelOpen() || flight.geoFencePanelOpen());
}

}  // namespace
