#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testkit/src/fake_clock.h"
#include "kelvane/geofence/geo_fence_db_service.h"
#include "testkit/src/run_task.h"
#include "geo/src/geo_geometry.h"

namespace {

// The columns the service relies on; the shipped migration is checked against the
// service separately below when it is present.
const char* kSchema[] = {
    "CREATE TABLE polygons (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, source TEXT, type INTEGER)",
    "CREATE TABLE geo_fences (id INTEGER PRIMARY KEY AUTOINCREMENT, polygon_id INTEGER, fence_type INTEGER, "
    "name TEXT, enabled INTEGER)",
};

std::string message(const ErrorPtr& e) {
  const auto* internal = dynamic_cast<const InternalError*>(e.get());
  return internal ? internal->message() : e->format();
}

GeoFence circle(ZoneType type, LatLng center, double radius, std::string name = "c") {
  return GeoFence(0, 0, std::move(name), type, GeoFenceCircle(center, radius), 0.4);
}
GeoFence polygon(ZoneType type, std::vector<LatLng> points, std::string name = "p") {
  return GeoFence(0, 0, std::move(name), type, GeoFencePolygon(std::move(points)), 0.5);
}
GeoFence square(ZoneType type, LatLng center, double half) {
  const double s = center.latitude - half, n = center.latitude + half;
  const double w = center.longitude - half, e = center.longitude + half;
  return polygon(type, {{s, w}, {s, e}, {n, e}, {n, w}});
}

std::vector<int64_t> ids(const std::vector<GeoFence>& fences) {
  std::vector<int64_t> out;
  for (const auto& f : fences) out.push_back(f.id());
  return out;
}

class GeoFenceDbServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_dir.isValid());
    _path = _dir.filePath("app.db");
    open();
    for (const char* sql : kSchema) ASSERT_TRUE(runTask(_db->execute(sql)).ok());
  }
  void TearDown() override { close(); }

  void open() {
    auto db = runTask(SqliteDatabase::open(_path));
    ASSERT_TRUE(db.ok()) << db.error()->format();
    _db = *db;
    _service = std::make_unique<GeoFenceDbService>(_db, _clock);
  }
  void close() {
    _service.reset();
    if (_db) (void)runTask(_db->close());
    _db.reset();
  }

  GeoFence save(const GeoFence& f) {
    auto r = runTask(_service->upsert(f));
    EXPECT_TRUE(r.ok()) << r.error()->format();
    return r.ok() ? *r : f;
  }
  std::vector<GeoFence> loadAll() {
    auto r = runTask(_service->loadAll());
    EXPECT_TRUE(r.ok()) << r.error()->format();
    return r.ok() ? *r : std::vector<GeoFence>{};
  }
  std::vector<int64_t> near(LatLng p) {
    auto r = runTask(_service->loadWithinRadius(p));
    EXPECT_TRUE(r.ok()) << r.error()->format();
    return r.ok() ? ids(*r) : std::vector<int64_t>{};
  }
  SqlRows rows(const char* sql) {
    auto r = runTask(_db->query(sql));
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : SqlRows{};
  }
  void exec(const char* sql) { ASSERT_TRUE(runTask(_db->execute(sql)).ok()) << sql; }

  QTemporaryDir _dir;
  QString _path;
  FakeClock _clock;
  std::shared_ptr<SqliteDatabase> _db;
  std::unique_ptr<GeoFenceDbService> _service;
};

