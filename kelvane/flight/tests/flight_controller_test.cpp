/*
 * Runs the flight controller against a scripted flights table and a simulated aircraft link, and
 * checks which table calls a status or command causes, what is logged and what the pilot is shown.
 * Fixture joins these parts: report() sends a status and pumps the harness, after which a test
 * compares the recorded calls with the active flight. take() empties the call list, so a later
 * check sees only the calls made since.
 */
#include <gtest/gtest.h>

#include "kelvane/flight/flight_controller.h"
#include "testkit/drone/drone_link_harness.h"
#include "testkit/src/log_capture.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/system_command_gen.h"

using namespace drone_test;

namespace {

// The flights table as a script: rows by number, calls recorded, failures and a gate
// that holds createFlight until the test opens it.
class ScriptedFlights : public FlightRecords {
 public:
  std::vector<std::string> calls;
  // The first number createFlight hands out; the start tests expect row 5 for this reason.
  qint64 nextId = 5;
  std::map<qint64, bool> rows;  // number -> still open
  std::optional<Completer<Unit>> createGate;
  // While one of these is set, its call returns it. finishError serves both the single finish and
  // the finish of all rows.
  ErrorPtr createError, finishError, getError;
  bool createGivesNone = false;
  std::set<qint64> lastIds;
  std::optional<double> lastDistance;

  Task<Result<std::optional<Flight>>> createFlight(NodeAddress address, std::set<qint64> ids,
                                                   std::optional<double> distance) override {
    // Recorded before the gate and the failures, so a call that waits or fails still shows in the
    // list.
    calls.push_back("create " + std::to_string(address.value()));
    if (createGate) {
      // Copied so that the wait does not refer into the optional member; completing the member's
      // completer opens this copy too.
      Completer<Unit> gate = *createGate;
      (void)co_await gate.wait();
    }
    if (createError) co_return ErrorPtr(createError);
    if (createGivesNone) co_return std::optional<Flight>();
    lastIds = ids;
    lastDistance = distance;
    qint64 id = nextId++;
    rows[id] = true;
    co_return std::optional<Flight>(flight(id));
  }
  Task<Status> markFlightFinished(FlightId id) override {
    calls.push_back("finish " + std::to_string(id.value));
    if (finishError) co_return ErrorPtr(finishError);
    // Looked up first, because operator[] would add a row for an unknown number.
    if (rows.count(id.value)) rows[id.value] = false;
    co_return Status{};
  }
  Task<Status> markActiveFlightsFinished(NodeAddress address) override {
    calls.push_back("finishAll " + std::to_string(address.value()));
    if (finishError) co_return ErrorPtr(finishError);
    // The script serves a single aircraft, so every row is closed whatever the address.
    for (auto& [id, open] : rows) open = false;
    co_return Status{};
  }
  Task<Result<std::optional<Flight>>> getFlightById(FlightId id) override {
    calls.push_back("get " + std::to_string(id.value));
    if (getError) co_return ErrorPtr(getError);
    // An unknown number is an ok result without a flight, not an error.
    if (!rows.count(id.value)) co_return std::optional<Flight>();
    co_return std::optional<Flight>(flight(id.value));
  }

