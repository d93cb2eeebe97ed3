/*
 * Runs the geofence list, the edit in progress and the panel against an SQL test database, with a
 * clock moved by hand and a log of the messages meant for the pilot. Tests store rows through the
 * service or break them with raw SQL, build the providers, let the queued load finish, and then
 * compare the listed state, the stored rows and the reports. State checked between starting a task
 * and running it shows what changes at once. Two tables of cases cover polygon point edits and
 * automatic names.
 */
#include "kelvane/app/map/map_state/geo_fence_state.h"

#include <gtest/gtest.h>

#include "kelvane/app/map/map_state/tests/map_state_test_support.h"

namespace {

// Id 0 stands for a fence not stored yet: saving an edit of it adds a row, while a fence that came
// from the list keeps its id and is updated.
GeoFence circleFence(double radius, int64_t id = 0, std::string name = "Field A") {
  return GeoFence(id, 0, std::move(name), ZoneType::allowed, GeoFenceCircle(LatLng{47.5, 8.5}, radius), 0.4);
}
GeoFence polygonFence(std::vector<LatLng> points, int64_t id = 0, std::string name = "Field A") {
  return GeoFence(id, 0, std::move(name), ZoneType::allowed, GeoFencePolygon(std::move(points)), 0.4);
}
// The smallest polygon that can be saved; two points are refused as having no geometry.
GeoFence triangle(std::string name = "Field A") {
  return polygonFence({{47.0, 8.0}, {47.0, 8.1}, {47.1, 8.05}}, 0, std::move(name));
}

std::vector<int64_t> ids(const std::vector<GeoFence>& fences) {
  std::vector<int64_t> out;
  for (const auto& f : fences) out.push_back(f.id());
  return out;
}

class GeoFenceStateTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, not in the order written here, so clock has
  // to stay the first of them: the others are constructed from it.
  GeoFenceStateTest() : database(clock), service(database.db(), clock), reporter(clock), reports(reporter, clock) {}

  // The providers, with the queued load run to its end.
  std::unique_ptr<GeoFenceProviders> makeLoaded() {
    // Listening starts before the clock moves, so the change that ends the load cannot be missed.
    // A load of an empty database has to notify as well, since several tests call this with
    // nothing stored and no report to wait for.
    auto p = std::make_unique<GeoFenceProviders>(service, reporter, clock);
    int loads = 0;
    auto sub = p->geoFenceListProvider().listen([&](const auto&, const auto&) { ++loads; });
    clock.advance(Millis(0));
    // The load ends with a list change or with a report.
    EXPECT_TRUE(spinUntil([&] { return loads > 0 || !reports.reports().empty(); }));
    return p;
  }
  // Writes past the list notifier, as if the row had been there before. The returned fence carries
  // the ids the database assigned, which tests need to find and break its rows; on failure the
  // input comes back, so the failed result is never dereferenced.
  GeoFence store(const GeoFence& f) {
    auto r = runTask(service.upsert(f));
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : f;
  }
  // A failed read gives {-1} and not an empty list, so it cannot pass for a table with no fences.
  std::vector<int64_t> storedIds() {
    auto r = runTask(service.loadAll());
    return r.ok() ? ids(*r) : std::vector<int64_t>{-1};
  }
  const std::vector<GeoFence>& listOf(GeoFenceProviders& p) { return p.list().state(); }

  FakeClock clock;
  TestAppDatabase database;
  GeoFenceDbService service;
  UserReporter reporter{clock};
  ReportLog reports;
};

// Constructing the providers only queues the load. Moving the clock by zero starts it, and the
// result arrives some time later, hence the wait.
TEST_F(GeoFenceStateTest, ListLoadsOnceInTheNextTurn) {
  const GeoFence a = store(triangle());
  const GeoFence b = store(circleFence(200));
  GeoFenceProviders p(service, reporter, clock);
  int changes = 0;
  auto sub = p.geoFenceListProvider().listen([&](const auto&, const auto&) { ++changes; });
  EXPECT_TRUE(listOf(p).empty());  // not before the queued turn
  clock.advance(Millis(0));
  ASSERT_TRUE(spinUntil([&] { return listOf(p).size() == 2; }));
  EXPECT_EQ(ids(listOf(p)), (std::vector<int64_t>{a.id(), b.id()}));
  // The highest listed id, from which the number in the next automatic name is derived.
  EXPECT_EQ(p.list().maxId(), b.id());
  EXPECT_EQ(p.geoFenceListProvider().count(), 2);
  // Both fences arrive in one change; adding them one by one would count 2.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(reports.reports().empty());
}