TEST_F(GeoFenceDbServiceTest, NewFenceGetsBothIdsAndSourceCarriesPolygonId) {
  const GeoFence saved = save(circle(ZoneType::restricted, {10, 20}, 500, ""));
  EXPECT_GT(saved.id(), 0);
  EXPECT_GT(saved.polygonId(), 0);
  const SqlRows p = rows("SELECT id, name, source, type FROM polygons");
  ASSERT_EQ(p.size(), 1);
  EXPECT_EQ(p[0]["id"].toLongLong(), saved.polygonId());
  EXPECT_EQ(p[0]["name"].toString(), "");
  EXPECT_EQ(p[0]["type"].toLongLong(), 1);
  const std::string source = p[0]["source"].toString().toStdString();
  EXPECT_NE(source.find("\"id\":" + std::to_string(saved.polygonId()) + ","), std::string::npos) << source;
  EXPECT_NE(source.find("\"name\":\"Restricted zone\""), std::string::npos);
  EXPECT_NE(source.find("\"date\":1700000000000,"), std::string::npos) << source;
  const SqlRows g = rows("SELECT id, polygon_id, fence_type, name, enabled FROM geo_fences");
  ASSERT_EQ(g.size(), 1);
  EXPECT_EQ(g[0]["id"].toLongLong(), saved.id());
  EXPECT_EQ(g[0]["polygon_id"].toLongLong(), saved.polygonId());
  EXPECT_EQ(g[0]["fence_type"].toLongLong(), 1);
  EXPECT_EQ(g[0]["name"].toString(), "");
  EXPECT_EQ(g[0]["enabled"].toLongLong(), 1);
}

TEST_F(GeoFenceDbServiceTest, SavingAgainRewritesInPlaceAndSurvivesRestart) {
  const GeoFence first = save(square(ZoneType::allowed, {1, 2}, 0.1));
  const GeoFence other = save(circle(ZoneType::restricted, {1, 2}, 300, "R"));
  const GeoFence renamed = save(first.copyWith({.name = "Field", .type = ZoneType::restricted}));
  EXPECT_EQ(renamed.id(), first.id());
  EXPECT_EQ(renamed.polygonId(), first.polygonId());
  EXPECT_EQ(rows("SELECT id FROM polygons").size(), 2);
  EXPECT_EQ(rows("SELECT id FROM geo_fences").size(), 2);

  close();
  open();
  const auto all = loadAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id(), first.id());
  EXPECT_EQ(all[0].name(), "Field");
  EXPECT_EQ(all[0].type(), ZoneType::restricted);
  EXPECT_EQ(all[0].fillOpacity(), 0.5);
  EXPECT_EQ(all[0].renderPoints(), first.renderPoints());
  EXPECT_EQ(all[1].id(), other.id());
  ASSERT_NE(all[1].circle(), nullptr);
  EXPECT_EQ(all[1].circle()->radiusMeters(), 300);
  EXPECT_EQ(all[1].circle()->center(), (LatLng{1, 2}));
}

TEST_F(GeoFenceDbServiceTest, SavingAFenceWhoseRowsAreGoneIsAnErrorAndStoresNothing) {
  const GeoFence saved = save(square(ZoneType::allowed, {1, 2}, 0.1));
  exec("DELETE FROM geo_fences");
  auto noFence = runTask(_service->upsert(saved.copyWith({.name = "x"})));
  ASSERT_FALSE(noFence.ok());
  EXPECT_NE(message(noFence.error()).find("does not exist"), std::string::npos);
  // Rolled back: the polygon row keeps its old name.
  EXPECT_EQ(rows("SELECT name FROM polygons")[0]["name"].toString(), "p");

  auto noPolygon = runTask(_service->upsert(saved.copyWith({.polygonId = saved.polygonId() + 100})));
  ASSERT_FALSE(noPolygon.ok());
  EXPECT_TRUE(isInternalError(noPolygon.error()));
  EXPECT_EQ(rows("SELECT id FROM polygons").size(), 1);
  EXPECT_TRUE(rows("SELECT id FROM geo_fences").isEmpty());
}

TEST_F(GeoFenceDbServiceTest, NonFiniteGeometryIsRefusedAndRolledBack) {
  auto r = runTask(_service->upsert(circle(ZoneType::allowed, {std::nan(""), 0}, 10)));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(rows("SELECT id FROM polygons").isEmpty());
  EXPECT_TRUE(rows("SELECT id FROM geo_fences").isEmpty());
}

