// The end of a flight that the flights table could not take when it ended (a full disk):
// it is written later with the time the flight ended, in the same run or the next, and
// never lent to a flight begun after it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QTemporaryDir>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/kept_flight_ends.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"
#include "testkit/src/small_disk.h"

namespace {

// One run of the station's flights table over an application folder.
struct StationRun {
  StationRun(const QString& folder, Clock& clock) {
    AppDatabaseOptions options;
    options.folder = folder;
    options.logInfo = [](const std::string&) {};
    appDb = std::make_unique<AppDatabase>(clock, options);
    opened = runTask(appDb->initialize());
    if (!opened.ok()) return;
    db = appDb->database();
    keptPath = db->path() + ".flight-ends";
    flights = std::make_unique<FlightDbService>(db, clock, keptPath);
  }
  ~StationRun() {
    if (appDb) (void)runTask(appDb->close());
  }
  QString endedAt(FlightId id) {
    auto r = runTask(db->query("SELECT ended_at FROM flights WHERE id = ?", {id.value}));
    return r.ok() && !r->isEmpty() ? r->front()["ended_at"].toString() : QString("<no row>");
  }

  std::unique_ptr<AppDatabase> appDb;
  Status opened;
  std::shared_ptr<SqliteDatabase> db;
  QString keptPath;
  std::unique_ptr<FlightDbService> flights;
};

enum class Closed { aircraftsFlights, oneFlight };
enum class Room { atTheNextStart, afterTheNextStart };
struct FullDiskCase {
  const char* name;
  Closed closed;  // the close the tracking asked for when the flight ended
  Room room;      // when the disk has room again
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FlightEndOnAFullDiskTest : public ::testing::TestWithParam<FullDiskCase> {
 protected:
  FakeClock clock{TimePoint(std::chrono::seconds(1'700'000'000) + Micros(123456))};
};

// The flight ends while the disk is full, and the run ends before the disk has room:
// the next run writes the time it ended, not the time of its own start, whether the
// disk has room when it starts or only later.
TEST_P(FlightEndOnAFullDiskTest, IsWrittenLaterWithTheTimeTheFlightEnded) {
  const FullDiskCase& c = GetParam();
  SmallDisk disk(256 * 1024);
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  const QString folder = QString::fromStdString(disk.path());
  const NodeAddress aircraft(3);
  FlightId flight{0};
  QString endedAt;
  {
    StationRun first(folder, clock);
    ASSERT_TRUE(first.opened.ok()) << first.opened.error()->format();
    ASSERT_TRUE(runTask(first.flights->writeKeptFlightEnds()).ok());
    auto created = runTask(first.flights->createFlight(aircraft, {}, std::nullopt));
    ASSERT_TRUE(created.ok() && *created);
    flight = (*created)->id;
    ASSERT_TRUE(disk.fill());
    clock.advance(Millis(1000));
    endedAt = isoLocalText(clock.now());
    const Status closed = runTask(c.closed == Closed::oneFlight ? first.flights->markFlightFinished(flight)
                                                                 : first.flights->markActiveFlightsFinished(aircraft));
    ASSERT_FALSE(closed.ok());
    ASSERT_EQ(sqliteTroubleOf(closed.error()), SqliteTrouble::diskFull) << closed.error()->format();
  }
  clock.advance(Millis(37'000));
  if (c.room == Room::atTheNextStart) disk.makeRoom();

  StationRun next(folder, clock);
  ASSERT_TRUE(next.opened.ok()) << next.opened.error()->format();
  const Status written = runTask(next.flights->writeKeptFlightEnds());
  if (c.room == Room::atTheNextStart) {
    ASSERT_TRUE(written.ok()) << written.error()->format();
  } else {
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(next.endedAt(flight), "");
    disk.makeRoom();
    clock.advance(FlightDbService::kRetryFailedCloseAfter);
    ASSERT_TRUE(runTask(next.flights->markActiveFlightsFinished(aircraft)).ok());  // the next status without a flight
  }
  EXPECT_EQ(next.endedAt(flight).toStdString(), endedAt.toStdString());
  const auto kept = loadKeptFlightEnds(next.keptPath);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(kept->empty()) << "written, yet still kept";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlightEndOnAFullDiskTest,
    ::testing::Values(FullDiskCase{"TheAircraftsFlightsRoomAtTheNextStart", Closed::aircraftsFlights, Room::atTheNextStart},
                      FullDiskCase{"TheAircraftsFlightsRoomLater", Closed::aircraftsFlights, Room::afterTheNextStart},
                      FullDiskCase{"OneFlightRoomAtTheNextStart", Closed::oneFlight, Room::atTheNextStart}),
    [](const auto& info) { return std::string(info.param.name); });

// A kept end closes only the rows its aircraft had started by then: a flight begun after
// it (the disk had room again and the pilot armed before the close was tried again) ends
// when it ends, not at its own start; at the next start a flight still flying since is
// left open for the tracking.
TEST(KeptFlightEnd, IsNotLentToAFlightBegunAfterIt) {
  SmallDisk disk(256 * 1024);
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  const QString folder = QString::fromStdString(disk.path());
  FakeClock clock{TimePoint(std::chrono::seconds(1'700'000'000))};
  const NodeAddress aircraft(5);
  FlightId flying{0};
  {
    StationRun run(folder, clock);
    ASSERT_TRUE(run.opened.ok());
    ASSERT_TRUE(runTask(run.flights->writeKeptFlightEnds()).ok());
    auto first = runTask(run.flights->createFlight(aircraft, {}, std::nullopt));
    ASSERT_TRUE(first.ok() && *first);
    ASSERT_TRUE(disk.fill());
    clock.advance(Millis(1000));
    const QString firstEnded = isoLocalText(clock.now());
    ASSERT_FALSE(runTask(run.flights->markActiveFlightsFinished(aircraft)).ok());

    disk.makeRoom();
    clock.advance(Millis(200));
    auto second = runTask(run.flights->createFlight(aircraft, {}, std::nullopt));
    ASSERT_TRUE(second.ok() && *second);
    clock.advance(Millis(2000));
    const QString secondEnded = isoLocalText(clock.now());
    ASSERT_TRUE(runTask(run.flights->markActiveFlightsFinished(aircraft)).ok());
    EXPECT_EQ(run.endedAt((*first)->id).toStdString(), firstEnded.toStdString());
    EXPECT_EQ(run.endedAt((*second)->id).toStdString(), secondEnded.toStdString());

    // Again, and this run ends with the close still failing while a flight goes on.
    auto third = runTask(run.flights->createFlight(aircraft, {}, std::nullopt));
    ASSERT_TRUE(third.ok() && *third);
    ASSERT_TRUE(disk.fill());
    clock.advance(Millis(1000));
    ASSERT_FALSE(runTask(run.flights->markActiveFlightsFinished(aircraft)).ok());
    disk.makeRoom();
    clock.advance(Millis(200));
    auto fourth = runTask(run.flights->createFlight(aircraft, {}, std::nullopt));
    ASSERT_TRUE(fourth.ok() && *fourth);
    flying = (*fourth)->id;
  }
  clock.advance(Millis(30'000));
  StationRun next(folder, clock);
  ASSERT_TRUE(next.opened.ok());
  ASSERT_TRUE(runTask(next.flights->writeKeptFlightEnds()).ok());
  EXPECT_EQ(next.endedAt(flying), "") << "a flight begun after the kept end was closed at the start";
}

// The kept file's text: what it keeps reads back, a torn or foreign line is skipped, and
// it is always the size made ahead, so that writing it never needs new room.
TEST(KeptFlightEnds, TextReadsBackAndKeepsItsSize) {
  const std::vector<KeptFlightEnd> ends = {{KeptFlightEnd::Of::aircraft, 3, 1'700'000'001'000'000},
                                           {KeptFlightEnd::Of::flight, 42, 1'700'000'002'500'000}};
  const std::string text = keptFlightEndsText(ends);
  EXPECT_EQ(text.size(), kKeptFlightEndsBytes);
  EXPECT_EQ(readKeptFlightEnds(text), ends);
  EXPECT_EQ(keptFlightEndsText({}).size(), kKeptFlightEndsBytes);
  EXPECT_EQ(readKeptFlightEnds("kelvane flight ends 1\naircraft 3 17000\nflight 4\nlanding 5 6\nflight 7 8 9\nflight 9 10\n"),
            (std::vector<KeptFlightEnd>{{KeptFlightEnd::Of::aircraft, 3, 17000}, {KeptFlightEnd::Of::flight, 9, 10}}));
  EXPECT_TRUE(readKeptFlightEnds("something else\naircraft 3 17000\n").empty());
  std::vector<KeptFlightEnd> lots(500, KeptFlightEnd{KeptFlightEnd::Of::flight, 1'000'000, 1'700'000'000'000'000});
  const std::string full = keptFlightEndsText(lots);
  EXPECT_EQ(full.size(), kKeptFlightEndsBytes);
  EXPECT_GT(readKeptFlightEnds(full).size(), 50u);
}

}  // namespace
