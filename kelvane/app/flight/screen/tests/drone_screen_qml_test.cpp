// The main flight screen in the station window over the real station: the service
// manager on a fresh application folder (fake clock, sockets on 127.0.0.1), the station's
// holders, and base-map tiles from a local tile server whose tile colours encode their
// set and place; with the paired aircraft, its side of the link is the test kit's peer,
// whose position messages move the map and which answers the go-to's requests. Any QML or
// Qt warning fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

#include <QDir>
#include <QFileInfo>

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "kelvane/app/flight/screen/tests/stored_terrain_sector.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"
#include "kelvane/manual_controls/keyboard_control_service.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/app/map/map_area/map_view_state.h"
#include "kelvane/providers/network_interfaces_provider.h"
#include "proto/zelkora/proto/manet/proto_gen.h"
#include "kelvane/map_view/raster_tile_layer.h"
#include "vestrel/src/utils/mercator.h"
#include "kelvane/terrain/terrain_cache_service.h"
#include "zelkora/types/manet/vehicle_status_gen.h"
#include "kelvane/app/aircraft_state/vehicle_position_data.h"
#include "zelkora/types/manet/vehicle_position_gen.h"

using namespace smtest;

namespace {

class FlightScreenTest : public ::testing::Test {
 protected:
  explicit FlightScreenTest(FlightStationOptions options) : fs(std::move(options)) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    window = fs.window.get();
    screen = fs.screen;
  }

  QQuickItem* item(const char* name) const { return fs.item(name); }
  mapview::RasterTileLayer* tilesOf(const char* map) const {
    return qobject_cast<mapview::RasterTileLayer*>(findByName(findByName(screen, map), "baseTileLayer"));
  }
  KeyboardControlService& keyboard() { return fs.station->services().keyboardControlService(); }
  static bool isTile(QRgb c) { return isTileColour(c); }

  FlightStation fs;
  LoadedWindow* window = nullptr;
  QQuickItem* screen = nullptr;
};

class DroneScreenOverTheStation : public FlightScreenTest {
 protected:
  DroneScreenOverTheStation() : FlightScreenTest(FlightStationOptions::withoutAircraft()) {}
};

TEST_F(DroneScreenOverTheStation, OpensOnTheVideoWithTheMapInsetShowingTilesAndSwapsOnATap) {
  QQuickItem* inset = item("inset");
  ASSERT_NE(inset, nullptr);
  // 8 px from the left and bottom edges, a fifth of the width and a quarter of the height.
  EXPECT_EQ(inset->mapRectToScene(inset->boundingRect()), QRectF(8, 800 - 8 - 200, 256, 200));
  ASSERT_NE(findByName(screen, "videoView"), nullptr);
  mapview::RasterTileLayer* insetTiles = tilesOf("insetMap");
  ASSERT_NE(insetTiles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return insetTiles->visibleSettled() && insetTiles->loadedVisibleTiles() > 0; }, 10000));
  // The tiles fade in (over a tenth of a second of real time).
  QImage shot;
  EXPECT_TRUE(fs.advanceUntil([&] { return isTile((shot = window->window()->grabWindow()).pixel(136, 700)); }));
  EXPECT_FALSE(isTile(shot.pixel(640, 300)));  // the (dark) video fills the window
  EXPECT_FALSE(itemVisible(screen, "terrainToggle"));
  EXPECT_FALSE(itemVisible(screen, "interfaceSelectionBanner"));

  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
  ASSERT_NE(findByName(screen, "mainMap"), nullptr);
  mapview::RasterTileLayer* mainTiles = tilesOf("mainMap");
  ASSERT_NE(mainTiles, nullptr);
  ASSERT_TRUE(spinUntil([&] { return mainTiles->visibleSettled() && mainTiles->loadedVisibleTiles() > 0; }, 10000));
  EXPECT_TRUE(fs.advanceUntil([&] { return isTile((shot = window->window()->grabWindow()).pixel(640, 400)); }));
  EXPECT_FALSE(isTile(shot.pixel(136, 700)));  // the video is the inset now
  EXPECT_TRUE(itemVisible(screen, "terrainToggle"));
  EXPECT_TRUE(itemVisible(screen, "geoFenceToggle"));
  EXPECT_TRUE(itemVisible(screen, "baseMapSwitch"));
  const QByteArray savePath = qgetenv("KELVANE_FLIGHT_SCREENSHOT");
  if (!savePath.isEmpty()) {
    // The picture once the tiles have faded in, also along the bottom row.
    (void)fs.advanceUntil([&] {
      shot = window->window()->grabWindow();
      return isTile(shot.pixel(640, 780)) && isTile(shot.pixel(1200, 780)) && isTile(shot.pixel(1200, 150));
    });
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(savePath)));
  }

  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
  EXPECT_NE(findByName(screen, "videoView"), nullptr);
  EXPECT_NE(findByName(screen, "insetMap"), nullptr);
}

