// Replays of an earlier flight against a real restart of the aircraft, on the scripted
// link: what the controller's status stream delivers.
#include <gtest/gtest.h>

#include "testkit/aircraft/test_aircraft_answers.h"
#include "testkit/drone/drone_link_harness.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_request_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace drone_test;

namespace {

Bytes statusPayload(bool armed) {
  VehicleStatus s;
  if (armed) s.flags.set(VehicleStatusFlags::armed);
  return serializeToBytes(s);
}

struct StatusLink {
  DroneLinkHarness h;
  std::vector<bool> armed;  // every status delivered, in order
  Subscription sub = h.controller->getTelemetryStream<VehicleStatus>()->listen(
      [this](const VehicleStatus& s) { armed.push_back(s.flags.has(VehicleStatusFlags::armed)); });
  size_t probes = 0;

  StatusLink() {
    h.respond = [this](const MessageInfo& request) -> std::optional<Reply> {
      if (request.id != VehicleDevicesDescriptionRequest::messageId) return std::nullopt;
      ++probes;
      return replyWith(Ack(0, ""));
    };
  }
  // Ten statuses a second for `ms`, each step also delivering `extra` (a replay) when given.
  void fly(AircraftCodec& aircraft, bool isArmed, int ms, const std::function<void()>& extra = {}) {
    for (int t = 0; t < ms; t += 100) {
      h.socket->deliver(aircraft.dataDatagram(VehicleStatus::messageId, statusPayload(isArmed)), h.aircraftPath);
      if (extra) extra();
      h.advance(Millis(100));
    }
  }
};

}  // namespace

// An earlier armed flight, captured, is replayed while the aircraft sits disarmed and
// keeps reporting: not one armed status gets through, and the link is not reset.
TEST(ReplayRestartTest, ReplayedStatusesOfAnEarlierFlightDoNotArmTheAircraft) {
  StatusLink l;
  std::vector<Bytes> captured;
  for (int i = 0; i < 30; ++i) {
    captured.push_back(l.h.aircraft.dataDatagram(VehicleStatus::messageId, statusPayload(true)));
    l.h.socket->deliver(captured.back(), drone_test::kAircraftPath);
    l.h.advance(Millis(100));
  }
  l.fly(l.h.aircraft, false, 15000);  // disarmed, beyond the 12 s window
  l.armed.clear();
  size_t next = 0;
  l.fly(l.h.aircraft, false, 6000, [&] {
    l.h.socket->deliver(captured[next++ % captured.size()], Endpoint{"10.0.0.66", 7666});
  });
  EXPECT_EQ(l.armed, std::vector<bool>(60, false));
  EXPECT_EQ(l.h.controller->peerStats().resets, 0);
}

// The aircraft restarts and numbers from 1 again: after two seconds the station asks it,
// it answers, and its statuses are followed from then on. With its socket re-bound it
// comes back from a new port, the old one dead: the probe reaches it there, and its answer
// teaches the new path.
class ReplayRestartPath : public ::testing::TestWithParam<bool> {};

TEST_P(ReplayRestartPath, RestartedAircraftIsFollowedOnceItAnswers) {
  const bool newPort = GetParam();
  StatusLink l;
  l.fly(l.h.aircraft, true, 3000);
  l.h.advance(Millis(13000));  // switched off; the window expires
  if (newPort) {
    l.h.aircraftPath = Endpoint{"10.0.0.2", 7002};
    l.h.onlyToAircraftPath = true;
  }
  AircraftCodec restarted(drone_test::kAircraft, drone_test::kStation, drone_test::testCipher());
  l.armed.clear();
  l.fly(restarted, false, 4000);
  EXPECT_GE(l.probes, 1u);
  EXPECT_EQ(l.h.controller->peerStats().resets, 1);
  ASSERT_GE(l.armed.size(), 15u);
  EXPECT_EQ(l.armed, std::vector<bool>(l.armed.size(), false));
  if (newPort) {
    const auto& endpoints = l.h.controller->transport().endpoints();
    EXPECT_NE(std::find(endpoints.begin(), endpoints.end(), l.h.aircraftPath), endpoints.end());
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplayRestartPath, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "onANewPort" : "onItsPort"); });

// The aircraft is gone; a replayer on another path sends captured statuses and captured
// answers to every request of the earlier flight. It gets the probes and nothing else,
// no status gets through and the link is never reset.
TEST(ReplayRestartTest, ReplayerOnAnotherPathGetsOnlyTheProbesAndNeverResetsTheLink) {
  StatusLink l;
  std::vector<Bytes> captured;
  for (int i = 0; i < 30; ++i) {
    captured.push_back(l.h.aircraft.dataDatagram(VehicleStatus::messageId, statusPayload(true)));
    l.h.socket->deliver(captured.back(), l.h.aircraftPath);
    l.h.advance(Millis(100));
  }
  // Whatever the aircraft answered meanwhile is captured too.
  captured.insert(captured.end(), l.h.replies.begin(), l.h.replies.end());
  l.h.onlyToAircraftPath = true;
  l.h.aircraftPath = Endpoint{"10.0.0.99", 1};  // switched off: reached nowhere
  l.h.advance(Millis(13000));
  l.armed.clear();
  const Endpoint replayer{"10.0.0.66", 7666};
  size_t next = 0;
  for (int t = 0; t < 30000; t += 100) {
    l.h.socket->deliver(captured[next++ % captured.size()], replayer);
    l.h.advance(Millis(100));
  }
  EXPECT_TRUE(l.armed.empty());
  EXPECT_EQ(l.h.controller->peerStats().resets, 0);
  size_t probesToReplayer = 0;
  for (const auto& s : l.h.strayed) {
    if (Endpoint{s.address, s.port} != replayer) continue;
    auto opened = l.h.aircraft.open(SharedBytes(s.bytes));
    ASSERT_TRUE(bool(opened));
    for (const auto& m : opened->messages) {
      EXPECT_EQ(m.header.messageClass, MessageClass::request);
      EXPECT_EQ(m.messageInfo.id, VehicleDevicesDescriptionRequest::messageId);
    }
    ++probesToReplayer;
  }
  EXPECT_GE(probesToReplayer, 1u);
}

// The test kit's aircraft, which the station is tried with by hand, answers the station's
// restart probe as every aircraft does: its restart is followed.
TEST(ReplayRestartTest, TestKitAircraftAnswersTheProbeSoItsRestartIsFollowed) {
  StatusLink l;
  TestAircraftCommands commands;
  l.h.respond = [&](const MessageInfo& request) -> std::optional<Reply> {
    std::optional<QuelmoProtocolMessage> answer = answerStationRequest(request, commands);
    if (!answer) return std::nullopt;
    return Reply{answer->id(), serializeToBytes(answer->message())};
  };
  l.fly(l.h.aircraft, false, 3000);
  l.h.advance(Millis(500));  // stopped, and started again
  AircraftCodec restarted(drone_test::kAircraft, drone_test::kStation, drone_test::testCipher());
  l.armed.clear();
  l.fly(restarted, false, 4000);
  EXPECT_EQ(l.h.controller->peerStats().resets, 1);
  EXPECT_GE(l.armed.size(), 15u);
}