  static Flight flight(qint64 id) {
    Flight f;
    f.id = FlightId{id};
    return f;
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

VehicleStatus statusWithFlight(int32_t flightId) {
  VehicleStatus s;
  s.flight_id = flightId;
  return s;
}

std::string node() { return std::to_string(kAircraft.value()); }

struct Fixture {
  // Declared before fc and so destroyed after it: fc refers to the harness's controller, and its
  // reporter writes into reports.
  DroneLinkHarness h;
  std::shared_ptr<ScriptedFlights> flights = std::make_shared<ScriptedFlights>();
  std::vector<ErrorPtr> reports;  // what the pilot is shown
  std::unique_ptr<FlightController> fc = std::make_unique<FlightController>(
      *h.controller, flights, [this](const ErrorPtr& e) { reports.push_back(e); });

  // The aircraft reports a status; the tracking runs to its end.
  void report(int32_t flightId) {
    h.sendFromAircraft(statusWithFlight(flightId));
    h.pump();
  }
  std::optional<qint64> active() const {
    auto& f = fc->activeFlight().value();
    return f ? std::optional<qint64>(f->id.value) : std::nullopt;
  }
  void activate(qint64 id) {
    // The row must exist before the report, or the lookup finds nothing and no flight becomes
    // active.
    flights->rows[id] = true;
    report(int32_t(id));
    flights->take();
  }
};

}  // namespace

// ---- tracking the aircraft's report --------------------------------------------------

TEST(FlightTrackingTest, StatusWithoutAFlightClosesTheAircraftsOpenRows) {
  // Zero and a negative number must both be read as no flight.
  for (int32_t reported : {0, -3}) {
    Fixture f;
    f.activate(4);
    ASSERT_EQ(f.active(), 4);
    f.report(reported);
    EXPECT_EQ(f.active(), std::nullopt) << reported;
    // There is no "finish 4": the rows are closed by the aircraft's address, which also covers
    // rows that never became active here.
    EXPECT_EQ(f.flights->take(), std::vector<std::string>{"finishAll " + node()}) << reported;
  }
}

TEST(FlightTrackingTest, AnotherReportedFlightClosesTheActiveRowThenOpensTheReportedOne) {
  Fixture f;
  f.activate(5);
  f.flights->rows[7] = true;
  f.report(7);
  // The order matters: the old row is closed before the reported one is read.
  EXPECT_EQ(f.flights->take(), (std::vector<std::string>{"finish 5", "get 7"}));
  EXPECT_EQ(f.active(), 7);
  EXPECT_FALSE(f.flights->rows[5]);
}

TEST(FlightTrackingTest, RepeatedReportsOfTheActiveFlightDoNothing) {
  Fixture f;
  f.activate(5);
  int notified = 0;
  // Added after activate(), so the opening of flight 5 is not counted.
  Subscription s = f.fc->activeFlight().addListener([&] { ++notified; });
  f.report(5);
  f.report(5);
  EXPECT_TRUE(f.flights->take().empty());
  EXPECT_EQ(notified, 0);
}

TEST(FlightTrackingTest, ReportedFlightWithoutARowLeavesNoActiveFlight) {
  Fixture f;
  f.report(9);
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"get 9"});
  EXPECT_EQ(f.active(), std::nullopt);
}

TEST(FlightTrackingTest, DatabaseFailureIsLoggedAndTrackingGoesOnWithTheNextStatus) {
  Fixture f;
  f.flights->rows[3] = true;
  f.flights->getError = makeInternalError("disk I/O error");
  f.report(3);
  EXPECT_EQ(f.active(), std::nullopt);
  f.flights->getError = nullptr;
  // The failed read left no active flight, so the same number is looked up again instead of being
  // taken as already open.
  f.report(3);
  EXPECT_EQ(f.active(), 3);
}

// Each failing operation runs twice (a full disk fails every status): both are logged,
// the pilot is shown the first.
TEST(FlightTrackingTest, DatabaseFailuresAreLoggedWithTheirFlightsAndShownOncePerKind) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> act;
    std::string line;
    std::string shown;
  };
  std::vector<Case> cases{
      {"finishPrevious",
       [](Fixture& f) {
         f.activate(5);
         f.flights->rows[7] = true;
         f.flights->rows[9] = true;
         f.flights->finishError = makeInternalError("disk full");
         f.report(7);
         // Reporting 7 fails to finish 5, which is shown. Reporting 9 first retries 5 without a
         // log line, then fails to finish 7, which is logged but muted because the kind has not
         // recovered.
         f.report(9);
       },
       "Failed to finish previous active flight oldFlightId=FlightId(value: 5) newFlightId=FlightId(value: 7)",
       "Failed to save the end of the previous flight"},
      {"getReported",
       [](Fixture& f) {
         f.flights->getError = makeInternalError("disk full");
         f.report(8);
         // The failed read opened nothing, so this status reads row 8 again and fails again.
         f.report(8);
       },
       "Failed to get flight by status flightId=FlightId(value: 8)", "Failed to read the flight the aircraft reports"},
      {"finishLocal",
       [](Fixture& f) {
         f.flights->finishError = makeInternalError("disk full");
         f.report(0);
         f.report(0);
       },
       "Failed to finish local active flights", "Failed to save the end of the flight"},
      {"finishFailedArm",
       [](Fixture& f) {
         // Only finishing fails, so both starts create a row and reach the arm. The first failure
         // clears the pending flight even though its row could not be closed; otherwise the second
         // start would do nothing.
         f.flights->finishError = makeInternalError("disk full");
         (void)f.h.run(f.fc->startFlight());  // the aircraft never answers the arm
         (void)f.h.run(f.fc->startFlight());
       },
       "Failed to finish failed arm flight", "Failed to close the flight of the failed arm"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case, so a line written by an earlier case cannot satisfy the search.
    LogCapture log;
    Fixture f;
    c.act(f);
    std::string text = log.text();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find("disk full"), std::string::npos);
    // Must stop the test on a mismatch, since the checks below read reports[0].
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_TRUE(isUserError(f.reports[0]));
    EXPECT_EQ(f.reports[0]->userMessage(), c.shown);
    EXPECT_NE(f.reports[0]->format().find("disk full"), std::string::npos);
  }
}