TEST_F(GeoFenceStateTest, FailedLoadIsReportedOnceAndNeverRetried) {
  database.exec("DROP TABLE polygons");
  GeoFenceProviders p(service, reporter, clock);
  clock.advance(Millis(0));
  ASSERT_TRUE(spinUntil([&] { return !reports.reports().empty(); }));
  // With the table back and a fence in it, a retry would succeed and fill the list, so the empty
  // list below proves that none was made.
  database.exec("CREATE TABLE polygons (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, source TEXT, type INTEGER)");
  store(triangle());
  clock.advance(Millis(1000));
  // The condition is never true, so this uses up its whole limit and gives a stray load the chance
  // to finish.
  spinUntil([] { return false; }, 50);
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to load geofences"});
  EXPECT_TRUE(listOf(p).empty());
  EXPECT_EQ(p.list().maxId(), 0);
}

// One fence row broken in the file: the pilot is told, still sees the others, and can
// delete the rest; the broken row does not make the list empty.
TEST_F(GeoFenceStateTest, AnUnreadableFenceIsReportedAndTheOthersAreListed) {
  const GeoFence a = store(triangle("Kept"));
  const GeoFence b = store(circleFence(200, 0, "Broken"));
  const GeoFence c = store(circleFence(300, 0, "Also kept"));
  // The shape is kept in the polygon's own row, so the row is found by polygonId() and not by the
  // fence id.
  database.exec(QString("UPDATE polygons SET source = X'00FF7B' WHERE id = %1").arg(b.polygonId()));
  auto p = makeLoaded();
  // makeLoaded() may return on the report alone, so the list needs a wait of its own.
  EXPECT_TRUE(spinUntil([&] { return !listOf(*p).empty(); }));
  EXPECT_EQ(ids(listOf(*p)), (std::vector<int64_t>{a.id(), c.id()}));
  EXPECT_EQ(listOf(*p).back().name(), "Also kept");
  EXPECT_EQ(reports.messages(), std::vector<std::string>{unreadableFencesText(1)});
  runTask(p->list().remove(a.id()));
  EXPECT_EQ(ids(listOf(*p)), std::vector<int64_t>{c.id()});
  // Removing a readable fence does not repeat the notice about the broken one.
  EXPECT_EQ(reports.messages().size(), 1u);
}

// Rows broken in different ways are one report that says how many could not be read (not
// that the fences failed to load: the others are listed).
TEST_F(GeoFenceStateTest, UnreadableFencesAreCountedInOneReport) {
  const GeoFence a = store(triangle("Kept"));
  const GeoFence b = store(circleFence(200, 0, "Torn"));
  const GeoFence c = store(circleFence(300, 0, "Typed"));
  // The two rows fail in different tables and columns, the shape of one and the type of the other,
  // yet both must end up in the same count.
  database.exec(QString("UPDATE polygons SET source = X'00FF7B' WHERE id = %1").arg(b.polygonId()));
  database.exec(QString("UPDATE geo_fences SET fence_type = 'restricted' WHERE id = %1").arg(c.id()));
  auto p = makeLoaded();
  ASSERT_TRUE(spinUntil([&] { return !reports.reports().empty(); }));
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"2 geofences could not be read"});
  EXPECT_EQ(ids(listOf(*p)), std::vector<int64_t>{a.id()});
  EXPECT_EQ(p->list().state().unreadable.size(), 2u);
}

