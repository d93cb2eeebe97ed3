// MapView in a window on the offscreen platform over stand-in holders, with base-map
// tiles from a local tile server (each tile's colour encodes its set, zoom and place).
// Any QML warning fails the test.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <optional>

#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include <QStyleHints>
#include "testkit/http/local_http_server.h"
#include "testkit/http/tile_png.h"
#include "kelvane/app/map/map_area/map_area_items.h"
#include "kelvane/app/map/map_area/map_view_state.h"
#include "testkit/station/qml_warning_trap.h"

using namespace maparea;

namespace {


// Satellite tiles are dark red shades, street tiles dark green ones.
QRgb tileColour(bool satellite, int z, int x, int y) {
  // The remainder is 0 to 63, so the set's own channel stays between 60 and 123 while the other
  // two are 10; comparing red with green therefore tells the set for every tile. Tile x 1, y 2 at
  // zoom 3 gives 7 + 26 + 3 = 36, a channel of 96.
  const int v = (x * 7 + y * 13 + z) % 64;
  return satellite ? qRgb(60 + v, 10, 10) : qRgb(10, 60 + v, 10);
}

VehiclePosition positionAt(double lat, double lon) {
  VehiclePosition p;
  // Positions are whole numbers of 1e-7 degree: 47.0 becomes 470000000, and even 180 degrees fits
  // in 32 bits. Rounding matters because a product that falls just under a whole number would lose
  // a unit if it were cut off.
  p.lat = int32_t(std::llround(lat * 1e7));
  p.lon = int32_t(std::llround(lon * 1e7));
  // The home is the same whatever position is asked for, so a test can look for its marker at
  // 47.0005, 8.0015.
  p.home_lla.lat = int32_t(std::llround(47.0005 * 1e7));
  p.home_lla.lon = int32_t(std::llround(8.0015 * 1e7));
  p.alt_el = 150000;
  p.alt_gnd = kUnavailable;
  return p;
}

// A bare tile passes neither colour test: its blue is 10 and its red and green are at most 123.
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 140; }
bool isOrange(QRgb c) { return qRed(c) > 220 && qGreen(c) > 140 && qGreen(c) < 200 && qBlue(c) < 60; }

// SetUp prepares the tile server, the tile store and the go-to command, but no map. A test first
// fills the holders with the state the map is to start from, then calls open(), which builds the
// area and the QML item over them; changes after that reach the map as live updates.
class MapViewPicture : public ::testing::Test {
 protected:
  static constexpr int kSize = 512;

  void SetUp() override {
    trap.emplace();
    // Watched before open() creates anything in the engine, so warnings from loading the component
    // count too.
    trap->watch(engine);
    ASSERT_TRUE(server.start());
    server.setFallback([](const HttpTestRequest& request) {
      // The path starts with a slash, so part 0 is empty and ten parts mean nine segments. The
      // set's name is part 4, the zoom part 7, then the row (y) comes before the column (x), which
      // is why 9 is passed ahead of 8.
      const QList<QByteArray> parts = request.path.split('/');
      if (parts.size() != 10) return HttpTestResponse::withStatus(404);
      HttpTestResponse ok = HttpTestResponse::ok(
          tilePng(tileColour(parts[4] == "World_Imagery", parts[7].toInt(), parts[9].toInt(), parts[8].toInt())));
      ok.contentType = "image/png";
      return ok;
    });
    http = std::make_shared<TileHttpClient>(clock, kMaxMapTileBodyBytes);
    const QString root = folder.path();
    tiles = std::make_unique<BaseMapTiles>(
        [root](MapTileLayerType set) {
          // Each set gets its own folder; with a shared one, two sets' tiles of the same zoom and
          // place would have the same file name.
          return root + "/" + mapTileLayerFolder(set) + "/{z}/{x}/{y}.jpg";
        },
        http, server.origin());
    // Arming serves two tests: the home point becomes known with the first position, and a go-to
    // tap is not refused for an unarmed aircraft.
    armedSource.set(true);
    gotoInputs.hasActiveAircraft = [] { return true; };
    gotoInputs.readings.position = [] { return std::optional<GotoAircraftFix>(GotoAircraftFix{47.0, 8.0, 500.0}); };
    // Stands in for the vehicle link: it records the requested position and reports success at
    // once, so a test can read where the aircraft was sent.
    gotoInputs.gotoPoint = [this](bool, double, double, double, double lat, double lon) -> Task<Status> {
      gotoCalls.push_back({lat, lon});
      co_return Status();
    };
    gotoCommand = std::make_unique<GotoCommand>(gotoInputs, gotoMode.notifier(), reporter);
    registerMapAreaQmlTypes();
  }