// The interface list comes anew every 2 s, equal or not: the screen tells its bindings
// only of what changes, so a still screen re-evaluates none of them.
TEST_F(DroneScreenOverTheStation, AnUnchangedInterfaceListTellsTheScreenNothing) {
  NetworkInterfacesProvider& interfaces = fs.station->container().networkInterfacesProvider();
  int polls = 0, told = 0;
  auto counting = QObject::connect(&interfaces, &StateHolder::changed, [&] { ++polls; });
  auto telling = QObject::connect(&fs.flight(), &FlightScreen::changed, [&] { ++told; });
  ASSERT_TRUE(fs.advanceUntil([&] { return polls >= 3; }, Millis(10000)));
  EXPECT_EQ(told, 0) << polls << " polls of the same list";
  // A change is told: the all-telemetry panel opens.
  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  EXPECT_TRUE(fs.advanceUntil([&] { return told > 0; }));
  fs.flight().togglePanel(FlightScreen::Panel::AllTelemetry);
  QObject::disconnect(counting);
  QObject::disconnect(telling);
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
    for (const FlightMenuEntries::Row& row : flight.menuEntries()->rows()) routes << row.route;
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
  fs.h.clock.advance(HeldBackReleases::kRepeatPairWithin);  // no press followed: a release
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

// The screen is discarded while a page covers it; the one built when that page closes
// opens on the video again, whichever view was the main one before.
TEST_F(DroneScreenOverTheStation, AScreenBuiltAgainAfterThePageOverItClosesOpensOnTheVideo) {
  FlightScreen& flight = window->app().flightScreen();
  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
  ASSERT_EQ(flight.mainView(), FlightScreen::MainView::Map);
  ASSERT_NE(findByName(screen, "mainMap"), nullptr);
  ASSERT_NE(window->push("/settings"), nullptr);
  ASSERT_TRUE(window->pop());
  QObject* again = window->topPage();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(flight.mainView(), FlightScreen::MainView::Video);
  EXPECT_NE(findByName(again, "videoView"), nullptr);
  EXPECT_NE(findByName(again, "insetMap"), nullptr);
  EXPECT_EQ(findByName(again, "mainMap"), nullptr);
}

TEST_F(DroneScreenOverTheStation, AFailedInterfacePollLeavesTheLastKnownListDeciding) {
  FlightScreen& flight = window->app().flightScreen();
  AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
  ASSERT_TRUE(spun(config.enableDeveloperMode()).ok());
  NetworkInterfacesProvider& interfaces = fs.station->container().networkInterfacesProvider();
  fs.h.clock.advance(NetworkInterfacesProvider::pollInterval);
  ASSERT_EQ(interfaces.addresses(), QStringList{"127.0.0.1"});  // the configured address
  EXPECT_EQ(flight.banner(), FlightScreen::Banner::None);

  // The next poll fails: its empty list says nothing about the configured interface.
  fs.h.listing = std::nullopt;
  fs.h.clock.advance(NetworkInterfacesProvider::pollInterval);
  ASSERT_TRUE(interfaces.addresses().isEmpty());
  EXPECT_EQ(flight.banner(), FlightScreen::Banner::None);
  EXPECT_TRUE(flight.lostInterfaceAddress().isEmpty());
  QCoreApplication::processEvents();
  EXPECT_FALSE(itemVisible(screen, "interfaceLostBanner"));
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

// --- With the paired aircraft ---------------------------------------------------------

namespace {

// The aircraft's position message: a fix with an ellipsoid altitude, no home point.
QuelmoProtocolMessage positionAt(LatLng at) {
  VehiclePosition p;
  p.lat = static_cast<int32_t>(std::lround(at.latitude * 1e7));
  p.lon = static_cast<int32_t>(std::lround(at.longitude * 1e7));
  p.alt_el = 500'000;  // mm
  p.alt_gnd = kUnavailable;
  p.att_q_ned = {32767, 0, 0, 0};  // heading north
  p.home_lla.lat = kUnavailable;
  p.home_lla.lon = kUnavailable;
  return QuelmoProtocolMessage::of(VehiclePosition::messageId, p);
}

// The aircraft marker's blue, far from the red tiles and the grey background.
bool isMarker(QRgb c) { return qBlue(c) >= 200 && qRed(c) < 80; }
// Some marker pixel within 6 px of the point.
bool markerNear(const QImage& shot, QPointF at) {
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -6; dx <= 6; ++dx) {
      const QPoint p(qRound(at.x()) + dx, qRound(at.y()) + dy);
      if (shot.rect().contains(p) && isMarker(shot.pixel(p))) return true;
    }
  }
  return false;
}

class DroneScreenWithTheAircraft : public FlightScreenTest {
 protected:
  explicit DroneScreenWithTheAircraft(FlightStationOptions options = {}) : FlightScreenTest(std::move(options)) {}

  // Swaps the map into the window; the new map view starts on the aircraft.
  mapview::MapCanvas* mainCanvas() {
    QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(100, 700));
    return qobject_cast<mapview::MapCanvas*>(findByName(findByName(screen, "mainMap"), "mapCanvas"));
  }
  static QPointF inWindow(mapview::MapCanvas* canvas, LatLng at) {
    return canvas->mapToScene(canvas->screenPointOf(at.latitude, at.longitude));
  }
  static bool centredOn(mapview::MapCanvas* canvas, LatLng at) {
    return std::abs(canvas->latitude() - at.latitude) < 1e-6 && std::abs(canvas->longitude() - at.longitude) < 1e-6;
  }
};

