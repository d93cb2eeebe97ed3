/*
 * Drives a DroneController through DroneLinkHarness, which plays the aircraft: respond answers
 * requests, sendFromAircraft injects telemetry, and the messages sent are recorded for checking.
 * Two table-driven suites cover the fields a command puts on the wire and how an answer becomes a
 * Status; the single tests cover time-outs, disposal, heartbeats, data messages, telemetry streams
 * and the status text log. Time-outs are reached by advancing the harness, and telemetry reaches
 * its listeners once posted events are run after the send.
 */
#include <gtest/gtest.h>

#include "testkit/drone/drone_link_harness.h"
#include "testkit/src/log_capture.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/heartbeat_gen.h"
#include "zelkora/types/manet/node_config_erase_request_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/start_tracking_gen.h"
#include "zelkora/types/manet/status_text_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_manual_control_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace drone_test;

namespace {

// Accepts whatever request arrives, for tests where the answer itself is not the subject.
std::optional<Reply> ackOk(const MessageInfo&) { return replyWith(Ack(0, "")); }

// Only lat varies, so the stream tests can tell by it which messages arrived and in which order.
VehiclePosition position(int32_t lat) {
  VehiclePosition p;
  p.time = 1;
  p.lat = lat;
  p.lon = 2;
  return p;
}

}  // namespace

// ---- commands: what goes on the wire ------------------------------------------------

struct CommandCase {
  // Becomes the suffix of the gtest name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  // Takes the controller as an argument because the table is built before the test body creates
  // its harness.
  std::function<Task<Status>(DroneController&)> call;
  SystemCommandType cmd;
  int32_t param0;
  int32_t param1;
};

class SystemCommandTest : public ::testing::TestWithParam<CommandCase> {};

// Runs the row's call to its end, then compares the one request recorded. The count matters as
// much as the fields: a command that is acknowledged must go out once, without a resend.
TEST_P(SystemCommandTest, SendsItsFieldsAndSucceedsOnAnAckWithoutError) {
  const CommandCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = ackOk;
  Status status = h.run(c.call(*h.controller));
  EXPECT_TRUE(status.ok()) << errorMessage(status.error());
  auto sent = h.requestsOf<SystemCommand>();
  // ASSERT stops the test here, since sent[0] below would be out of range on an empty result.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].cmd, c.cmd);
  EXPECT_EQ(sent[0].param0, c.param0);
  EXPECT_EQ(sent[0].param1, c.param1);
}