// The pilot's way out of a refused upload: the unreadable row is listed with its id and
// the name that still reads, stays listed through edits of the others, and once removed
// the list is loaded again with nothing left to report, and the whole list (what the
// aircraft is given) reads again.
TEST_F(GeoFenceStateTest, AnUnreadableFenceIsListedAndRemovingItLetsTheUploadThrough) {
  const GeoFence a = store(triangle("Kept"));
  const GeoFence b = store(circleFence(200, 0, "Broken"));
  const GeoFence c = store(circleFence(300, 0, "Also kept"));
  database.exec(QString("UPDATE polygons SET source = X'00FF7B' WHERE id = %1").arg(b.polygonId()));
  // Reading the whole list is all or nothing: one bad row fails it. The list notifier's own load
  // skips such a row and keeps it under unreadable instead.
  ASSERT_FALSE(runTask(service.loadAll()).ok());
  auto p = makeLoaded();
  ASSERT_TRUE(spinUntil([&] { return !listOf(*p).empty(); }));
  ASSERT_EQ(p->list().state().unreadable.size(), 1u);
  EXPECT_EQ(p->list().state().unreadable[0].fenceId, b.id());
  EXPECT_EQ(p->list().state().unreadable[0].name, std::optional<std::string>("Broken"));

  // Updating and adding each produce a new list state, and each must carry the unreadable entries
  // over, or the pilot would lose the only handle for deleting the row.
  ASSERT_TRUE(runTask(p->list().update(listOf(*p).front().copyWith({.name = std::string("Renamed")}))));
  ASSERT_EQ(p->list().state().unreadable.size(), 1u);
  ASSERT_TRUE(runTask(p->list().add(circleFence(50, 0, "New"))));
  ASSERT_EQ(p->list().state().unreadable.size(), 1u);

  int changes = 0;
  // Subscribed only now, so that the count covers the removal and not the two edits before it.
  auto sub = p->geoFenceListProvider().listen([&](const auto&, const auto&) { ++changes; });
  runTask(p->list().remove(b.id()));
  EXPECT_TRUE(p->list().state().unreadable.empty());
  EXPECT_EQ(changes, 2) << "taken off at once, then loaded again";
  ASSERT_EQ(listOf(*p).size(), 3u);
  // The added fence's id is known only from the list, so the last entry is compared with itself;
  // what this checks is the order and the first two ids.
  EXPECT_EQ(ids(listOf(*p)), (std::vector<int64_t>{a.id(), c.id(), listOf(*p).back().id()}));
  EXPECT_EQ(listOf(*p).front().name(), "Renamed");
  // Still the one report from the first load: the reload finds nothing unreadable and stays
  // silent.
  EXPECT_EQ(reports.messages(), std::vector<std::string>{unreadableFencesText(1)});
  auto whole = runTask(service.loadAll());
  ASSERT_TRUE(whole.ok()) << whole.error()->format();
  EXPECT_EQ(whole->size(), 3u);
}

// A failed deletion of an unreadable row puts it back on the list, still removable.
TEST_F(GeoFenceStateTest, AFailedDeleteOfAnUnreadableFenceListsItAgain) {
  const GeoFence b = store(circleFence(200, 0, "Broken"));
  // This time the name itself is broken, so the entry can offer only its id.
  database.exec(QString("UPDATE geo_fences SET name = X'DEADBEEF' WHERE id = %1").arg(b.id()));
  auto p = makeLoaded();
  ASSERT_TRUE(spinUntil([&] { return !p->list().state().unreadable.empty(); }));
  EXPECT_EQ(p->list().state().unreadable[0].name, std::nullopt);
  database.exec("DROP TABLE polygons");
  // The entry goes as soon as remove() is called. The task is held back so that this can be seen
  // before the database answers.
  auto failing = p->list().remove(b.id());
  EXPECT_TRUE(p->list().state().unreadable.empty());
  runTask(std::move(failing));
  ASSERT_EQ(p->list().state().unreadable.size(), 1u);
  EXPECT_EQ(p->list().state().unreadable[0].fenceId, b.id());
  EXPECT_EQ(reports.messages(), (std::vector<std::string>{unreadableFencesText(1), "Failed to delete geofence"}));
}