TEST_F(DroneScreenWithTheAircraft, ReportedPositionsMoveTheMarkerAndWhileFollowingTheCamera) {
  const LatLng first{47.3970, 8.5450};
  fs.sendFromAircraft(positionAt(first));
  ASSERT_TRUE(spinUntil([&] { return fs.flight().map()->holders().droneOnline->online(); }));
  mapview::MapCanvas* canvas = mainCanvas();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(centredOn(canvas, first));
  const QPointF centre = canvas->mapToScene(QPointF(canvas->width() / 2, canvas->height() / 2));
  EXPECT_TRUE(spinUntil([&] { return markerNear(fs.grab(), centre); }));

  // About 100 m north-east: the marker glides there and the camera with it.
  const LatLng second{47.3979, 8.5463};
  fs.sendFromAircraft(positionAt(second));
  ASSERT_TRUE(fs.advanceUntil([&] { return centredOn(canvas, second); }));
  QImage shot;
  EXPECT_TRUE(spinUntil([&] { return markerNear(shot = fs.grab(), centre); }));
  EXPECT_FALSE(markerNear(shot, inWindow(canvas, first)));  // nothing left behind

  // Not following while the terrain panel is open: the marker moves, the camera stays.
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  const LatLng third{47.3974, 8.5440};
  fs.sendFromAircraft(positionAt(third));
  const QPointF thirdAt = inWindow(canvas, third);
  EXPECT_TRUE(fs.advanceUntil([&] { return markerNear(shot = fs.grab(), thirdAt); }));
  EXPECT_FALSE(markerNear(shot, centre));
  EXPECT_TRUE(centredOn(canvas, second));
}

