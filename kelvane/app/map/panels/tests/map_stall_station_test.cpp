// The station keeps its event loop turning while the map draws fences: a 5 ms timer's
// lateness, measured over the real window (the software renderer, the map as the main
// view), stays under 100 ms while a 300 km fence comes into view and is dragged about,
// and while 10,000 stored fences in one area are listed and drawn, the views swapped and
// the map moved. The link's heartbeat runs on that loop: a stall is a silent station.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include <QElapsedTimer>
#include <QTimer>

#include "kelvane/app/map/panels/tests/map_panels_station_fixture.h"
#include "testkit/station/stored_fences.h"

namespace map_stall_station_test {
using namespace map_panels_station;

namespace {

// The worst lateness of a 5 ms timer since the last reset.
class Lateness {
 public:
  static constexpr qint64 kIntervalMs = 5;
  Lateness() {
    _timer.setInterval(int(kIntervalMs));
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const qint64 now = _clock.elapsed();
      _worst = std::max(_worst, now - _last - kIntervalMs);
      _last = now;
    });
    _clock.start();
    _timer.start();
  }
  void reset() {
    _last = _clock.elapsed();
    _worst = 0;
  }
  qint64 worstMs() const { return _worst; }

 private:
  QTimer _timer;
  QElapsedTimer _clock;
  qint64 _last = 0;
  qint64 _worst = 0;
};

constexpr qint64 kStallMs = 100;

// Runs the event loop for a while, as a pilot looking at the screen gives it.
void idle(int ms) { spinUntil([] { return false; }, ms); }

LatLng offset(LatLng from, double northMeters, double eastMeters) {
  constexpr double kMetresPerDegree = 111195.0;
  return {from.latitude + northMeters / kMetresPerDegree,
          from.longitude + eastMeters / (kMetresPerDegree * std::cos(from.latitude * std::numbers::pi / 180))};
}

GeoFence square(LatLng centre, double sideMeters, ZoneType type) {
  const double h = sideMeters / 2;
  return GeoFence(0, 0, "", type,
                  GeoFencePolygon({offset(centre, h, -h), offset(centre, h, h), offset(centre, -h, h), offset(centre, -h, -h)}),
                  0.4);
}

bool drawsOverTheTiles(const QImage& shot, QPoint at) { return !isTileColour(shot.pixel(at)); }

// --- A 300 km fence --------------------------------------------------------------------

using LargeFence = MapPanelsStation;

// A 300 km allowed square some 400 km east of the view: "Show on map" fits the view to
// it, then the map is dragged over it. Its band and hatching (tens of thousands of
// segments) are made once, when it first comes into view, and each frame draws the part
// in view.
TEST_F(LargeFence, ShowOnMapAndADragKeepTheLoopTurning) {
  const LatLng far = offset(kCentre, 0, 400000);
  storedFence(square(far, 300000, ZoneType::allowed));
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  settle();
  Lateness lateness;
  click("geoFenceShow0");
  idle(500);
  const QPoint middle = canvas->mapToScene(QPointF(canvas->width() / 2, canvas->height() / 2)).toPoint();
  ASSERT_NEAR(canvas->longitude(), far.longitude, 0.5);
  EXPECT_TRUE(drawsOverTheTiles(window()->grabWindow(), screenOf(far)));
  const qint64 shown = lateness.worstMs();

  // A drag back and forth over the fence's edge.
  lateness.reset();
  QTest::mousePress(window(), Qt::LeftButton, {}, middle);
  for (int i = 1; i <= 20; ++i) {
    QTest::mouseMove(window(), middle + QPoint(20 * i, 8 * i));
    idle(16);
  }
  QTest::mouseRelease(window(), Qt::LeftButton, {}, middle + QPoint(400, 160));
  idle(200);
  EXPECT_LT(shown, kStallMs) << "showing the fence";
  EXPECT_LT(lateness.worstMs(), kStallMs) << "dragging over it";
}

// --- 10,000 fences in one area ---------------------------------------------------------

constexpr int kManyFences = 10000;
constexpr double kAreaMeters = 10000;  // a square of 10 km about the view's centre

// Small circles and polygons (4 to 36 points) of both types, seeded.
std::vector<GeoFence> fencesInOneArea() {
  std::mt19937 rng(63);
  std::uniform_real_distribution<double> place(-kAreaMeters / 2, kAreaMeters / 2);
  std::uniform_real_distribution<double> size(15, 80);
  std::uniform_int_distribution<int> corners(4, 36);
  std::vector<GeoFence> out;
  for (int i = 0; i < kManyFences; ++i) {
    const LatLng c = offset(kCentre, place(rng), place(rng));
    const ZoneType type = i % 3 == 0 ? ZoneType::restricted : ZoneType::allowed;
    const double r = size(rng);
    if (i % 4 == 0) {
      out.emplace_back(0, 0, "", type, GeoFenceCircle(c, r), 0.4);
      continue;
    }
    std::vector<LatLng> ring;
    const int n = corners(rng);
    for (int k = 0; k < n; ++k) {
      const double a = -2 * std::numbers::pi * k / n;
      const double rk = r * (k % 2 == 0 ? 1.0 : 0.7);
      ring.push_back(offset(c, rk * std::sin(a), rk * std::cos(a)));
    }
    out.emplace_back(0, 0, "", type, GeoFencePolygon(std::move(ring)), 0.4);
  }
  return out;
}