// An edit the disk has no room for: the pilot is told, the edit stays open as drawn,
// and the listed and the stored fence are the old one whole.
TEST_F(GeoFenceStateTest, AnEditOnAFullDiskIsReportedAndKeepsTheOldFence) {
  const GeoFence stored = store(triangle("Airfield"));
  auto p = makeLoaded();
  // The loop below adds 3000 points at longitude 7.99, west of the triangle's 8.0. Their latitudes
  // fall from 47.2 to 47.2 - 2999 * 0.00006 = 47.02006, which stays above the first corner at
  // 47.0, so the closing edge meets no other. A ring that crossed itself would be refused before
  // it reached the disk.
  p->editing().startEdit(listOf(*p).front());
  // West of the triangle, down towards its first point: a ring that does not cross itself.
  for (int i = 0; i < 3000; ++i) p->editing().appendPolygonPoint(LatLng{47.2 - i * 6e-5, 7.99});
  p->editing().updateName("Airfield wide");
  // Capping the file at its present number of pages makes the next write that needs a new page
  // fail as on a full disk. The cap must come after the old fence is stored and the list is
  // loaded.
  auto pages = runTask(database.db()->query("PRAGMA page_count"));
  ASSERT_TRUE(pages.ok());
  database.exec("PRAGMA max_page_count = " + pages->first().value("page_count").toString());

  runTask(p->editing().saveEdit());
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to update geofence. Reason: the disk is full"});
  ASSERT_TRUE(p->editing().state());
  EXPECT_EQ(p->editing().state()->name(), "Airfield wide");
  // The triangle's 3 points and the 3000 appended ones: the failed save cut nothing from the edit.
  EXPECT_EQ(p->editing().state()->polygon()->points().size(), 3003u);
  ASSERT_EQ(listOf(*p).size(), 1u);
  EXPECT_EQ(listOf(*p).front().name(), "Airfield");
  EXPECT_EQ(listOf(*p).front().polygon()->points(), stored.polygon()->points());
  // Name and shape are both read back, because a save that stopped halfway could have changed one
  // and not the other.
  auto back = runTask(service.loadAll());
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(back->front().name(), "Airfield");
  EXPECT_EQ(back->front().polygon()->points(), stored.polygon()->points());
}

TEST_F(GeoFenceStateTest, AddAppendsAndUpdateReplacesByIdOnly) {
  store(triangle());
  auto p = makeLoaded();
  ASSERT_EQ(listOf(*p).size(), 1u);

  std::optional<GeoFence> added = runTask(p->list().add(circleFence(300)));
  ASSERT_TRUE(added);
  EXPECT_GT(added->id(), 0);
  EXPECT_GT(added->polygonId(), 0);
  ASSERT_EQ(listOf(*p).size(), 2u);
  EXPECT_EQ(listOf(*p).back().id(), added->id());

  std::optional<GeoFence> renamed = runTask(p->list().update(added->copyWith({.name = std::string("Renamed")})));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(listOf(*p).back().name(), "Renamed");
  EXPECT_EQ(listOf(*p).size(), 2u);

  // A fence stored behind the list's back: saved and returned, the list untouched.
  const GeoFence outside = store(circleFence(50, 0, "Elsewhere"));
  // The list replaces an entry only where the id matches. This id is not listed, so the row is
  // saved but not appended: three rows stored, two listed.
  std::optional<GeoFence> updated = runTask(p->list().update(outside.copyWith({.name = std::string("Moved")})));
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name(), "Moved");
  EXPECT_EQ(listOf(*p).size(), 2u);
  EXPECT_EQ(storedIds().size(), 3u);
  EXPECT_TRUE(reports.reports().empty());
}