// Flat terrain of one height under the box, in the terrain cache's memory: through its
// tile files (2 x 2 float samples) and a warm-up, as at start-up.
bool flatTerrainUnder(TerrainCacheService& terrain, LatLng a, LatLng b, float heightM) {
  const double south = std::min(a.latitude, b.latitude), north = std::max(a.latitude, b.latitude);
  const double west = std::min(a.longitude, b.longitude), east = std::max(a.longitude, b.longitude);
  const auto sw = tileXYZ(14, south, west), ne = tileXYZ(14, north, east);
  if (!sw || !ne) return false;
  QByteArray tile;
  const auto bits = std::bit_cast<uint32_t>(heightM);
  for (int i = 0; i < 16; ++i) tile.append(static_cast<char>(bits >> (8 * (i % 4))));
  for (int x = sw->x; x <= ne->x; ++x) {
    for (int y = ne->y; y <= sw->y; ++y) {
      const QString path = terrain.tileFilePath(14, x, y);
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly) || f.write(tile) != tile.size()) return false;
    }
  }
  return spinTask(terrain.warmupBounds(14, south, west, north, east), 5000);
}

// The aircraft armed and in the air, over a terrain sector stored before the start.
class DroneScreenOverAStoredSector : public DroneScreenWithTheAircraft {
 protected:
  explicit DroneScreenOverAStoredSector(FlightStationOptions options = {})
      : DroneScreenWithTheAircraft(std::move(options)) {}
  static constexpr LatLng kAircraftAt{47.3970, 8.5450};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(storeTerrainSectorBeforeStart(fs, kAircraftAt.latitude - 0.01, kAircraftAt.latitude + 0.01,
                                                          kAircraftAt.longitude - 0.01, kAircraftAt.longitude + 0.01));
    DroneScreenWithTheAircraft::SetUp();
    VehicleStatus status;
    status.flags = VehicleStatusFlags(0b01);  // armed, not on the ground
    status.current_mode = 11;
    fs.sendFromAircraft(QuelmoProtocolMessage::of(VehicleStatus::messageId, status));
  }
};

TEST_F(DroneScreenOverAStoredSector, ATapInGotoModeStoresTheTargetAndSendsTheGotoToTheAircraft) {
  // The aircraft acknowledges every command and accepts the upload and the start.
  fs.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    switch (m.id) {
      case SystemCommand::messageId: return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
      case BinaryData::messageId: return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
      case MissionStart::messageId: return QuelmoProtocolMessage::of(MissionStartAck::messageId, MissionStartAck(1));
      default: return std::nullopt;
    }
  });
  const LatLng aircraft = kAircraftAt;
  fs.sendFromAircraft(positionAt(aircraft));
  ASSERT_TRUE(spinUntil([&] { return fs.flight().map()->holders().droneOnline->online(); }));
  mapview::MapCanvas* canvas = mainCanvas();
  ASSERT_NE(canvas, nullptr);
  const QPoint tapAt(820, 300);
  const QPointF local = canvas->mapFromScene(QPointF(tapAt));
  const LatLng target = canvas->toLatLng({local.x(), local.y()});
  ASSERT_TRUE(flatTerrainUnder(fs.station->services().terrainCacheService(), aircraft, target, 400));

  fs.flight().map()->holders().gotoModeActive->notifier().toggle();
  ASSERT_TRUE(fs.flight().map()->holders().gotoModeActive->value());
  QTest::mouseClick(window->window(), Qt::LeftButton, {}, tapAt);
  GotoTargetProvider& stored = *fs.flight().map()->holders().gotoTarget;
  // A go-to that went through ends the mode (after the camera's switch, the last step).
  ASSERT_TRUE(fs.advanceUntil([&] { return stored.hasTarget() && !fs.flight().map()->holders().gotoModeActive->value(); }));
  EXPECT_NEAR(stored.latitude(), target.latitude, 1e-6);
  EXPECT_NEAR(stored.longitude(), target.longitude, 1e-6);
  EXPECT_TRUE(fs.h.reportTexts(UserReportKind::error).empty());

  // What the aircraft received, each request once: the go-to mode, the mission, its start.
  std::vector<uint8_t> ids;
  std::set<uint32_t> seen;
  std::optional<SystemCommand> mode;
  for (const auto& r : fs.peer->received()) {
    if (r.messageClass != MessageClass::request || !seen.insert(r.sequence).second) continue;
    ids.push_back(r.messageInfo.id);
    if (r.messageInfo.id == SystemCommand::messageId && !mode) {
      mode = *SystemCommand::deserialize(r.messageInfo.payload.view()).message;
    }
  }
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + 3),
            (std::vector<uint8_t>{SystemCommand::messageId, BinaryData::messageId, MissionStart::messageId}));
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->cmd, SystemCommandType::set_mode);
  EXPECT_EQ(mode->param0, 10);
}