class ManyFences : public MapPanelsStation {
 protected:
  ManyFences() : MapPanelsStation(options()) {}
  FlightStationOptions options() {
    FlightStationOptions o;
    o.loaded = [this](LoadedWindow&) {
      const Status stored = storeFences(fs, fencesInOneArea());
      ASSERT_TRUE(stored.ok()) << stored.error()->format();
      lateness.reset();  // from here on, the station's own work
    };
    return o;
  }
  mapview::MapCanvas* shownMainCanvas() const {
    auto* view = qvariant_cast<QObject*>(fs.item("mainView")->property("item"));
    return view ? qobject_cast<mapview::MapCanvas*>(findByName(view, "mapCanvas")) : nullptr;
  }
  // The share of the map's middle (clear of the screen's overlays) that something other
  // than the tiles covers.
  double drawnShare() {
    const QImage shot = window()->grabWindow();
    int all = 0, drawn = 0;
    for (int y = 150; y < 600; y += 8) {
      for (int x = 200; x < 1080; x += 8, ++all) drawn += drawsOverTheTiles(shot, {x, y}) ? 1 : 0;
    }
    return double(drawn) / all;
  }
  Lateness lateness;
};

// From the start: the list comes, the map draws the fences around its centre at zoom 16
// (some 300 of them in view), the list is opened, the views are swapped there and back,
// and the map is moved across the area, new fences coming into view.
TEST_F(ManyFences, ListedAndDrawnWithoutAStall) {
  ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().state().size() == size_t(kManyFences); }, Millis(60000)));
  idle(1000);
  const qint64 listed = lateness.worstMs();
  EXPECT_GT(drawnShare(), 0.5);

  lateness.reset();
  fs.flight().togglePanel(FlightScreen::Panel::GeoFence);
  idle(500);
  EXPECT_EQ(text("geoFencePanelTitle"), QStringLiteral("Geofences (%1)").arg(kManyFences));
  const qint64 opened = lateness.worstMs();

  lateness.reset();
  fs.flight().swapViews();
  idle(1000);
  fs.flight().swapViews();
  // The main view's new map, at the same place (the one it replaced may linger until
  // deleted).
  ASSERT_TRUE(spinUntil([this] { return shownMainCanvas() && shownMainCanvas() != canvas; }, 5000));
  canvas = shownMainCanvas();
  canvas->moveTo(kCentre.latitude, kCentre.longitude, 16);
  idle(1000);
  EXPECT_GT(drawnShare(), 0.5);
  const qint64 swapped = lateness.worstMs();

  lateness.reset();
  for (int i = 0; i < 20; ++i) {
    canvas->moveTo(kCentre.latitude + 0.0005 * i, kCentre.longitude - 0.0004 * i, 16);
    idle(30);
  }
  idle(500);
  EXPECT_LT(listed, kStallMs) << "the list coming and drawn";
  EXPECT_LT(opened, kStallMs) << "the list opened";
  EXPECT_LT(swapped, kStallMs) << "the views swapped and back";
  EXPECT_LT(lateness.worstMs(), kStallMs) << "the map moved";
}

// --- 20,000 large stored fences ------------------------------------------------------

constexpr int kLargeStored = 20000;

// 200-point stars of 500 m, both types, spread over some 220 by 150 km about the centre.
std::vector<GeoFence> largeStoredFences() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> place(-1, 1);
  std::vector<GeoFence> out;
  for (int k = 0; k < kLargeStored; ++k) {
    const LatLng c{kCentre.latitude + place(rng), kCentre.longitude + place(rng)};
    std::vector<LatLng> ring;
    for (int i = 0; i < 200; ++i) {
      const double a = -2 * std::numbers::pi * i / 200;
      const double r = 500 * (i % 2 ? 0.8 : 1.0);
      ring.push_back(offset(c, r * std::sin(a), r * std::cos(a)));
    }
    out.emplace_back(0, 0, "Zone", k % 2 ? ZoneType::allowed : ZoneType::restricted, GeoFencePolygon(std::move(ring)),
                     0.4);
  }
  // The aircraft's place inside an allowed one, with restricted ones about it.
  out.push_back(square(kCentre, 2000, ZoneType::allowed));
  return out;
}

class LargeStoredFences : public MapPanelsStation {
 protected:
  LargeStoredFences() : MapPanelsStation(options()) {}
  FlightStationOptions options() {
    FlightStationOptions o;
    o.loaded = [this](LoadedWindow&) {
      const Status stored = storeFences(fs, largeStoredFences());
      ASSERT_TRUE(stored.ok()) << stored.error()->format();
      lateness.reset();
    };
    return o;
  }
  Lateness lateness;
};

// The station starts with them, lists and draws them, and uploads the rule set that
// arming awaits: the fences near the aircraft, found among all 20,000.
TEST_F(LargeStoredFences, StartAndUploadKeepTheLoopTurning) {
  ASSERT_TRUE(fs.advanceUntil([this] { return fences->list().state().size() == size_t(kLargeStored + 1); },
                              Millis(60000)));
  idle(1000);
  const qint64 listed = lateness.worstMs();

  fs.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    if (m.id != BinaryData::messageId) return std::nullopt;
    return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(0));
  });
  lateness.reset();
  std::optional<Result<std::set<int64_t>>> uploaded;
  auto upload = [&]() -> Task<> {
    uploaded = co_await fs.station->services().geoFenceSyncService().loadSavedFencesToDroneWithLoadedIds(kCentre, 30);
  };
  Task<> running = upload();
  // The stored rows are searched on the database's worker, in real time.
  ASSERT_TRUE(spinUntil([&] { return uploaded.has_value(); }, 180000));
  ASSERT_TRUE(uploaded->ok()) << uploaded->error()->format();
  EXPECT_FALSE(uploaded->value().empty());
  EXPECT_LT(listed, kStallMs) << "the list coming and drawn";
  EXPECT_LT(lateness.worstMs(), kStallMs) << "the upload";
}

}  // namespace
}  // namespace map_stall_station_test