  void TearDown() override {
    // The item goes before the window and while the area, the engine and the holders it uses are
    // still alive. The trap goes last, so that warnings raised during this teardown are caught as
    // well.
    item.reset();
    window.reset();
    http->close();
    trap.reset();  // fails the test on any warning caught
  }

  // The main (interactive) map, or the inset; new base-map tiles fade in over fadeIn.
  void open(bool interactive = true, Millis fadeIn = Millis(0)) {
    // Lets the engine find the Kelvane.Map module among the program's resources when the import
    // below is resolved.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Kelvane.Map\nMapView {}", QUrl());
    area = std::make_unique<MapArea>(MapAreaHolders{.vehiclePositionData = &positionData,
                                                    .droneOnline = &online,
                                                    .homePoint = &home,
                                                    .vehicleArmedStatus = &armed,
                                                    .vehicleOnGroundStatus = &onGround,
                                                    .gotoTarget = &gotoTarget,
                                                    .gotoModeActive = &gotoMode,
                                                    .gotoCommand = gotoCommand.get(),
                                                    .terrainSectors = &sectors,
                                                    .mapTileLayer = &tileLayer,
                                                    .baseMapTiles = tiles.get(),
                                                    .reporter = &reporter},
                                     clock);
    // Handed over at creation, so the view has its area before its bindings are first evaluated;
    // set afterwards, they would first run against a null area and could warn.
    QVariantMap props{
        {"interactive", interactive},
        {"preview", !interactive},
        {"area", QVariant::fromValue<QObject*>(area.get())},
    };
    window = std::make_unique<QQuickWindow>();
    window->resize(kSize, kSize);
    // A component that fails to load yields null here, and the assertion then prints the QML
    // error. The parent item set below is only the visual parent; the unique_ptr keeps ownership.
    item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(props)));
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    item->setParentItem(window->contentItem());
    item->setSize({kSize, kSize});
    // Found by object name, so renaming one of these in the QML makes the assertion below fail.
    state = item->findChild<MapViewState*>("mapViewState");
    canvas = item->findChild<mapview::MapCanvas*>("mapCanvas");
    baseLayer = item->findChild<mapview::RasterTileLayer*>("baseTileLayer");
    ASSERT_TRUE(state && canvas && baseLayer);
    mapview::TileLayerOptions options;
    options.fadeIn = fadeIn;
    // Set before the window shows. With no fade, a settled tile has its full colour and a pixel
    // can be compared at once.
    baseLayer->setOptions(options);
    window->show();
  }

  QImage settledShot() {
    // Tiles arrive over HTTP through the event loop, so it must run until the visible ones are in.
    // A timeout fails the test but still returns a picture.
    EXPECT_TRUE(spinUntil([this] { return baseLayer->visibleSettled(); }));
    QCoreApplication::processEvents();
    return window->grabWindow();
  }
  QPoint screenOf(LatLng p) const {
    // Rounded to whole pixels because the result indexes the grabbed picture; comparisons with
    // exact positions need a tolerance for it.
    const auto s = canvas->toScreen(p);
    return {int(std::lround(s.x)), int(std::lround(s.y))};
  }

  std::optional<QmlWarningTrap> trap;
  FakeClock clock;
  LocalHttpServer server;
  QTemporaryDir folder;
  std::shared_ptr<TileHttpClient> http;
  std::unique_ptr<BaseMapTiles> tiles;

  // The order of the members from here on matters: providers take references to the holders above
  // them, and the area holds pointers to all of these, so it is declared after them and destroyed
  // before them.
  StreamHolder<VehiclePosition> positions;
  VehiclePositionDataProvider positionData{positions};
  DroneOnlineProvider online{positions, clock};
  ValueHolder<bool> armedSource{false};
  ValueHolder<bool> onGroundSource{false};
  BoolSelection armed{armedSource, [](bool v) { return v; }};
  BoolSelection onGround{onGroundSource, [](bool v) { return v; }};
  HomePointProvider home{armed, positionData};
  ValueNotifier<std::optional<GotoTargetRecord>> gotoTargetNotifier{std::nullopt};
  GotoTargetProvider gotoTarget{gotoTargetNotifier};
  FlagNotifierProvider gotoMode{std::make_unique<GotoModeNotifier>()};
  UserReporter reporter{clock};
  MapTileLayerNotifier tileNotifier;
  MapTileLayerProvider tileLayer{tileNotifier};
  ValueHolder<AsyncValue<TerrainSectorList>> sectors;
  GotoCommandInputs gotoInputs;
  std::unique_ptr<GotoCommand> gotoCommand;
  std::vector<LatLng> gotoCalls;
  std::unique_ptr<MapArea> area;

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QQuickItem> item;
  // These three belong to the item and dangle once TearDown has deleted it.
  MapViewState* state = nullptr;
  mapview::MapCanvas* canvas = nullptr;
  mapview::RasterTileLayer* baseLayer = nullptr;
};