// A go-to refused by the fences: the pilot reads the map's refusal and, under it, why,
// in the station's language (the fence check's own text is English in every language);
// nothing is sent and the map stays in GoTo mode.
struct GotoRefusal {
  const char* language;
  const char* shown;
};

class GotoRefusedByTheFences : public DroneScreenOverAStoredSector, public ::testing::WithParamInterface<GotoRefusal> {
 protected:
  GotoRefusedByTheFences() : DroneScreenOverAStoredSector(options()) {}
  static FlightStationOptions options() {
    FlightStationOptions o;
    o.languageCode = QString::fromLatin1(GetParam().language);
    return o;
  }
};

TEST_P(GotoRefusedByTheFences, ShowsTheReasonUnderTheRefusal) {
  std::vector<QString> shown;
  Subscription reports = fs.station->container().reporter().listen([&](const UserErrorReport& r) { shown.push_back(r.message); });
  FlightRules rules = fs.station->container().flightRulesProvider().value();
  rules.enableGeofence = true;  // and no fence is stored: no allowed area holds the aircraft
  auto saving = fs.station->container().flightRulesNotifierProvider().notifier().updateRules(rules);
  ASSERT_TRUE(fs.advanceUntil([&] { return fs.station->container().flightRulesProvider().value().enableGeofence; }));
  fs.sendFromAircraft(positionAt(kAircraftAt));
  ASSERT_TRUE(spinUntil([&] { return fs.flight().map()->holders().droneOnline->online(); }));
  ASSERT_NE(mainCanvas(), nullptr);
  ASSERT_TRUE(window->settle());
  fs.flight().map()->holders().gotoModeActive->notifier().toggle();
  QTest::mouseClick(window->window(), Qt::LeftButton, {}, QPoint(820, 300));
  ASSERT_TRUE(fs.advanceUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.front(), QString::fromUtf8(GetParam().shown));
  EXPECT_TRUE(fs.flight().map()->holders().gotoModeActive->value());
  for (const auto& r : fs.peer->received()) EXPECT_NE(r.messageInfo.id, BinaryData::messageId);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, GotoRefusedByTheFences,
    ::testing::Values(
        GotoRefusal{"en", "GoTo target violates geofence rules. Reason: GoTo is outside the loaded allowed geofence"},
        GotoRefusal{"es", "El destino GoTo infringe las reglas de geocerca. Motivo: GoTo is outside the loaded allowed "
                          "geofence"},
        GotoRefusal{"ar", "هدف GoTo ينتهك قواعد السياج الجغرافي. السبب: GoTo is outside the loaded allowed geofence"}),
    [](const auto& info) { return std::string(info.param.language); });

