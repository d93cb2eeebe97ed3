// The maintenance pages over a real drone controller whose socket is scripted (no
// network, fake time), reached through the provider of the active DroneManager as the
// service manager publishes it.
#include <gtest/gtest.h>

#include <cstring>

#include "kelvane/app/maintenance/calibration_state.h"
#include "kelvane/flight/flight_controller.h"
#include "kelvane/app/maintenance/parameter_editor_state.h"
#include "testkit/drone/drone_link_harness.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/system_command_gen.h"

namespace {

using namespace drone_test;

// Every call completes at once, with no flight or with success, so a flight controller can be
// built without any storage behind it.
class NoFlights : public FlightRecords {
 public:
  Task<Result<std::optional<Flight>>> createFlight(NodeAddress, std::set<qint64>, std::optional<double>) override {
    co_return std::optional<Flight>();
  }
  Task<Status> markFlightFinished(FlightId) override { co_return Status{}; }
  Task<Status> markActiveFlightsFinished(NodeAddress) override { co_return Status{}; }
  Task<Result<std::optional<Flight>>> getFlightById(FlightId) override { co_return std::optional<Flight>(); }
};

// Puts the same four bytes in as value and default, so a fresh record counts as unmodified. A test
// that needs them to differ sets the default itself.
ParameterValue intRecord(std::string name, int32_t v, ParameterSpace space = ParameterSpace::user) {
  Bytes bytes(4);
  std::memcpy(bytes.data(), &v, 4);
  return ParameterValue(std::move(name), ParameterValueType::int32, bytes, bytes, space);
}

// Joins the serialized records end to end with nothing between them, the form in which a
// ParameterUpdate carries its page.
Bytes recordsBytes(const std::vector<ParameterValue>& records) {
  Bytes out;
  for (auto& r : records) {
    Bytes b = serializeToBytes(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Answers each parameter request with the page of `table` it asks for.
std::optional<Reply> pageOf(const std::vector<ParameterValue>& table, const MessageInfo& request) {
  auto ask = decodeAs<ParameterRequest>(request);
  if (!ask) return std::nullopt;
  std::vector<ParameterValue> page;
  // Stops at the end of the table or of the requested range, whichever comes first: of 12 records,
  // offset 10 and count 10 give records 10 and 11. An offset past the end gives an empty page,
  // which still states the full total.
  for (size_t i = ask->offs; i < table.size() && i < size_t(ask->offs) + ask->count; ++i) page.push_back(table[i]);
  return replyWith(ParameterUpdate(ask->offs, uint16_t(table.size()), recordsBytes(page)));
}

class AircraftLinkTest : public ::testing::Test {
 protected:
  AircraftLinkTest() {
    // The flight controller refers to the drone controller itself, so it has to be built before
    // link.controller is moved into the manager.
    auto flightController = std::make_unique<FlightController>(*link.controller, std::make_shared<NoFlights>());
    manager = std::make_shared<DroneManager>(RegisteredDrone{QString(), kAircraft, QDateTime::currentDateTime()},
                                             std::move(link.controller), std::move(flightController));
    managerHolder.set(manager);
    reports = reporter.listen([this](const UserErrorReport& r) { shown.push_back(r.message.toStdString()); });
  }
  ~AircraftLinkTest() override {
    // The page goes first, while the provider and holder it was given still work. The holder then
    // drops its reference to the manager before the fixture drops its own.
    page.reset();
    managerHolder.set(nullptr);
    manager.reset();
  }

  ParameterEditorState& openEditor() {
    page = std::make_unique<ParameterEditorState>(provider, developerMode, keyboard, reporter, link.clock);
    // Advancing by zero runs what is due now without moving the clock, so the times a test
    // advances afterwards count from the opening of the page.
    link.clock.advance(Millis(0));
    link.pump();
    return *page;
  }

  // The order of the fields matters: the provider is built on managerHolder and the reporter on
  // the link's clock. The page is given references to several of them, so it stands last and would
  // be destroyed first.
  DroneLinkHarness link;
  std::shared_ptr<DroneManager> manager;
  ValueHolder<std::shared_ptr<DroneManager>> managerHolder{nullptr};
  ActiveMaintenanceAircraftProvider provider{managerHolder};
  ValueHolder<bool> developerMode{false};
  ValueHolder<bool> keyboard{false};
  UserReporter reporter{link.clock};
  std::vector<std::string> shown;
  Subscription reports;
  std::unique_ptr<ParameterEditorState> page;
};

}  // namespace

// The variable first keeps the old aircraft alive to the end, so the new one cannot take its
// address and the last comparison really tells two objects apart.
TEST_F(AircraftLinkTest, TheProviderKeepsOneAircraftPerManager) {
  MaintenanceAircraftPtr first = provider.value();
  ASSERT_TRUE(first);
  managerHolder.set(manager);  // same manager: no change
  EXPECT_EQ(provider.value(), first);
  managerHolder.set(nullptr);
  EXPECT_FALSE(provider.value());
  managerHolder.set(manager);
  EXPECT_TRUE(provider.value());
  EXPECT_NE(provider.value(), first);  // a new activation is another aircraft
}

TEST_F(AircraftLinkTest, ADisposedManagerFailsInsteadOfSending) {
  MaintenanceAircraftPtr aircraft = provider.value();
  // The aircraft was taken before the manager was disposed and is still held, so the failure has
  // to come from the send itself and not from an empty provider.
  manager->dispose();
  Status s = link.run(aircraft->sendSensorCalibrationCommand(SensorType::gyro));
  EXPECT_EQ(errorMessage(s.error()), "Drone controller disposed");
}

TEST_F(AircraftLinkTest, TwoRecordsOfOneNameGiveOneRowWithTheLaterValues) {
  std::vector<ParameterValue> table;
  // Eleven names, P0 to P10, and a twelfth record that repeats P1. The reply's total counts
  // records, 12, while the editor must end with 11 entries.
  for (int i = 0; i < 11; ++i) table.push_back(intRecord("P" + std::to_string(i), i));
  table.push_back(intRecord("P1", 99));  // on the second page
  link.respond = [table](const MessageInfo& r) { return pageOf(table, r); };
  openEditor();
  link.advance(Millis(500));
  ASSERT_FALSE(page->isLoading());
  EXPECT_EQ(page->entryCount(), 11);
  EXPECT_EQ(std::get<int64_t>(page->parameter("P1")->value), 99);
}

TEST_F(AircraftLinkTest, AnotherReplyToTheRequestShowsInternalError) {
  // An Ack is a well-formed reply, only not the ParameterUpdate that was asked for, so loading
  // must end on the wrong type and not by running out of time.
  link.respond = [](const MessageInfo&) { return replyWith(Ack(0, "")); };
  openEditor();
  link.advance(Millis(500));
  EXPECT_EQ(page->loadError(), "Internal error");
}

TEST_F(AircraftLinkTest, NoAnswerShowsTimeout) {
  // No respond function is set, so the request stays unanswered. The page must still be loading
  // here and stop only through the passing of fake time.
  openEditor();
  EXPECT_TRUE(page->isLoading());
  link.advance(Millis(8000));
  EXPECT_FALSE(page->isLoading());
  EXPECT_EQ(page->loadError(), "Timeout");
}

TEST_F(AircraftLinkTest, CommitSendsOneParameterUpdateAndReadsTheAck) {
  std::vector<ParameterValue> table{intRecord("RATE", 3)};
  uint8_t ackCode = 0;
  // The message id tells a write from a read. The lambda captures by reference, so changing
  // ackCode later changes the answer to the next commit.
  link.respond = [&](const MessageInfo& r) -> std::optional<Reply> {
    if (r.id == ParameterUpdate::messageId) return replyWith(ParameterAck(ackCode));
    return pageOf(table, r);
  };
  openEditor();
  link.advance(Millis(300));
  ASSERT_EQ(page->entryCount(), 1);

  ackCode = 3;
  page->startEdit("RATE");
  page->editTextEdited("12", 2);
  page->commit();
  link.advance(Millis(300));
  // The error's whole formatted text (its first line, then where it was made).
  EXPECT_TRUE(page->editError().startsWith("Internal error. Parameter ack error - 3")) << page->editError().toStdString();
  ackCode = 0;
  // Commits again without typing: the refused edit must still be open and hold its 12.
  page->commit();
  link.advance(Millis(300));
  EXPECT_FALSE(page->isEditing());
  // The scripted table still says 3, so the 12 can only come from the edit that was acknowledged,
  // not from reading the table again.
  EXPECT_EQ(std::get<int64_t>(page->parameter("RATE")->value), 12);
  auto updates = link.requestsOf<ParameterUpdate>();
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().offs, 0);
  EXPECT_EQ(updates.back().total_count, 1);
  ParameterValue expected = intRecord("RATE", 12);
  // intRecord made the default 12 as well. The update must carry the new value with the old
  // default, so the default is put back to 3 before the bytes are compared.
  expected.default_value = intRecord("RATE", 3).value;
  EXPECT_EQ(updates.back().params, serializeToBytes(expected));
}

TEST_F(AircraftLinkTest, CalibrationSendsTheSystemCommandsAndReportsARefusalWithoutReason) {
  ValueHolder<StatusTextLogView> statusText;
  CalibrationState calibration(provider, statusText, reporter);
  // The refusal carries the text "Busy", and the expected messages at the end show that the pilot
  // is not told it.
  link.respond = [](const MessageInfo&) { return replyWith(Ack(1, "Busy")); };
  calibration.pressButton(1);  // sensor Accel
  calibration.pressButton(3);  // gimbal Enable
  link.advance(Millis(300));
  auto commands = link.requestsOf<SystemCommand>();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].cmd, SystemCommandType::sensor_calibration);
  EXPECT_EQ(commands[0].param0, 2);
  EXPECT_EQ(commands[0].param1, -1);
  EXPECT_EQ(commands[1].cmd, SystemCommandType::camera);
  EXPECT_EQ(commands[1].param0, 0);
  EXPECT_EQ(commands[1].param1, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"Failed to start drone calibration", "Failed to start camera calibration"}));
}