TEST(FlightTrackingTest, AFailureIsShownAgainOnlyAfterItsOperationHasSucceeded) {
  Fixture f;
  f.flights->finishError = makeInternalError("database or disk is full");
  // The first status reports the failure and sets the bit of its kind; the other four find it set.
  for (int i = 0; i < 5; ++i) f.report(0);
  EXPECT_EQ(f.reports.size(), 1u);
  f.flights->getError = makeInternalError("disk I/O error");  // another kind: shown too
  // No flight is active and no replaced one is waiting, so only the read runs and fails here, in
  // spite of finishError.
  f.report(3);
  EXPECT_EQ(f.reports.size(), 2u);
  f.flights->finishError = nullptr;
  // This close succeeds and clears the mute for its kind. Of the two failures that follow, the
  // first is shown and the second is not, which makes three reports in all.
  f.report(0);  // the disk has room again
  f.flights->finishError = makeInternalError("database or disk is full");
  f.report(0);
  f.report(0);
  ASSERT_EQ(f.reports.size(), 3u);
  EXPECT_EQ(f.reports[2]->userMessage(), "Failed to save the end of the flight");
}

// The flights table answers a close it has not tried again yet with the error of its
// last try: one failure, logged once however many statuses ask; a new try's error again.
TEST(FlightTrackingTest, AFailedCloseNotTriedAgainIsLoggedOnce) {
  LogCapture log;
  Fixture f;
  f.flights->finishError = makeInternalError("database or disk is full");
  // Every status gets the same error object, so only the first of the 50 is logged.
  for (int i = 0; i < 50; ++i) f.report(0);
  EXPECT_EQ(log.count("Failed to finish local active flights"), 1u);
  // The text is the same but the object is new, which stands for a new try: the next status logs
  // it, the one after does not, and the total is 2.
  f.flights->finishError = makeInternalError("database or disk is full");  // tried again
  f.report(0);
  f.report(0);
  EXPECT_EQ(log.count("Failed to finish local active flights"), 2u);
}

// A flight replaced by another whose finish fails (a full disk) is not left open: it is
// asked again with each later status until it succeeds, and then no more.
TEST(FlightTrackingTest, AReplacedFlightWhoseFinishFailedIsFinishedAtALaterStatus) {
  Fixture f;
  f.activate(5);
  f.flights->rows[7] = true;
  f.flights->finishError = makeInternalError("database or disk is full");
  f.report(7);
  // The failed finish of 5 does not keep 7 from being read and opened.
  EXPECT_EQ(f.flights->take(), (std::vector<std::string>{"finish 5", "get 7"}));
  f.report(7);
  // Flight 7 is already active, so the retry of 5 is the only call.
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"finish 5"});
  EXPECT_TRUE(f.flights->rows[5]);
  f.flights->finishError = nullptr;  // room again
  f.report(7);
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"finish 5"});
  EXPECT_FALSE(f.flights->rows[5]);
  f.report(7);
  // Once 5 is closed it has left the waiting list, and a repeated report of 7 makes no call at
  // all.
  EXPECT_TRUE(f.flights->take().empty());
  EXPECT_EQ(f.active(), 7);
  // Retries that fail are not shown again; the one report is from the first failure.
  EXPECT_EQ(f.reports.size(), 1u);
}

TEST(FlightTrackingTest, WithoutAReporterFailuresAreOnlyLogged) {
  DroneLinkHarness h;
  auto flights = std::make_shared<ScriptedFlights>();
  // The reporter defaults to an empty function, which would throw if called, so the failure path
  // has to test it first.
  FlightController fc(*h.controller, flights);
  flights->finishError = makeInternalError("disk full");
  LogCapture log;
  h.sendFromAircraft(statusWithFlight(0));
  h.pump();
  EXPECT_TRUE(log.contains("Failed to finish local active flights"));
}

// ---- starting a flight -------------------------------------------------------------