TEST_F(GeoFenceStateTest, SaveFailuresAreReportedAndLeaveTheListAlone) {
  store(triangle());
  auto p = makeLoaded();
  const GeoFence listed = listOf(*p).front();
  database.exec("DROP TABLE polygons");
  // A failed add or update returns no fence, and each has its own message, so the reports also
  // show which of the two failed.
  EXPECT_FALSE(runTask(p->list().add(circleFence(300))));
  EXPECT_FALSE(runTask(p->list().update(listed.copyWith({.name = std::string("X")}))));
  EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Failed to save geofence", "Failed to update geofence"}));
  ASSERT_EQ(listOf(*p).size(), 1u);
  EXPECT_EQ(listOf(*p).front().name(), "Field A");
}

TEST_F(GeoFenceStateTest, RemoveIsOptimisticAndAFailedDeleteRestoresTheList) {
  const GeoFence a = store(triangle());
  const GeoFence b = store(circleFence(100));
  auto p = makeLoaded();

  // Success: off the list at once, then gone from the database.
  auto removal = p->list().remove(a.id());
  // Checked before the task is run: the fence leaves the list during the call itself.
  EXPECT_EQ(ids(listOf(*p)), std::vector<int64_t>{b.id()});
  runTask(std::move(removal));
  EXPECT_EQ(storedIds(), std::vector<int64_t>{b.id()});

  // Failure: off the list before the database answers, back afterwards.
  database.exec("DROP TABLE geo_fences");
  // With the table gone the delete must fail, and the fence taken off early has to come back
  // without a reload, which could not succeed either.
  auto failing = p->list().remove(b.id());
  EXPECT_TRUE(listOf(*p).empty());
  runTask(std::move(failing));
  EXPECT_EQ(ids(listOf(*p)), std::vector<int64_t>{b.id()});
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to delete geofence"});
}

TEST_F(GeoFenceStateTest, StartAndCancelEditDriveModeAndPendingCentre) {
  auto p = makeLoaded();
  // Set before the edit starts, to show that only ending the edit clears a pending centre.
  p->circleCenter().set(LatLng{1, 2});
  p->editing().startEdit(circleFence(0));
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::drawingCircle);
  EXPECT_TRUE(p->circleCenter().state());  // untouched by startEdit
  // False picks the polygon. The circle's geometry is not converted: the new polygon starts
  // without points.
  p->editing().updateShapeType(false);
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::drawingPolygon);
  EXPECT_TRUE(p->circleCenter().state());  // untouched by a shape switch
  ASSERT_TRUE(p->editing().state()->polygon());
  EXPECT_TRUE(p->editing().state()->polygon()->points().empty());
  p->editing().cancelEdit();
  EXPECT_FALSE(p->editing().state());
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::idle);
  EXPECT_FALSE(p->circleCenter().state());
  EXPECT_EQ(toString(GeoFenceDrawingMode::drawingCircle), "GeoFenceDrawingMode.drawingCircle");
}

// One edit and its outcome. Latitudes are enough to tell the points apart, as the starting ones
// are 1, 2 and 3 and each inserted or moved one is 9.
struct PointEdit {
  const char* name;
  std::function<void(GeoFenceEditingNotifier&)> edit;
  std::vector<double> expectedLatitudes;  // of the polygon afterwards
};

class PolygonEdits : public GeoFenceStateTest, public ::testing::WithParamInterface<PointEdit> {};

TEST_P(PolygonEdits, ClampOrIgnoreIndices) {
  auto p = makeLoaded();
  p->editing().startEdit(polygonFence({{1, 0}, {2, 0}, {3, 0}}));
  int changes = 0;
  auto sub = p->geoFenceEditingProvider().listen([&](const auto&, const auto&) { ++changes; });
  GetParam().edit(p->editing());
  std::vector<double> lats;
  for (const LatLng& q : p->editing().state()->polygon()->points()) lats.push_back(q.latitude);
  EXPECT_EQ(lats, GetParam().expectedLatitudes);
  // A row that expects the starting latitudes is taken as a no-op and must not notify; any other
  // row must notify exactly once.
  const bool unchanged = GetParam().expectedLatitudes == std::vector<double>{1, 2, 3};
  EXPECT_EQ(changes, unchanged ? 0 : 1) << "a no-op must not notify";
}