TEST_F(MapViewPicture, WithoutAPositionTheMapOpensOnTheFixedPointWithoutAnArrow) {
  open();
  EXPECT_NEAR(canvas->latitude(), kDefaultMapCentre.latitude, 1e-9);
  EXPECT_NEAR(canvas->longitude(), kDefaultMapCentre.longitude, 1e-9);
  EXPECT_DOUBLE_EQ(canvas->zoom(), 17);
  EXPECT_FALSE(state->aircraftVisible());
  // With no position there is nothing to follow, so the map keeps its full set of gestures,
  // dragging included.
  EXPECT_EQ(canvas->gestures(), mapInteractionFlags(true, false, false));
}

TEST_F(MapViewPicture, TheArrowAndTheHomeMarkerAreDrawnWhereTheirPositionsProject) {
  positions.addData(positionAt(47.0, 8.0));  // armed: the home point is known
  open();
  EXPECT_NEAR(canvas->latitude(), 47.0, 1e-6);  // starts on the aircraft
  const QImage shot = settledShot();
  const QPoint arrow = screenOf({47.0, 8.0});
  const QPoint homeAt = screenOf({47.0005, 8.0015});
  EXPECT_TRUE(isBlue(shot.pixel(arrow))) << std::hex << shot.pixel(arrow);
  // The home marker is sampled 11 px above its position, the arrow exactly on its own.
  EXPECT_TRUE(isOrange(shot.pixel(homeAt + QPoint(0, -11)))) << std::hex << shot.pixel(homeAt + QPoint(0, -11));
  // Shows that the blue belongs to the arrow and not to the whole picture.
  EXPECT_FALSE(isBlue(shot.pixel(arrow + QPoint(60, 60))));
}

// The go-to's distance label sits 28 px above the middle of its line, where the state
// says, and the altitude label 28 px above the target.
TEST_F(MapViewPicture, TheGotoLabelsSitAboveThePositionsTheStateNames) {
  positions.addData(positionAt(47.0, 8.0));
  // The target is some 95 m from the aircraft, well beyond the 5 m up to which the labels stay
  // hidden.
  gotoTargetNotifier.set(GotoTargetRecord{.nodeAddress = {}, .latitude = 47.0006, .longitude = 8.0009, .altitude = 40});
  open();
  settledShot();
  ASSERT_TRUE(state->gotoLabelsVisible());
  struct Label {
    const char* name;
    MapPosition at;
  };
  for (const Label& l : {Label{"gotoDistanceLabel", state->gotoDistancePosition()},
                         Label{"gotoAltitudeLabel", MapPosition(LatLng{47.0006, 8.0009})}}) {
    SCOPED_TRACE(l.name);
    auto* label = item->findChild<QQuickItem*>(l.name);
    ASSERT_NE(label, nullptr);
    // The centre is compared, in scene coordinates, so the result does not depend on the label's
    // size or on how deep it sits in the item tree.
    const QPointF centre = label->mapToScene(QPointF(label->width() / 2, label->height() / 2));
    const QPoint expected = screenOf({l.at.latitude, l.at.longitude}) + QPoint(0, -28);
    EXPECT_NEAR(centre.x(), expected.x(), 1.5);
    EXPECT_NEAR(centre.y(), expected.y(), 1.5);
  }
}