TEST(StartFlightTest, CreatesTheRowArmsWithItsNumberAndOpensWhenTheAircraftReportsIt) {
  Fixture f;
  // Every request gets an acknowledgement with code 0, which lets the arm succeed.
  f.h.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  Status started = f.h.run(f.fc->startFlight({7, 3}, 25.0));
  ASSERT_TRUE(started.ok()) << errorMessage(started.error());
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"create " + node()});
  EXPECT_EQ(f.flights->lastIds, (std::set<qint64>{3, 7}));
  EXPECT_EQ(f.flights->lastDistance, 25.0);
  auto arms = f.h.requestsOf<SystemCommand>();
  ASSERT_EQ(arms.size(), 1u);
  // The last argument is the number of the new row, 5, which the aircraft is expected to report
  // back.
  EXPECT_EQ(arms[0], SystemCommand(SystemCommandType::arm_disarm, 1, 5));
  EXPECT_EQ(f.fc->pendingFlightId(), FlightId{5});
  EXPECT_EQ(f.active(), std::nullopt);  // not before the aircraft says so

  f.report(0);  // the aircraft has not armed yet: ignored while arming
  EXPECT_TRUE(f.flights->take().empty());
  EXPECT_TRUE(f.flights->rows[5]);

  f.report(5);
  EXPECT_EQ(f.active(), 5);
  EXPECT_EQ(f.fc->pendingFlightId(), std::nullopt);
  // Opening the flight only reads its row; nothing is finished, because no other flight was
  // active.
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"get 5"});
}

TEST(StartFlightTest, DoesNothingWhileAFlightIsActiveOrArming) {
  Fixture f;
  f.h.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  f.activate(4);
  EXPECT_TRUE(f.h.run(f.fc->startFlight()).ok());
  EXPECT_TRUE(f.flights->take().empty());

  // Ends flight 4, so that the next start is not stopped by an active flight and gets as far as
  // arming.
  f.report(0);
  f.flights->take();
  ASSERT_TRUE(f.h.run(f.fc->startFlight()).ok());  // now arming
  f.flights->take();
  EXPECT_TRUE(f.h.run(f.fc->startFlight()).ok());
  EXPECT_TRUE(f.flights->take().empty());
  // Of the three starts only the middle one sent a command.
  EXPECT_EQ(f.h.requestsOf<SystemCommand>().size(), 1u);
}

TEST(StartFlightTest, ArmTimeoutClosesTheNewRowAndLeavesNoPendingFlight) {
  Fixture f;  // the aircraft never answers
  Status started = f.h.run(f.fc->startFlight());
  ASSERT_TRUE(isUserError(started.error()));
  EXPECT_EQ(errorMessage(started.error()), "Timeout");
  // A failed arm closes rows by the aircraft's address, so the call is "finishAll" and not "finish
  // 5".
  EXPECT_EQ(f.flights->take(), (std::vector<std::string>{"create " + node(), "finishAll " + node()}));
  EXPECT_FALSE(f.flights->rows[5]);
  EXPECT_EQ(f.fc->pendingFlightId(), std::nullopt);
  EXPECT_EQ(f.active(), std::nullopt);
}

TEST(StartFlightTest, RowCreationFailuresAreReturned) {
  struct Case {
    const char* name;
    ErrorPtr error;
    bool none;
    std::string expect;
  };
  // In the second case the table answers ok but without a flight, and startFlight has to make the
  // error itself.
  for (auto& c : std::vector<Case>{{"dbError", makeInternalError("database is locked"), false, "database is locked"},
                                   {"noRow", nullptr, true, "Failed to create flight"}}) {
    Fixture f;
    f.flights->createError = c.error;
    f.flights->createGivesNone = c.none;
    Status started = f.h.run(f.fc->startFlight());
    EXPECT_EQ(errorMessage(started.error()), c.expect) << c.name;
    // Without a row there is no number to arm with, so no command may be sent.
    EXPECT_TRUE(f.h.requestsOf<SystemCommand>().empty()) << c.name;
    EXPECT_EQ(f.fc->pendingFlightId(), std::nullopt);
  }
}