// The exit sequence lets the screen's maps go and then releases the holders they read:
// the aircraft marker's steps, running on the event loop, stop before the holders go.
TEST_F(DroneScreenWithTheAircraft, ClosingWhileTheMarkerMovesStopsItsStepsBeforeTheHoldersGo) {
  fs.sendFromAircraft(positionAt({47.3970, 8.5450}));
  ASSERT_TRUE(spinUntil([&] { return fs.flight().map()->holders().droneOnline->online(); }));
  std::vector<QPointer<maparea::MapViewState>> maps;
  for (auto* state : screen->findChildren<maparea::MapViewState*>()) maps.emplace_back(state);
  ASSERT_FALSE(maps.empty());
  auto moving = [&] {
    return std::any_of(maps.begin(), maps.end(), [](const auto& m) { return m && m->motion().moving(); });
  };
  // Each new position starts a glide of about 100 ms.
  for (int i = 1; i <= 20 && !moving(); ++i) fs.sendFromAircraft(positionAt({47.3970 + 0.0002 * i, 8.5450}));
  ASSERT_TRUE(moving());

  EXPECT_FALSE(fs.window->app().exitController().requestExit());
  EXPECT_FALSE(moving());
  ASSERT_TRUE(spinTask(fs.station->stop(), 20000));
  pumpEventsUntil([] { return false; }, 300);  // a step left running would read released holders now
  EXPECT_FALSE(moving());
}

// With a side panel open the map does not follow the aircraft and a double click zooms:
// in GoTo mode, armed and in the air, that double click sends the aircraft nowhere; a
// single click, once the double-click time has passed, does.
TEST_F(DroneScreenOverAStoredSector, ADoubleClickInGotoModeZoomsAndSendsNothing) {
  fs.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    switch (m.id) {
      case SystemCommand::messageId: return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
      case BinaryData::messageId: return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
      case MissionStart::messageId: return QuelmoProtocolMessage::of(MissionStartAck::messageId, MissionStartAck(1));
      default: return std::nullopt;
    }
  });
  fs.sendFromAircraft(positionAt(kAircraftAt));
  ASSERT_TRUE(spinUntil([&] { return fs.flight().map()->holders().droneOnline->online(); }));
  mapview::MapCanvas* canvas = mainCanvas();
  ASSERT_NE(canvas, nullptr);
  fs.flight().togglePanel(FlightScreen::Panel::Terrain);
  ASSERT_TRUE(spinUntil([&] { return canvas->gestures().testFlag(mapview::MapCanvas::DoubleTapZoom); }));
  const QPoint clickAt(420, 330);
  const QPointF local = canvas->mapFromScene(QPointF(clickAt));
  const LatLng under = canvas->toLatLng({local.x(), local.y()});
  const LatLng wide{under.latitude + 0.003, under.longitude - 0.003};  // the zoomed-out view too
  ASSERT_TRUE(flatTerrainUnder(fs.station->services().terrainCacheService(), kAircraftAt, wide, 400));
  fs.flight().map()->holders().gotoModeActive->notifier().toggle();
  ASSERT_TRUE(fs.flight().map()->holders().gotoModeActive->value());
  auto requestsSent = [&] {
    size_t n = 0;
    for (const auto& r : fs.peer->received()) {
      const uint8_t id = r.messageInfo.id;
      if (r.messageClass == MessageClass::request &&
          (id == SystemCommand::messageId || id == BinaryData::messageId || id == MissionStart::messageId)) {
        ++n;
      }
    }
    return n;
  };
  const size_t before = requestsSent();
  const double zoom = canvas->zoom();

  QTest::mouseDClick(window->window(), Qt::LeftButton, {}, clickAt);
  EXPECT_DOUBLE_EQ(canvas->zoom(), std::min(zoom + 1, 17.0));
  spinUntil([&] { return !canvas->tapPending(); }, 3000);
  fs.advanceUntil([] { return false; }, Millis(2000));
  GotoTargetProvider& stored = *fs.flight().map()->holders().gotoTarget;
  EXPECT_FALSE(stored.hasTarget());
  EXPECT_TRUE(fs.flight().map()->holders().gotoModeActive->value());
  EXPECT_EQ(requestsSent(), before);

  QTest::mouseClick(window->window(), Qt::LeftButton, {}, clickAt);
  ASSERT_TRUE(fs.advanceUntil([&] { return !canvas->tapPending(); }));
  EXPECT_TRUE(fs.advanceUntil([&] { return stored.hasTarget() && !fs.flight().map()->holders().gotoModeActive->value(); }));
  EXPECT_GT(requestsSent(), before);
}

}  // namespace