// Inserting clamps the index, so -5 becomes 0 and 99 becomes 3, the end of three points. Removing
// and updating ignore an index outside 0 to 2, since clamping there would hit a point nobody
// chose. The name of each row becomes part of the test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PolygonEdits,
    ::testing::Values(
        PointEdit{"InsertBelowZeroGoesFirst", [](auto& e) { e.insertPolygonPoint(-5, LatLng{9, 0}); }, {9, 1, 2, 3}},
        PointEdit{"InsertBeyondCountAppends", [](auto& e) { e.insertPolygonPoint(99, LatLng{9, 0}); }, {1, 2, 3, 9}},
        PointEdit{"InsertAtCountAppends", [](auto& e) { e.insertPolygonPoint(3, LatLng{9, 0}); }, {1, 2, 3, 9}},
        PointEdit{"InsertInside", [](auto& e) { e.insertPolygonPoint(1, LatLng{9, 0}); }, {1, 9, 2, 3}},
        PointEdit{"AppendAfterLast", [](auto& e) { e.appendPolygonPoint(LatLng{9, 0}); }, {1, 2, 3, 9}},
        PointEdit{"RemoveAtCountIgnored", [](auto& e) { e.removePolygonPoint(3); }, {1, 2, 3}},
        PointEdit{"RemoveNegativeIgnored", [](auto& e) { e.removePolygonPoint(-1); }, {1, 2, 3}},
        PointEdit{"RemoveLast", [](auto& e) { e.removePolygonPoint(2); }, {1, 2}},
        PointEdit{"UpdateAtCountIgnored", [](auto& e) { e.updatePolygonPoint(3, LatLng{9, 0}); }, {1, 2, 3}},
        PointEdit{"UpdateFirst", [](auto& e) { e.updatePolygonPoint(0, LatLng{9, 0}); }, {9, 2, 3}},
        PointEdit{"CircleEditsIgnoredOnPolygon",
                  [](auto& e) {
                    e.setCircleRadius(50);
                    e.setCircleCenter(LatLng{9, 9});
                  },
                  {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeoFenceStateTest, CircleAndFenceEdits) {
  auto p = makeLoaded();
  GeoFenceEditingNotifier& e = p->editing();
  // Nothing is edited: every edit is ignored.
  e.updateName("x");
  e.setCircleRadius(5);
  EXPECT_FALSE(e.state());

  e.startEdit(circleFence(10));
  // Edits for the other shape are dropped, as in the table above for circle edits on a polygon.
  e.appendPolygonPoint(LatLng{1, 1});  // ignored on a circle
  e.setCircleCenter(LatLng{3, 4});
  e.setCircleRadius(-7);  // no bounds here
  ASSERT_TRUE(e.state()->circle());
  EXPECT_EQ(e.state()->circle()->center(), (LatLng{3, 4}));
  EXPECT_EQ(e.state()->circle()->radiusMeters(), -7);
  // Opacity is clamped to 0 to 1, unlike the radius, which is taken as given.
  e.updateOpacity(1.7);
  EXPECT_EQ(e.state()->fillOpacity(), 1.0);
  e.updateOpacity(-0.2);
  EXPECT_EQ(e.state()->fillOpacity(), 0.0);
  e.updateName("");
  EXPECT_EQ(e.state()->name(), "");
}

// A starting name and id, the type to change to, and the name expected after it.
struct TypeRename {
  std::string name;
  int64_t id;
  ZoneType to;
  std::string expected;
};

class TypeRenames : public GeoFenceStateTest, public ::testing::WithParamInterface<TypeRename> {};

TEST_P(TypeRenames, AutomaticNamesFollowTheType) {
  auto p = makeLoaded();
  p->editing().startEdit(circleFence(10, GetParam().id, GetParam().name));
  p->editing().updateType(GetParam().to);
  EXPECT_EQ(p->editing().state()->name(), GetParam().expected);
  EXPECT_EQ(p->editing().state()->type(), GetParam().to);
}

// A name that begins with a type label counts as automatic and gets the new type's label. The
// number is the fence's id once it has one, so "Allowed zone 4" with id 7 becomes "Restricted zone
// 7"; with id 0 the old number stays, or none if there was none. Other names, the empty one
// included, are the pilot's own and are kept.
INSTANTIATE_TEST_SUITE_P(Table, TypeRenames,
                         ::testing::Values(TypeRename{"Allowed zone 4", 0, ZoneType::restricted, "Restricted zone 4"},
                                           TypeRename{"Allowed zone", 0, ZoneType::restricted, "Restricted zone"},
                                           TypeRename{"Allowed zone 4", 7, ZoneType::restricted, "Restricted zone 7"},
                                           TypeRename{"Restricted zone", 3, ZoneType::allowed, "Allowed zone 3"},
                                           TypeRename{"Allowed zoneX", 2, ZoneType::allowed, "Allowed zone 2"},
                                           TypeRename{"Field A", 7, ZoneType::restricted, "Field A"},
                                           TypeRename{"", 7, ZoneType::restricted, ""}));

// A fence named automatically in another language follows the type in the screen's.
TEST_F(GeoFenceStateTest, AnAutomaticNameOfAnotherLanguageFollowsTheType) {
  // The first two labels are written into new names; the list after them is only used to recognise
  // automatic names made in other languages.
  const ZoneLabels spanish{"Zona permitida", "Zona restringida",
                          {"Allowed zone", "Restricted zone", "منطقة مسموحة", "منطقة مقيدة"}};
  auto p = makeLoaded();
  p->editing().startEdit(circleFence(10, 0, "منطقة مسموحة 7"));
  p->editing().updateType(ZoneType::restricted, spanish);
  EXPECT_EQ(p->editing().state()->name(), "Zona restringida 7");
  // The id wins over the number in the name here too: 2 gives way to 5.
  p->editing().startEdit(circleFence(10, 5, "Allowed zone 2"));
  p->editing().updateType(ZoneType::restricted, spanish);
  EXPECT_EQ(p->editing().state()->name(), "Zona restringida 5");
}

// A fence whose edges cross is never saved, however it came to cross (a vertex dragged
// over an edge).
TEST_F(GeoFenceStateTest, AFenceThatCrossesItselfIsNotSaved) {
  auto p = makeLoaded();
  p->editing().startEdit(polygonFence({{47.0, 8.0}, {47.0, 8.1}, {47.1, 8.1}, {47.1, 8.0}}));
  // The edge from this point to the last corner now runs from (46.9, 8.05) to (47.1, 8.0). It
  // passes latitude 47.0 at longitude 8.025, which lies on the first edge between 8.0 and 8.1.
  p->editing().updatePolygonPoint(2, {46.9, 8.05});  // dragged across the first edge
  runTask(p->editing().saveEdit());
  EXPECT_TRUE(p->editing().isEditing());
  EXPECT_FALSE(p->editing().isSaving());
  EXPECT_TRUE(storedIds().empty());
  // The refusal is silent: the edit just stays open.
  EXPECT_TRUE(reports.reports().empty());
  p->editing().updatePolygonPoint(2, {47.1, 8.1});  // back: it saves
  runTask(p->editing().saveEdit());
  EXPECT_FALSE(p->editing().isEditing());
  EXPECT_EQ(storedIds().size(), 1u);
}

TEST_F(GeoFenceStateTest, SaveWithoutGeometryDoesNothing) {
  auto p = makeLoaded();
  // A circle of radius 0 and a polygon of two points are what an unfinished drawing looks like.
  // Saving must leave the drawing mode on, so that the pilot can go on.
  for (const GeoFence& f : {circleFence(0), polygonFence({{1, 1}, {2, 2}})}) {
    p->editing().startEdit(f);
    runTask(p->editing().saveEdit());
    EXPECT_TRUE(p->editing().state());
    EXPECT_FALSE(p->editing().isSaving());
    EXPECT_NE(p->drawingMode().state(), GeoFenceDrawingMode::idle);
  }
  EXPECT_TRUE(storedIds().empty());
  EXPECT_TRUE(listOf(*p).empty());
  EXPECT_TRUE(reports.reports().empty());
}

TEST_F(GeoFenceStateTest, SaveAddsNewThenUpdatesStoredAndEndsTheEdit) {
  auto p = makeLoaded();
  p->circleCenter().set(LatLng{1, 1});
  // The list is empty, so maxId() is 0 and the automatic name gets the number 1.
  p->editing().startEdit(triangle("").withAutoName(p->list().maxId()));
  EXPECT_EQ(p->editing().state()->name(), "Allowed zone 1");
  runTask(p->editing().saveEdit());
  EXPECT_FALSE(p->editing().state());
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::idle);
  EXPECT_FALSE(p->circleCenter().state());
  ASSERT_EQ(listOf(*p).size(), 1u);
  const GeoFence saved = listOf(*p).front();

  // The listed fence carries its stored id, so this save updates the row; the single id at the end
  // shows that no second one was added.
  p->editing().startEdit(saved);
  p->editing().updateName("Field B");
  runTask(p->editing().saveEdit());
  ASSERT_EQ(listOf(*p).size(), 1u);
  EXPECT_EQ(listOf(*p).front().name(), "Field B");
  EXPECT_EQ(storedIds(), std::vector<int64_t>{saved.id()});
}

TEST_F(GeoFenceStateTest, SecondSaveWhileOneRunsDoesNothing) {
  auto p = makeLoaded();
  p->editing().startEdit(triangle());
  // Starts the first save without waiting for it, so that the second call meets it still running.
  // Without the guard the new fence would be added twice.
  Background first(p->editing().saveEdit());
  EXPECT_TRUE(p->editing().isSaving());
  runTask(p->editing().saveEdit());  // ignored: returns at once
  ASSERT_TRUE(first.wait());
  EXPECT_FALSE(p->editing().isSaving());
  EXPECT_EQ(storedIds().size(), 1u);
  EXPECT_EQ(listOf(*p).size(), 1u);
}

TEST_F(GeoFenceStateTest, FailedSaveKeepsTheEditAndAllowsAnotherTry) {
  auto p = makeLoaded();
  p->editing().startEdit(triangle());
  // Dropped only after loading, so that the save is the one step that fails.
  database.exec("DROP TABLE polygons");
  runTask(p->editing().saveEdit());
  EXPECT_EQ(reports.messages(), std::vector<std::string>{"Failed to save geofence"});
  ASSERT_TRUE(p->editing().state());
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::drawingPolygon);
  EXPECT_FALSE(p->editing().isSaving());
  // Nothing is typed in again: the same open edit is saved once the table is back.
  database.exec("CREATE TABLE polygons (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, source TEXT, type INTEGER)");
  runTask(p->editing().saveEdit());
  EXPECT_FALSE(p->editing().state());
  EXPECT_EQ(listOf(*p).size(), 1u);
}

