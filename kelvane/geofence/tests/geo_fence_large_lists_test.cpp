// Lists of many large fences: a copy shares each polygon's points, and the stored rows are
// read into fences on the database's worker, so that the event loop (the link's heartbeat)
// keeps turning while thousands of rings are read.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "kelvane/geofence/geo_fence_db_service.h"
#include "geo/src/geo_geometry.h"
#include "kelvane/geofence/geo_fence_ruleset_builder.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"

namespace {

std::vector<LatLng> star(LatLng c, double radiusDeg, int points) {
  std::vector<LatLng> ring;
  for (int i = 0; i < points; ++i) {
    const double a = -2 * std::numbers::pi * i / points;
    const double r = radiusDeg * (i % 2 ? 0.8 : 1.0);
    ring.push_back({c.latitude + r * std::sin(a), c.longitude + r * std::cos(a)});
  }
  return ring;
}

// A copy of a fence list copies no ring: the points are shared (fences never change),
// and a fence moved from still has its points.
TEST(LargeFenceLists, CopiesShareThePointsAndAMovedFromFenceKeepsThem) {
  GeoFence f(1, 1, "p", ZoneType::restricted, GeoFencePolygon(star({47, 8}, 0.01, 10000)), 0.4);
  const std::vector<GeoFence> list(3, f);
  for (const GeoFence& copy : list) EXPECT_EQ(&copy.polygon()->points(), &f.polygon()->points());
  GeoFence taken = std::move(f);
  ASSERT_NE(f.polygon(), nullptr);  // NOLINT(bugprone-use-after-move): the contract under test
  EXPECT_EQ(f.polygon()->points().size(), 10000u);
  EXPECT_EQ(taken.polygon()->points(), f.polygon()->points());
}

// The worst lateness of a 5 ms timer while a task runs.
template <typename T>
qint64 worstLatenessWhile(Task<T> task, T& result) {
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, worst = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    worst = std::max(worst, clock.elapsed() - last - 5);
    last = clock.elapsed();
  });
  timer.start(5);
  result = runTask(std::move(task));
  return worst;
}

// 1,000 stored rings of 1,000 points, read by each of the three loads.
TEST(LargeFenceLists, TheLoadsReadTheStoredRowsOffTheEventLoop) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto opened = runTask(SqliteDatabase::open(dir.filePath("app.db")));
  ASSERT_TRUE(opened.ok());
  std::shared_ptr<SqliteDatabase> db = *opened;
  for (const char* sql : {"CREATE TABLE polygons (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, source TEXT, type INTEGER)",
                          "CREATE TABLE geo_fences (id INTEGER PRIMARY KEY AUTOINCREMENT, polygon_id INTEGER, "
                          "fence_type INTEGER, name TEXT, enabled INTEGER)"}) {
    ASSERT_TRUE(runTask(db->execute(sql)).ok());
  }
  FakeClock clock;
  GeoFenceDbService service(db, clock);
  constexpr int kFences = 1000;
  // Stored as the service writes them, in one transaction.
  auto store = [](SqlConnection& c) -> Result<int> {
    for (int i = 0; i < kFences; ++i) {
      const LatLng centre{47 + 0.001 * (i % 40), 8 + 0.001 * (i / 40)};
      const GeoFence f(0, 0, "f", ZoneType::restricted, GeoFencePolygon(star(centre, 0.0005, 1000)), 0.4);
      Result<std::string> source = f.toPolygonSourceJson(0);
      if (!source.ok()) return source.error();
      Result<qint64> polygon = c.insert(QStringLiteral("INSERT INTO polygons (name, source, type) VALUES ('f', ?, 1)"),
                                        {QString::fromStdString(*source)});
      if (!polygon.ok()) return polygon.error();
      Result<qint64> fence = c.insert(
          QStringLiteral("INSERT INTO geo_fences (polygon_id, fence_type, name, enabled) VALUES (?, 1, 'f', 1)"),
          {*polygon});
      if (!fence.ok()) return fence.error();
    }
    return 0;
  };
  ASSERT_TRUE(runTask(db->transaction<int>(store, SqlTransactionMode::immediate)).ok());

  Result<std::vector<GeoFence>> all = makeInternalError("not run");
  EXPECT_LT(worstLatenessWhile(service.loadAll(), all), 100) << "loadAll";
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), size_t(kFences));
  Result<GeoFenceLoad> readable = makeInternalError("not run");
  EXPECT_LT(worstLatenessWhile(service.loadReadable(), readable), 100) << "loadReadable";
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(readable->fences.size(), size_t(kFences));
  Result<std::vector<GeoFence>> near = makeInternalError("not run");
  EXPECT_LT(worstLatenessWhile(service.loadWithinRadius({47.02, 8.01}), near), 100) << "loadWithinRadius";
  ASSERT_TRUE(near.ok());
  EXPECT_EQ(near->size(), size_t(kFences));
  (void)runTask(db->close());
}