TEST_F(MapViewPicture, FollowingMovesTheCameraWithTheArrowAndTheWheelZoomsAboutIt) {
  positions.addData(positionAt(47.0, 8.0));
  open();
  ASSERT_TRUE(online.online());
  EXPECT_EQ(canvas->gestures(), mapInteractionFlags(true, false, true));  // no drag while following
  // The first position was placed at once; this second one glides, 0.0001 degree in each of four
  // 25 ms steps.
  positions.addData(positionAt(47.0004, 8.0004));
  clock.advance(Millis(25));
  EXPECT_NEAR(canvas->latitude(), 47.0001, 1e-9);  // one step of four
  clock.advance(Millis(75));
  EXPECT_NEAR(canvas->latitude(), 47.0004, 1e-9);
  EXPECT_NEAR(canvas->longitude(), 8.0004, 1e-9);

  // One wheel notch towards the user, at (40, 40), far from the centre. A zoom about the pointer
  // would shift the camera, so the unchanged centre checked below shows that it zooms about the
  // aircraft.
  QWheelEvent wheel(QPointF(40, 40), window->mapToGlobal(QPointF(40, 40)), {}, QPoint(0, -120), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(window.get(), &wheel);
  EXPECT_LT(canvas->zoom(), 17);  // zoomed out
  EXPECT_NEAR(canvas->latitude(), 47.0004, 1e-9);  // still on the aircraft
  EXPECT_NEAR(canvas->longitude(), 8.0004, 1e-9);
}

TEST_F(MapViewPicture, ATapInGotoModeSendsTheAircraftToTheTappedPosition) {
  positions.addData(positionAt(47.0, 8.0));
  TerrainSector sector;
  sector.id = "1";
  // The sector surrounds the tap, since a go-to is refused outside terrain. The aircraft is armed
  // and not on the ground, so the tap sends it straight away with no confirmation in between.
  sector.southLat = 46.9;
  sector.northLat = 47.1;
  sector.westLon = 7.9;
  sector.eastLon = 8.1;
  sectors.set(AsyncValue<TerrainSectorList>::data({sector}));
  // Without this the same tap would pick a sector instead.
  gotoMode.notifier().toggle();
  open();
  settledShot();
  // Well off the centre at (256, 256), so the expected position cannot be confused with the
  // aircraft's own.
  const QPoint at(100, 380);
  // Taken before the click, from the same camera the tap is resolved with.
  const LatLng expected = canvas->toLatLng({double(at.x()), double(at.y())});
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
  // Where the map zooms on a double tap, a tap goes through once the double-click time has
  // passed without a second one.
  clock.advance(Millis(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
  ASSERT_TRUE(spinUntil([this] { return !gotoCalls.empty(); }));
  EXPECT_NEAR(gotoCalls[0].latitude, expected.latitude, 1e-9);
  EXPECT_NEAR(gotoCalls[0].longitude, expected.longitude, 1e-9);
}

TEST_F(MapViewPicture, TheSwitchReplacesTheBaseMapTiles) {
  open();
  QImage shot = settledShot();
  EXPECT_GT(qRed(shot.pixel(10, 10)), qGreen(shot.pixel(10, 10)));  // satellite
  tileLayer.selectOtherLayer();
  EXPECT_EQ(tileNotifier.layer(), MapTileLayerType::openStreetMap);
  // Waits for the street tiles before reading the same pixel again.
  shot = settledShot();
  EXPECT_GT(qGreen(shot.pixel(10, 10)), qRed(shot.pixel(10, 10)));  // street map
}

// Once its area has let the holders go (the flight screen's release), the map reads none
// of them: a later position moves neither the arrow nor the camera.
TEST_F(MapViewPicture, AfterTheAreasReleaseTheMapFollowsNoHolder) {
  positions.addData(positionAt(47.0, 8.0));
  open();
  area->release();
  positions.addData(positionAt(47.0004, 8.0004));
  // Twice the 100 ms a whole glide takes, so a position still being followed would have arrived by
  // now.
  clock.advance(Millis(200));
  EXPECT_NEAR(state->aircraftLatitude(), 47.0, 1e-9);
  EXPECT_NEAR(canvas->latitude(), 47.0, 1e-9);
}

}  // namespace

// The tests need their own main because a QGuiApplication must exist before any window and outlive
// the test run.
int main(int argc, char** argv) {
  // Set before the application is constructed, as that is when Qt chooses its platform plugin;
  // later it would have no effect.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