TEST_F(GeoFenceDbServiceTest, RemoveDeletesBothRowsAndMissingIdSucceeds) {
  const GeoFence a = save(square(ZoneType::allowed, {1, 2}, 0.1));
  const GeoFence b = save(square(ZoneType::allowed, {3, 4}, 0.1));
  ASSERT_TRUE(runTask(_service->remove(a.id())).ok());
  EXPECT_EQ(ids(loadAll()), (std::vector<int64_t>{b.id()}));
  EXPECT_EQ(rows("SELECT id FROM polygons").size(), 1);
  EXPECT_TRUE(runTask(_service->remove(9999)).ok());
  EXPECT_EQ(rows("SELECT id FROM polygons").size(), 1);
}

TEST_F(GeoFenceDbServiceTest, DisabledOrOrphanRowsAreNotLoadedAndBadRowsFailTheLoad) {
  const GeoFence a = save(square(ZoneType::allowed, {1, 2}, 0.1));
  const GeoFence b = save(square(ZoneType::allowed, {1, 2}, 0.2));
  const GeoFence c = save(square(ZoneType::allowed, {1, 2}, 0.3));
  exec(("UPDATE geo_fences SET enabled = 0 WHERE id = " + std::to_string(b.id())).c_str());
  exec(("DELETE FROM polygons WHERE id = " + std::to_string(c.polygonId())).c_str());
  EXPECT_EQ(ids(loadAll()), (std::vector<int64_t>{a.id()}));
  EXPECT_EQ(near({1, 2}), (std::vector<int64_t>{a.id()}));

  exec(("UPDATE geo_fences SET name = NULL WHERE id = " + std::to_string(a.id())).c_str());
  EXPECT_FALSE(runTask(_service->loadAll()).ok());
  EXPECT_FALSE(runTask(_service->loadWithinRadius({1, 2})).ok());
  exec(("UPDATE geo_fences SET name = 'n' WHERE id = " + std::to_string(a.id())).c_str());
  exec(("UPDATE polygons SET source = '{\"fillColor\":5}' WHERE id = " + std::to_string(a.polygonId())).c_str());
  auto bad = runTask(_service->loadAll());
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(isInternalError(bad.error()));
}

// An edit that needs more of the file than the disk gives: refused, and the fence as it
// was stored before, whole after a restart; the disk's limit is a real page limit.
TEST_F(GeoFenceDbServiceTest, AnEditRefusedByAFullDiskKeepsTheStoredFenceWhole) {
  const std::vector<LatLng> points{{1, 2}, {1, 2.1}, {1.1, 2.1}, {1.1, 2}};
  const GeoFence stored = save(polygon(ZoneType::restricted, points, "Airfield"));
  std::vector<LatLng> many;
  for (int i = 0; i < 3000; ++i) many.push_back({1 + 0.1 * std::sin(i * 0.002), 2 + 0.1 * std::cos(i * 0.002)});
  const GeoFence bigger =
      stored.copyWith({.name = std::string("Airfield wide"), .type = ZoneType::allowed, .shape = GeoFencePolygon(many)});
  exec(("PRAGMA max_page_count = " + rows("PRAGMA page_count")[0].value("page_count").toString().toStdString())
           .c_str());
  auto refused = runTask(_service->upsert(bigger));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(message(refused.error()).find("full"), std::string::npos) << message(refused.error());

  close();
  open();
  const std::vector<GeoFence> back = loadAll();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].id(), stored.id());
  EXPECT_EQ(back[0].name(), "Airfield");
  EXPECT_EQ(back[0].type(), ZoneType::restricted);
  ASSERT_TRUE(back[0].polygon());
  EXPECT_EQ(back[0].polygon()->points(), points);
  EXPECT_EQ(rows("SELECT name FROM polygons")[0].value("name").toString(), "Airfield");
  // With room again the same edit is stored.
  EXPECT_EQ(save(bigger).name(), "Airfield wide");
}