// The rule set's order does not hang on how far the restricted fences lie: seeded allowed
// and restricted fences of every size, about ±180° and the poles too, give the order the
// exact tests give fence by fence.
TEST(LargeFenceLists, TheOrderForAPositionIsTheExactTestsOrder) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> u(0, 1);
  int met = 0;  // rounds where some restricted fence meets an allowed one
  for (int round = 0; round < 60; ++round) {
    const LatLng position{-70 + 140 * u(rng), -180 + 360 * u(rng)};
    std::vector<GeoFence> fences;
    for (int i = 0; i < 40; ++i) {
      const double spread = std::pow(10.0, -3 + 4 * u(rng));  // 0.001° to 10°
      LatLng c{std::clamp(position.latitude + spread * (u(rng) - 0.5), -89.0, 89.0),
               GeoGeometry::normalizeLongitude(position.longitude + spread * (u(rng) - 0.5))};
      if (i % 13 == 0) c = {88.5 + u(rng), -180 + 360 * u(rng)};  // about the pole
      const ZoneType type = i % 3 == 0 ? ZoneType::allowed : ZoneType::restricted;
      const double r = spread * (0.2 + u(rng));
      const int id = i + 1;
      if (i % 4 == 0) {
        fences.emplace_back(id, id, "c", type, GeoFenceCircle(c, r * 111195), 0.4);
        continue;
      }
      std::vector<LatLng> ring = star(c, r, 4 + int(u(rng) * 30));
      for (LatLng& p : ring) {
        p.latitude = std::clamp(p.latitude, -89.9, 89.9);
        p.longitude = GeoGeometry::normalizeLongitude(p.longitude);
      }
      fences.emplace_back(id, id, "p", type, GeoFencePolygon(std::move(ring)), 0.4);
    }
    // Each restricted fence that meets an allowed one holding the position, found allowed
    // fence by allowed fence, then those allowed fences.
    std::vector<int64_t> expected, restricted;
    std::set<int64_t> taken;
    for (const GeoFence& a : fences) {
      if (a.type() != ZoneType::allowed || !a.hasGeometry() || !GeoFenceRulesetBuilder::containsPoint(a, position)) continue;
      expected.push_back(a.id());
      for (const GeoFence& r : fences) {
        if (r.type() != ZoneType::restricted || !r.hasGeometry() || taken.contains(r.id())) continue;
        if (GeoFenceRulesetBuilder::fencesIntersectOrContain(r, a)) {
          taken.insert(r.id());
          restricted.push_back(r.id());
        }
      }
    }
    restricted.insert(restricted.end(), expected.begin(), expected.end());
    std::vector<int64_t> got;
    for (const GeoFence& f : GeoFenceRulesetBuilder::orderedFencesForPosition(fences, position)) got.push_back(f.id());
    EXPECT_EQ(got, restricted) << "round " << round;
    met += restricted.size() > expected.size() ? 1 : 0;
  }
  EXPECT_GT(met, 10);
}

}  // namespace