// The rows pin how arguments map to param0 and param1. Arm and disarm share one command type:
// arming flight 42 gives 1 and 42, disarming gives 0 and 0. The two camera rows send the same
// param0, 3, and differ in param1, which carries the on/off flag.
INSTANTIATE_TEST_SUITE_P(
    Commands, SystemCommandTest,
    ::testing::Values(
        CommandCase{"arm", [](DroneController& d) { return d.arm(FlightId{42}); }, SystemCommandType::arm_disarm, 1, 42},
        CommandCase{"disarm", [](DroneController& d) { return d.disarm(); }, SystemCommandType::arm_disarm, 0, 0},
        CommandCase{"setMode", [](DroneController& d) { return d.setMode(ControlMode::mission); },
                    SystemCommandType::set_mode, 7, 0},
        CommandCase{"setCameraMode", [](DroneController& d) { return d.setCameraMode(CameraMode::manual); },
                    SystemCommandType::set_camera_mode, 1, 0},
        CommandCase{"takePhoto", [](DroneController& d) { return d.takePhoto(); }, SystemCommandType::take_photo, 0,
                    0},
        CommandCase{"cameraOff",
                    [](DroneController& d) { return d.sendCameraCommand(CameraCommand::calibrate_gyro, false); },
                    SystemCommandType::camera, 3, 0},
        CommandCase{"cameraOn",
                    [](DroneController& d) { return d.sendCameraCommand(CameraCommand::calibrate_gyro, true); },
                    SystemCommandType::camera, 3, 1},
        CommandCase{"calibration",
                    [](DroneController& d) { return d.sendSensorCalibrationCommand(SensorType::mag); },
                    SystemCommandType::sensor_calibration, 3, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// These two calls do not travel as SystemCommand, yet a plain Ack completes them just the same.
// Comparing the whole StartTracking also catches swapped arguments.
TEST(DroneControllerTest, TrackingAndUnregisterAreCommandsOfTheirOwnMessages) {
  DroneLinkHarness h;
  h.respond = ackOk;
  CameraControlFlags flags;
  flags.set(CameraControlFlags::tracking);
  EXPECT_TRUE(h.run(h.controller->trackObject(-1, -1, 1234, flags)).ok());
  EXPECT_TRUE(h.run(h.controller->unregister()).ok());
  auto tracking = h.requestsOf<StartTracking>();
  ASSERT_EQ(tracking.size(), 1u);
  EXPECT_EQ(tracking[0], StartTracking(-1, -1, 1234, flags));
  EXPECT_EQ(h.requestsOf<NodeConfigEraseRequest>().size(), 1u);
}

// ---- commands: how the answer is read ------------------------------------------------

struct AnswerCase {
  const char* name;
  Reply reply;
  std::optional<std::string> error;  // none: success
};

class CommandAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Sends the same disarm for each row and varies the reply alone, so a difference in the Status
// comes from how the answer is read.
TEST_P(CommandAnswerTest, AnswerGivesItsError) {
  const AnswerCase& c = GetParam();
  DroneLinkHarness h;
  h.respond = [&](const MessageInfo&) { return c.reply; };
  Status status = h.run(h.controller->disarm());
  if (!c.error) {
    EXPECT_TRUE(status.ok()) << errorMessage(status.error());
    return;
  }
  ASSERT_FALSE(status.ok());
  // A bad answer is an internal error, kept apart from a missing answer, which the time-out tests
  // below expect as a user error.
  EXPECT_TRUE(isInternalError(status.error()));
  EXPECT_FALSE(isTimeoutError(status.error()));
  // When the expected text is empty, the kind of error is checked but not its wording.
  if (!c.error->empty()) {
    EXPECT_EQ(errorMessage(status.error()), *c.error);
  }
  EXPECT_FALSE(static_cast<const InternalError&>(*status.error()).stackTrace().empty());
}

// An Ack of 0 succeeds even when it carries a text; a nonzero one hands its text over as the error
// message; a reply that decodes as another type is refused. In the truncated row the length bytes
// 9, 0, 0, 0 announce nine characters, but one follows.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommandAnswerTest,
    ::testing::Values(AnswerCase{"ackZero", replyWith(Ack(0, "ignored")), std::nullopt},
                      AnswerCase{"ackRefusal", replyWith(Ack(4, "Motors not ready")), "Motors not ready"},
                      AnswerCase{"parameterAck", replyWith(ParameterAck(0)), "Non ack response for sent command, 19"},
                      // An Ack whose text length runs past the payload: the decoder's error.
                      AnswerCase{"truncatedAck", Reply{46, Bytes{1, 9, 0, 0, 0, 'a'}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- request time-outs and teardown -------------------------------------------------

TEST(DroneControllerTest, UnansweredCommandTimesOutOnTheGuarantorWellBeforeSixSeconds) {
  DroneLinkHarness h;
  // No respond is set, so nothing answers. start hands back the task while it is still pending, so
  // the test can move time itself.
  auto running = start(h.controller->arm(FlightId{1}));
  h.advance(Millis(3500));
  ASSERT_TRUE(running.done());
  Status& status = running.value();
  // ASSERT, because the static_cast below is valid only for a UserError.
  ASSERT_TRUE(isUserError(status.error()));
  auto& user = static_cast<const UserError&>(*status.error());
  EXPECT_EQ(user.message(), "Timeout");
  EXPECT_EQ(user.level(), ZeLogLevel::error);
  // The user error wraps the technical one. The text of the cause tells which timer fired: the
  // guarantor's here, the controller's own six-second limit in the next test.
  ASSERT_TRUE(isTimeoutError(user.cause()));
  EXPECT_EQ(errorMessage(user.cause()), "Request timeout");
  EXPECT_EQ(h.requestsOf<SystemCommand>().size(), 6u);  // first send and five resends
}

TEST(DroneControllerTest, RequestThatTheGuarantorNeverSettlesEndsAfterSixSeconds) {
  FakeClock frozenTransportClock;  // never advanced: no resends, no guarantor time-out
  // The transport runs on the frozen clock while advance moves the harness's own, so the
  // controller's fallback limit is the one left to end the request.
  DroneLinkHarness h(&frozenTransportClock);
  auto running = start(h.controller->takePhoto());
  // 5900 ms and then 100 ms more pin the limit: still waiting just before six seconds, done at
  // 6000 ms.
  h.advance(Millis(5900));
  EXPECT_FALSE(running.done());
  h.advance(Millis(100));
  ASSERT_TRUE(running.done());
  auto& status = running.value();
  ASSERT_TRUE(isUserError(status.error()));
  auto& user = static_cast<const UserError&>(*status.error());
  EXPECT_EQ(user.message(), "Timeout");
  ASSERT_TRUE(isTimeoutError(user.cause()));
  EXPECT_EQ(errorMessage(user.cause()), "Unexpected Timeout - guarantor did not complete future");
  EXPECT_FALSE(user.cause()->stackTraceString().empty());
}

TEST(DroneControllerTest, DisposeWhileACommandWaitsFailsItWithTheGuarantorsError) {
  DroneLinkHarness h;
  auto running = start(h.controller->disarm());
  // Lets the send get under way, so that dispose meets a command already waiting for its answer.
  h.pump();
  ASSERT_FALSE(running.done());
  h.controller->dispose();
  // Checked without another pump: dispose must settle the waiting command before it returns.
  ASSERT_TRUE(running.done());
  EXPECT_EQ(errorMessage(running.value().error()), "Guarantor terminated");
  EXPECT_TRUE(h.controller->transport().disposed());
}

TEST(DroneControllerTest, DestroyingTheControllerWhileRequestsWaitEndsThemWithoutTouchingIt) {
  DroneLinkHarness h;
  // Three different kinds of request are left waiting, as each has to end by itself when the
  // controller goes.
  auto command = start(h.controller->arm(FlightId{3}));
  auto parameters = start(h.controller->getAllParameters());
  auto upload = start(h.controller->loadMission(Bytes{1, 2, 3}));
  h.pump();
  h.controller.reset();
  // The tasks must be done as soon as reset returns, with no turn of the event loop between.
  ASSERT_TRUE(command.done());
  ASSERT_TRUE(parameters.done());
  ASSERT_TRUE(upload.done());
  EXPECT_FALSE(command.value().ok());
  EXPECT_FALSE(parameters.value().ok());
  EXPECT_FALSE(upload.value().ok());
  // 7000 ms passes both the one-second heartbeat period and the six-second request limit, so a
  // timer left running would come due here.
  h.advance(Millis(7000));  // no timer of the controller fires into freed memory
}

TEST(DroneControllerTest, CallsAfterDisposeFailAtOnceAndSendNothing) {
  DroneLinkHarness h;
  // Answers are available, so the failure below can come only from the disposal.
  h.respond = ackOk;
  h.controller->dispose();
  h.controller->dispose();  // once is enough; twice is harmless
  auto running = start(h.controller->arm(FlightId{1}));
  ASSERT_TRUE(running.done());
  EXPECT_EQ(errorMessage(running.value().error()), "Drone controller disposed");
  h.controller->sendManualControl({1, 2, 3, 4});
  // Two seconds would cover two heartbeats, so the empty data list shows that these have stopped
  // as well as the manual control.
  h.advance(Millis(2000));
  EXPECT_TRUE(h.requests.empty());
  EXPECT_TRUE(h.data.empty());
}

// ---- heartbeat and data messages ------------------------------------------------------

TEST(DroneControllerTest, HeartbeatGoesOutEverySecondFromOneSecondAfterConstructionUntilDispose) {
  DroneLinkHarness h;
  h.advance(Millis(900));
  EXPECT_TRUE(h.dataOf<Heartbeat>().empty());
  h.advance(Millis(100));
  auto beats = h.dataOf<Heartbeat>();
  ASSERT_EQ(beats.size(), 1u);
  // The beat carries the harness clock's own tick count, read at the same instant because the
  // clock has not moved since.
  EXPECT_EQ(beats[0].time, h.clock.now().time_since_epoch().count());
  // At 3000 ms in all, the beats of seconds one, two and three have gone out.
  h.advance(Millis(2000));
  EXPECT_EQ(h.dataOf<Heartbeat>().size(), 3u);
  h.controller->dispose();
  // Three more seconds would bring the count to six if the timer had survived dispose.
  h.advance(Millis(3000));
  EXPECT_EQ(h.dataOf<Heartbeat>().size(), 3u);
}

TEST(DroneControllerTest, DataMessagesCarryTheCallersValues) {
  DroneLinkHarness h;
  CameraControlFlags flags;
  flags.set(CameraControlFlags::thermal);
  // The four values differ, so an exchanged or dropped control would show.
  h.controller->sendManualControl({-10000, 5, 0, 10000});
  h.controller->sendCameraManualControl(0.25, -0.5, 3, flags);
  h.controller->sendSetTargetLla(SetTargetLla(47.5, 8.25, 410.0));
  h.pump();
  ASSERT_EQ(h.dataOf<VehicleManualControl>().size(), 1u);
  EXPECT_EQ(h.dataOf<VehicleManualControl>()[0].controls, (std::array<int16_t, 4>{-10000, 5, 0, 10000}));
  ASSERT_EQ(h.dataOf<CameraManualControl>().size(), 1u);
  EXPECT_EQ(h.dataOf<CameraManualControl>()[0], CameraManualControl(0.25, -0.5, 3, 0, flags));
  ASSERT_EQ(h.dataOf<SetTargetLla>().size(), 1u);
  EXPECT_EQ(h.dataOf<SetTargetLla>()[0], SetTargetLla(47.5, 8.25, 410.0));
  // Data messages are not requests: they wait for no acknowledgement.
  EXPECT_TRUE(h.requests.empty());
}

// ---- telemetry streams ------------------------------------------------------------

TEST(DroneControllerTest, IdOutsideTheMessageTableHasNoStream) {
  DroneLinkHarness h;
  // An id outside the table gives an empty optional, not a stream that stays silent, so callers
  // must check before listening.
  EXPECT_FALSE(h.controller->getTelemetryStream<VehicleStatus>(26).has_value());
  EXPECT_TRUE(h.controller->getTelemetryStream<VehicleStatus>(5).has_value());
}

TEST(DroneControllerTest, EveryListenerOfAnIdGetsEachGoodMessageInALaterTurnInOrder) {
  DroneLinkHarness h;
  // Two handles obtained separately share the channel of one id, and each listener must still get
  // every good message.
  auto stream = h.controller->getTelemetryStream<VehiclePosition>();
  auto second = h.controller->getTelemetryStream<VehiclePosition>();
  std::vector<int32_t> a, b;
  std::vector<uint8_t> undecoded;
  Subscription sa = stream->listen([&](const VehiclePosition& p) { a.push_back(p.lat); });
  Subscription sb = second->listen([&](const VehiclePosition& p) { b.push_back(p.lat); });
  Subscription raw = h.controller->telemetryStream().listen([&](const MessageInfo& m) { undecoded.push_back(m.id); });

  h.sendFromAircraft(position(1));
  h.sendFromAircraft(2, Bytes{1, 2, 3});  // too short for a position
  // Sent after the bad message to show that a failed decode skips that message and leaves the
  // stream open.
  h.sendFromAircraft(position(2));
  EXPECT_TRUE(a.empty());  // not inside the transport's delivery
  runPostedEvents();
  EXPECT_EQ(a, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(b, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(undecoded, (std::vector<uint8_t>{2, 2, 2}));  // the bad one too
}

TEST(DroneControllerTest, UndecodableMessageIsLoggedWithItsIdAndType) {
  // Installed before the harness, so logging is captured from the controller's construction on.
  LogCapture log;
  DroneLinkHarness h;
  Subscription s = h.controller->getTelemetryStream<VehiclePosition>()->listen([](const VehiclePosition&) {});
  h.sendFromAircraft(2, Bytes{1});
  // Decoding happens when the listener's turn comes, so the log line does not exist before this
  // call.
  runPostedEvents();
  EXPECT_TRUE(log.contains("DroneController.getTelemetryStream failed to deserialize message id=2 as VehiclePosition"));
}

TEST(DroneControllerTest, ListenerMayDestroyTheControllerFromInsideADelivery) {
  DroneLinkHarness h;
  int seen = 0;
  Subscription s = h.controller->getTelemetryStream<VehiclePosition>()->listen([&](const VehiclePosition&) {
    ++seen;
    // Destroys the controller while its own channel is delivering. Both positions are queued for
    // the same turn, so the second must be dropped, leaving seen at 1.
    h.controller.reset();
  });
  h.sendFromAircraft(position(1));
  h.sendFromAircraft(position(2));
  runPostedEvents();
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(h.controller);
}

TEST(DroneControllerTest, StreamOfTheWrongTypeForAnIdYieldsNothing) {
  DroneLinkHarness h;
  // Id 2 carries VehiclePosition. The handle is still given out, because the type is checked for
  // each message: messageAs finds no VehicleStatus and the message is skipped.
  auto stream = h.controller->getTelemetryStream<VehicleStatus>(2);
  int seen = 0;
  Subscription s = stream->listen([&](const VehicleStatus&) { ++seen; });
  h.sendFromAircraft(position(1));
  runPostedEvents();
  EXPECT_EQ(seen, 0);
}

TEST(DroneControllerTest, StatusTextsAreCollectedEachWithALineBreak) {
  DroneLinkHarness h;
  int notified = 0;
  Subscription s = h.controller->totalStatusText().addListener([&] { ++notified; });
  h.sendFromAircraft(StatusText(1, VehicleStatusTextSeverity{}, "A"));
  h.sendFromAircraft(StatusText(2, VehicleStatusTextSeverity{}, "B"));
  runPostedEvents();
  EXPECT_EQ(h.controller->totalStatusText().text(), "A\nB\n");
  // One notification for each text, even though both are delivered by a single run of posted
  // events.
  EXPECT_EQ(notified, 2);
}

// A faulty aircraft repeating a status text in a loop: the log keeps its newest texts
// within its bounds, whatever the number sent, oldest out first.
TEST(DroneControllerTest, TheStatusTextLogKeepsTheNewestTextsWithinItsBounds) {
  DroneLinkHarness h;
  const std::string repeated(200, 'x');
  // 1005 texts, numbered 0 to 1004. Each has 201 to 204 bytes, so 1000 of them stay below
  // kMaxBytes and the count limit alone decides what goes.
  const size_t sent = StatusTextLog::kMaxTexts + 5;
  for (size_t i = 0; i < sent; ++i) {
    h.sendFromAircraft(StatusText(uint32_t(i), VehicleStatusTextSeverity{}, std::to_string(i) + repeated));
    // Delivers in batches, so the log is also trimmed between sends; the call after the loop
    // delivers the last four.
    if (i % 100 == 0) runPostedEvents();
  }
  runPostedEvents();
  const StatusTextLog& log = h.controller->totalStatusText();
  EXPECT_EQ(log.appended(), sent);
  ASSERT_EQ(log.texts().size(), StatusTextLog::kMaxTexts);
  EXPECT_EQ(log.texts().front(), "5" + repeated);
  EXPECT_EQ(log.texts().back(), std::to_string(sent - 1) + repeated);
  // 1005 appended less 1000 kept: texts 0 to 4 are gone and number 5 is the oldest.
  EXPECT_EQ(log.firstKept(), 5u);
}

TEST(DroneControllerTest, DisposeEndsEveryStreamAndLaterStreamsEndAtOnce) {
  DroneLinkHarness h;
  auto stream = h.controller->getTelemetryStream<VehiclePosition>();
  int messages = 0, done = 0;
  Subscription s = stream->listen([&](const VehiclePosition&) { ++messages; }, [&] { ++done; });
  h.sendFromAircraft(position(1));  // not yet delivered: dropped by dispose
  h.controller->dispose();
  runPostedEvents();
  EXPECT_EQ(messages, 0);
  // onDone is expected once, although the message queued before it was dropped.
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(h.controller->transport().disposed());
  EXPECT_TRUE(h.controller->telemetryStream().closed());
  EXPECT_TRUE(h.controller->outgoingMessages().closed());
  int lateDone = 0;
  Subscription late =
      h.controller->getTelemetryStream<VehiclePosition>()->listen([](const VehiclePosition&) {}, [&] { ++lateDone; });
  // No posted events are run: listening on a closed channel calls onDone inside listen itself.
  EXPECT_EQ(lateDone, 1);
}

TEST(DroneControllerTest, OutgoingMessagesCarryEverySendIncludingResends) {
  DroneLinkHarness h;
  std::vector<uint8_t> ids;
  Subscription s = h.controller->outgoingMessages().listen([&](const MessageInfo& m) { ids.push_back(m.id); });
  auto running = start(h.controller->takePhoto());
  // Stays below the one-second heartbeat period, so the single heartbeat in the list is the one
  // sent by hand below.
  h.advance(Millis(600));  // one resend
  h.controller->sendHeartbeat();
  // Checked without running posted events after the last send. The photo command appears twice
  // under its id 37, first send and resend, followed by the heartbeat's id 1.
  EXPECT_EQ(ids, (std::vector<uint8_t>{37, 37, 1}));
}