TEST(StartFlightTest, StatusWhileTheRowIsBeingCreatedDoesNotCloseItAndASecondStartCreatesNoRow) {
  Fixture f;
  f.h.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  // Holds createFlight open, so the first start is caught between setting _starting and learning
  // its row number.
  f.flights->createGate.emplace();
  auto first = start(f.fc->startFlight());
  auto second = start(f.fc->startFlight());
  // Done without pumping: the second start finds _starting set and returns ok before it waits for
  // anything.
  ASSERT_TRUE(second.done());
  EXPECT_TRUE(second.value().ok());
  f.report(0);  // arrives while the insert is still running
  f.flights->createGate->complete(Unit{});
  f.h.pump();
  ASSERT_TRUE(first.done());
  EXPECT_TRUE(first.value().ok()) << errorMessage(first.value().error());
  // A single create shows that the second start added no row, and the missing "finishAll" that the
  // status closed none.
  EXPECT_EQ(f.flights->take(), std::vector<std::string>{"create " + node()});
  EXPECT_TRUE(f.flights->rows[5]);
  EXPECT_EQ(f.fc->pendingFlightId(), FlightId{5});
}

TEST(StartFlightTest, DisposedWhileTheRowIsCreatedClosesTheRowAndArmsNothing) {
  Fixture f;
  f.flights->createGate.emplace();
  auto running = start(f.fc->startFlight());
  // startFlight is still waiting at the gate and finds its token expired once the gate opens.
  f.fc->dispose();
  f.flights->createGate->complete(Unit{});
  f.h.pump();
  ASSERT_TRUE(running.done());
  EXPECT_EQ(errorMessage(running.value().error()), "Flight controller disposed");
  // The row is closed by its own number, 5, through the records pointer that startFlight copied
  // before waiting.
  EXPECT_EQ(f.flights->take(), (std::vector<std::string>{"create " + node(), "finish 5"}));
  EXPECT_TRUE(f.h.requestsOf<SystemCommand>().empty());
}

TEST(StartFlightTest, DestroyedWhileArmingEndsWithoutTouchingIt) {
  Fixture f;
  auto running = start(f.fc->startFlight());
  f.h.pump();
  // Only the flight controller goes; the harness keeps the drone controller, so the arm it sent
  // stays pending.
  f.fc.reset();
  f.h.advance(Millis(4000));  // the arm times out
  ASSERT_TRUE(running.done());
  EXPECT_FALSE(running.value().ok());
  // The "finishAll" comes after the controller is gone, made with the coroutine's own copies of
  // the records and the address.
  EXPECT_EQ(f.flights->take(), (std::vector<std::string>{"create " + node(), "finishAll " + node()}));
}

TEST(FinishFlightTest, DisarmsAndLeavesTheRowToTheAircraftsReport) {
  Fixture f;
  f.h.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  f.activate(5);
  EXPECT_TRUE(f.h.run(f.fc->finishFlight()).ok());
  // A disarm carries 0 in place of the 1 of an arm, and 0 as the flight number.
  EXPECT_EQ(f.h.requestsOf<SystemCommand>(), std::vector<SystemCommand>{SystemCommand(SystemCommandType::arm_disarm, 0, 0)});
  EXPECT_TRUE(f.flights->take().empty());
  // The flight stays active until a status without it arrives; an accepted disarm alone does not
  // end it.
  EXPECT_EQ(f.active(), 5);
}

// ---- state snapshots ------------------------------------------------------------

TEST(DroneStateTest, HandlersSeeSnapshotsAfterTheFlightTrackingWithTheNewestData) {
  Fixture f;
  std::vector<std::pair<bool, bool>> seen;  // (has position, has status) of each current state
  std::vector<std::string> order;
  f.fc->addHandler([&](std::optional<DroneState>, DroneState current) -> Task<> {
    seen.emplace_back(current.position.has_value(), current.status.has_value());
    // Keeps how many table calls had been made when this handler ran, which shows whether tracking
    // came first.
    order.push_back(std::to_string(f.flights->calls.size()));
    // The handler does its work at once and returns an empty task from a lambda without captures,
    // so no coroutine frame depends on the handler's own captures.
    return []() -> Task<> { co_return; }();
  });
  VehiclePosition p;
  p.lat = 10;
  f.h.sendFromAircraft(p);
  f.h.pump();
  f.report(0);
  // Two messages give two snapshots; pumping after each lets the handlers finish, since a state
  // that arrives while they run is dropped.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(true, false));  // the first snapshot has only what came first
  EXPECT_EQ(seen[1], std::make_pair(true, true));
  EXPECT_EQ(order[1], "1");  // the tracking's finishAll ran before this handler
  EXPECT_EQ(f.fc->state().position->lat, 10);
}