// A fence row made unreadable in the file, as a torn write or another program could leave
// it: which column, and what is written there.
struct BrokenRow {
  const char* name;
  const char* sql;  // %1 the fence id, %2 its polygon id
  bool namedInError;  // the fence's own name still reads
};

class UnreadableFenceTest : public GeoFenceDbServiceTest, public ::testing::WithParamInterface<BrokenRow> {};

TEST_P(UnreadableFenceTest, IsNamedSetAsideFromTheOthersAndCanBeDeleted) {
  const GeoFence a = save(square(ZoneType::allowed, {1, 2}, 0.1));
  exec("INSERT INTO polygons (name, source, type) VALUES ('spare', '{}', 1)");  // the two ids part ways
  const GeoFence b = save(polygon(ZoneType::restricted, {{1, 2}, {1, 2.1}, {1.1, 2.1}}, "Broken one"));
  const GeoFence c = save(circle(ZoneType::allowed, {1, 2}, 300));
  exec(QString::fromUtf8(GetParam().sql)
           .replace("%1", QString::number(b.id()))
           .replace("%2", QString::number(b.polygonId()))
           .toUtf8()
           .constData());

  auto load = runTask(_service->loadReadable());
  ASSERT_TRUE(load.ok()) << load.error()->format();
  EXPECT_EQ(ids(load->fences), (std::vector<int64_t>{a.id(), c.id()}));
  ASSERT_EQ(load->unreadable.size(), 1u);
  const std::string named = "Geo-fence " + std::to_string(b.id()) + (GetParam().namedInError ? " \"Broken one\"" : "");
  EXPECT_EQ(message(load->unreadable[0].error).rfind(named + " cannot be read: ", 0), 0u)
      << message(load->unreadable[0].error);
  // What the pilot's list shows of it and removes it by.
  EXPECT_EQ(load->unreadable[0].fenceId, b.id());
  EXPECT_EQ(load->unreadable[0].name,
            GetParam().namedInError ? std::optional<std::string>("Broken one") : std::nullopt);

  // The lists that must be whole (what goes to the aircraft) still refuse, naming it.
  auto all = runTask(_service->loadAll());
  ASSERT_FALSE(all.ok());
  EXPECT_EQ(message(all.error()).rfind(named, 0), 0u) << message(all.error());
  EXPECT_FALSE(runTask(_service->loadWithinRadius({1, 2})).ok());

  ASSERT_TRUE(runTask(_service->remove(b.id())).ok());
  EXPECT_EQ(ids(loadAll()), (std::vector<int64_t>{a.id(), c.id()}));
  EXPECT_TRUE(rows(("SELECT id FROM polygons WHERE id = " + std::to_string(b.polygonId())).c_str()).isEmpty());
  EXPECT_EQ(near({1, 2}), (std::vector<int64_t>{a.id(), c.id()}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreadableFenceTest,
    ::testing::Values(BrokenRow{"SourceBlob", "UPDATE polygons SET source = X'00FFFE7B22' WHERE id = %2", true},
                      BrokenRow{"SourceCut", "UPDATE polygons SET source = substr(source, 1, 25) WHERE id = %2", true},
                      BrokenRow{"SourceNull", "UPDATE polygons SET source = NULL WHERE id = %2", true},
                      BrokenRow{"NameBlob", "UPDATE geo_fences SET name = X'DEADBEEF' WHERE id = %1", false},
                      BrokenRow{"TypeText", "UPDATE geo_fences SET fence_type = 'restricted' WHERE id = %1", true},
                      BrokenRow{"TypeReal", "UPDATE geo_fences SET fence_type = 1.5 WHERE id = %1", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeoFenceDbServiceTest, RadiusQueryAcrossTheAntimeridian) {
  const GeoFence a = save(square(ZoneType::allowed, {0, -179.9}, 0.01));  // 66.7 km from 179.5
  const GeoFence b = save(square(ZoneType::allowed, {0, 179.0}, 0.01));
  const GeoFence c = save(square(ZoneType::allowed, {0, 179.8}, 0.01));
  const GeoFence d = save(square(ZoneType::allowed, {0, -178.0}, 0.01));
  EXPECT_EQ(near({0, 179.5}), (std::vector<int64_t>{a.id(), b.id(), c.id()}));
  EXPECT_EQ(near({0, -179.5}), (std::vector<int64_t>{a.id(), c.id()}));
  (void)d;
}

// Fences within 100 km that a straight longitude difference, or a box that stops short
// of the circle's meridians or of the pole, would miss.
TEST_F(GeoFenceDbServiceTest, RadiusQueryAcrossTheLineAndNearThePoles) {
  // 90 km from (89.6, 0), over the pole.
  const GeoFence overPole = save(square(ZoneType::allowed, {89.6, 179.98}, 0.01));
  // At the farthest-east point of the 100 km circle about (85, 0), 99.9 km away: the
  // meridian there lies east of 100 km / (R cos 85°).
  const double d = 99900 / kEarthRadiusMeters;
  const double bearing = std::acos(std::tan(d) * std::tan(85 * kDegToRad));
  const GeoFence tangent = save(circle(ZoneType::allowed, GeoGeometry::destinationPoint({85, 0}, bearing, 99900), 10));
  // Surrounds (0, 179.95) across the line, every vertex and edge more than 300 km away.
  const GeoFence surrounding = save(polygon(ZoneType::restricted, {{-3, 177}, {-3, -177}, {3, -177}, {3, 177}}));
  // A thin strip whose west edge passes 61 km east of (0, 179.95), across the line.
  const GeoFence strip = save(polygon(ZoneType::restricted, {{-3, -179.5}, {3, -179.5}, {3, -179.45}, {-3, -179.45}}));
  const GeoFence south = save(circle(ZoneType::allowed, {-89.7, -60}, 500));  // 67 km from (-89.7, 120)
  const GeoFence elsewhere = save(square(ZoneType::allowed, {0, 0}, 0.1));

  struct Case {
    LatLng p;
    std::vector<int64_t> found;
  };
  const Case cases[] = {
      {{89.6, 0}, {overPole.id()}},
      {{85, 0}, {tangent.id()}},
      {{0, 179.95}, {surrounding.id(), strip.id()}},
      {{0, -179.9}, {surrounding.id(), strip.id()}},
      {{-89.7, 120}, {south.id()}},
      {{90, 0}, {overPole.id()}},
      {{0, 0.5}, {elsewhere.id()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(near(c.p), c.found) << c.p.latitude << ", " << c.p.longitude;
  }
}

// Fences across the line whose edges, each end wrapped about the position on its own,
// would run across the whole map past positions near the opposite meridian.
TEST_F(GeoFenceDbServiceTest, RadiusQueryOnTheFarSideOfTheLineFindsNothingThere) {
  // A strip 1° high across the line, and a thin triangle reaching over it.
  const GeoFence strip = save(polygon(ZoneType::restricted, {{-0.5, 179}, {-0.5, -179}, {0.5, -179}, {0.5, 179}}));
  const GeoFence triangle = save(polygon(ZoneType::allowed, {{40, 178}, {40.2, -178}, {40.4, 178}}));
  struct Case {
    LatLng p;
    std::vector<int64_t> found;
  };
  const Case cases[] = {
      {{0, 0}, {}},
      {{0.3, -0.5}, {}},
      {{40.2, 0}, {}},
      {{40.1, 1.5}, {}},
      // Truly near: beside each fence, on both sides of the line.
      {{0, 178.5}, {strip.id()}},
      {{0.9, -179.5}, {strip.id()}},
      {{40.2, 179.9}, {triangle.id()}},
      {{40.9, -178.5}, {triangle.id()}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(near(c.p), c.found) << c.p.latitude << ", " << c.p.longitude;
  }
}

TEST_F(GeoFenceDbServiceTest, RadiusQueryExactTests) {
  const LatLng here{45, 7};
  const LatLng north = GeoGeometry::destinationPoint(here, 0, 100200);
  const GeoFence reaching = save(circle(ZoneType::allowed, north, 300));
  const GeoFence shortOf = save(circle(ZoneType::allowed, north, 100));
  // Surrounds the position with every vertex and edge more than 100 km away.
  const GeoFence surrounding = save(square(ZoneType::restricted, here, 3));
  // Its source has an empty ring whatever its properties say.
  const GeoFence empty = save(circle(ZoneType::allowed, here, 0));
  // A long thin polygon whose edge passes 50 km east, vertices far away.
  const GeoFence edge = save(polygon(ZoneType::allowed, {{43, 7.64}, {47, 7.64}, {47, 7.66}, {43, 7.66}}));
  const GeoFence elsewhere = save(square(ZoneType::allowed, {50, 7}, 0.1));
  EXPECT_EQ(near(here), (std::vector<int64_t>{reaching.id(), surrounding.id(), edge.id()}));
  (void)shortOf;
  (void)empty;
  (void)elsewhere;
}

// What the box query must not leave out, over stored rows as another program or a torn
// write leaves them: a circle is placed by its centre and radius whatever its stored ring
// says, and a row whose place the query cannot tell is read, so that one the reader
// refuses fails the load instead of going missing from what the aircraft is given.
struct PlacedRow {
  const char* name;
  bool nearCircle;  // the row is a restricted circle round the position, else a far square
  const char* sql;  // %1 the fence id, %2 its polygon id
  enum Outcome { found, notFound, fails } outcome;
};

class RadiusQueryPlacement : public GeoFenceDbServiceTest, public ::testing::WithParamInterface<PlacedRow> {};

TEST_P(RadiusQueryPlacement, PlacesCirclesByTheirCentreAndReadsWhatItCannotPlace) {
  const LatLng here{45, 7};
  const GeoFence around = save(square(ZoneType::allowed, here, 0.05));
  const GeoFence row = GetParam().nearCircle ? save(circle(ZoneType::restricted, here, 500))
                                             : save(square(ZoneType::restricted, {60, 100}, 0.05));
  exec(QString::fromUtf8(GetParam().sql)
           .replace("%1", QString::number(row.id()))
           .replace("%2", QString::number(row.polygonId()))
           .toUtf8()
           .constData());
  auto r = runTask(_service->loadWithinRadius(here));
  switch (GetParam().outcome) {
    case PlacedRow::found:
      ASSERT_TRUE(r.ok()) << r.error()->format();
      EXPECT_EQ(ids(*r), (std::vector<int64_t>{around.id(), row.id()}));
      break;
    case PlacedRow::notFound:
      ASSERT_TRUE(r.ok()) << r.error()->format();
      EXPECT_EQ(ids(*r), std::vector<int64_t>{around.id()});
      break;
    case PlacedRow::fails:
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(message(r.error()).rfind("Geo-fence " + std::to_string(row.id()), 0), 0u) << message(r.error());
      break;
  }
}

// The SQL changes the row of the case, %1 the fence id, %2 its polygon id.
const char* const kNoRing = "UPDATE polygons SET source = json_set(source, '$.coords', json('[[]]')) WHERE id = %2";
INSTANTIATE_TEST_SUITE_P(
    Rows, RadiusQueryPlacement,
    ::testing::Values(
        PlacedRow{"CircleWithoutItsRing", true, kNoRing, PlacedRow::found},
        PlacedRow{"CircleWithoutCoords", true,
                  "UPDATE polygons SET source = json_remove(source, '$.coords') WHERE id = %2", PlacedRow::found},
        PlacedRow{"CircleWithARingElsewhere", true,
                  "UPDATE polygons SET source = json_set(source, '$.coords', "
                  "json('[[[100,60],[100.1,60],[100,60.1]]]')) WHERE id = %2",
                  PlacedRow::found},
        PlacedRow{"FarCircleWithARingHere", false,
                  "UPDATE polygons SET source = json_set(source, '$.properties', "
                  "json('{\"isCircle\":true,\"center\":[100,60],\"radius\":500}'), "
                  "'$.coords', json('[[[7,45],[7.01,45],[7,45.01]]]')) WHERE id = %2",
                  PlacedRow::notFound},
        PlacedRow{"UnreadableAndRingless", true,
                  "UPDATE polygons SET source = '{\"properties\":[],\"coords\":[[]]}' WHERE id = %2",
                  PlacedRow::fails},
        PlacedRow{"UnreadableColourAndRingless", true,
                  "UPDATE polygons SET source = '{\"fillColor\":5,\"coords\":[[]]}' WHERE id = %2", PlacedRow::fails},
        PlacedRow{"CircleRadiusNoNumber", true,
                  "UPDATE polygons SET source = json_set(source, '$.properties.radius', 'far', '$.coords', "
                  "json('[[]]')) WHERE id = %2",
                  PlacedRow::fails},
        PlacedRow{"FarRowOfAnUnreadableType", false,
                  "UPDATE geo_fences SET fence_type = 'restricted' WHERE id = %1", PlacedRow::fails},
        PlacedRow{"FarRingWithAPointOfNoNumbers", false,
                  "UPDATE polygons SET source = json_set(source, '$.coords[0][1]', json('[\"a\",\"b\"]')) "
                  "WHERE id = %2",
                  PlacedRow::fails},
        PlacedRow{"FarRingWithAPointOfTruths", false,
                  "UPDATE polygons SET source = json_set(source, '$.coords[0][1]', json('[true,false]')) WHERE id = %2",
                  PlacedRow::fails},
        // Read as a vertex at (0, 0), far from here: read, and left out by the exact test.
        PlacedRow{"FarRingWithAPointOfOneNumber", false,
                  "UPDATE polygons SET source = json_set(source, '$.coords[0][1]', json('[100]')) WHERE id = %2",
                  PlacedRow::notFound},
        PlacedRow{"FarSourceCut", false, "UPDATE polygons SET source = substr(source, 1, 25) WHERE id = %2",
                  PlacedRow::fails},
        PlacedRow{"ReadableAndRingless", false, "UPDATE polygons SET source = '{\"coords\":[[]]}' WHERE id = %2",
                  PlacedRow::notFound}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped migration creates the tables this service writes and reads.
TEST(GeoFenceMigrationTest, ServiceWorksOnTheShippedSchema) {
  QFile script(QStringLiteral(STATION_SOURCE_DIR "/assets/migrations/001-init.sql"));
  if (!script.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no shipped migration yet";
  const QString text = QString::fromUtf8(script.readAll());
  if (!text.contains("geo_fences")) GTEST_SKIP() << "the shipped migration has no geo-fence tables yet";
  auto db = runTask(SqliteDatabase::open(":memory:"));
  ASSERT_TRUE(db.ok());
  for (const QString& piece : text.split(';')) {
    if (piece.trimmed().isEmpty()) continue;
    ASSERT_TRUE(runTask((*db)->execute(piece.trimmed())).ok()) << piece.toStdString();
  }
  FakeClock clock;
  GeoFenceDbService service(*db, clock);
  auto saved = runTask(service.upsert(circle(ZoneType::allowed, {1, 2}, 100, "")));
  ASSERT_TRUE(saved.ok()) << saved.error()->format();
  auto again = runTask(service.upsert(saved->copyWith({.name = "n"})));
  ASSERT_TRUE(again.ok()) << again.error()->format();
  auto near = runTask(service.loadWithinRadius({1, 2}));
  ASSERT_TRUE(near.ok()) << near.error()->format();
  ASSERT_EQ(near->size(), 1u);
  EXPECT_EQ(near->at(0).name(), "n");
  ASSERT_TRUE(runTask(service.remove(saved->id())).ok());
  (void)runTask((*db)->close());
}

}  // namespace