TEST_F(GeoFenceStateTest, ClosingThePanelDropsTheEdit) {
  auto p = makeLoaded();
  p->panel().open();
  p->editing().startEdit(circleFence(0));
  p->circleCenter().set(LatLng{5, 5});
  p->panel().close();
  EXPECT_FALSE(p->panel().isOpen());
  EXPECT_FALSE(p->editing().state());
  EXPECT_EQ(p->drawingMode().state(), GeoFenceDrawingMode::idle);
  EXPECT_FALSE(p->circleCenter().state());

  // From closed, toggle() opens the panel; the second call closes it.
  p->panel().toggle();
  EXPECT_TRUE(p->geoFencePanelOpenProvider().isOpen());
  p->panel().toggle();
  EXPECT_FALSE(p->panel().isOpen());
  EXPECT_FALSE(p->editing().state());
}

TEST_F(GeoFenceStateTest, FlyToIsSetByTheListAndClearedByTheMap) {
  store(triangle());
  auto p = makeLoaded();
  p->flyTo().set(listOf(*p).front());
  EXPECT_TRUE(p->geoFenceFlyToProvider().pending());
  // The request stays pending until it is cleared, so whoever acts on it has to call clear().
  p->flyTo().clear();
  EXPECT_FALSE(p->flyTo().state());
}

}  // namespace
