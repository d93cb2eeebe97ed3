// The drone controller over a real transport on 127.0.0.1 against the aircraft-side peer.
#include <gtest/gtest.h>

#include <cstring>

#include "testkit/drone/loopback_link.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/binary_data_ack_gen.h"
#include "zelkora/types/manet/binary_data_gen.h"
#include "zelkora/types/manet/heartbeat_gen.h"
#include "zelkora/types/manet/mission_start_ack_gen.h"
#include "zelkora/types/manet/mission_start_gen.h"
#include "zelkora/types/manet/parameter_ack_gen.h"
#include "zelkora/types/manet/parameter_request_gen.h"
#include "zelkora/types/manet/parameter_update_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace loopback;

namespace {

std::string text(const ErrorPtr& e) {
  if (auto* u = dynamic_cast<const UserError*>(e.get())) return u->message();
  if (auto* i = dynamic_cast<const InternalError*>(e.get())) return i->message();
  return e ? e->format() : "<none>";
}

// The float's four bytes, in host order, serve as value and default alike, so two records built
// from the same name and number are expected to compare equal.
ParameterValue floatRecord(std::string name, float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return ParameterValue(std::move(name), ParameterValueType::float32, b, b, ParameterSpace::user);
}

}  // namespace

TEST(DroneControllerLoopbackTest, ArmIsAcknowledged) {
  LoopbackLink l;
  l.peer->setRequestHandler([](const MessageInfo&) { return std::optional(message(Ack(0, ""))); });
  auto status = l.run(l.controller->arm(FlightId{17}));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok()) << text(status->error());
  auto commands = receivedOf<SystemCommand>(*l.peer, MessageClass::request);
  ASSERT_EQ(commands.size(), 1u);
  // The flight id passed to arm, 17, must arrive as the last argument of the command.
  EXPECT_EQ(commands[0], SystemCommand(SystemCommandType::arm_disarm, 1, 17));
}

TEST(DroneControllerLoopbackTest, UnansweredCommandTimesOut) {
  LoopbackLink l;  // no request handler: the aircraft stays silent
  auto status = l.run(l.controller->setMode(ControlMode::land));
  ASSERT_TRUE(status.has_value());
  // Has to be an ASSERT: the static_cast below is valid only when the error really is a UserError.
  ASSERT_TRUE(isUserError(status->error()));
  EXPECT_EQ(text(status->error()), "Timeout");
  // The timeout is wrapped: the outer error carries the text "Timeout", and its cause is what
  // identifies it as a timeout.
  EXPECT_TRUE(isTimeoutError(static_cast<const UserError&>(*status->error()).cause()));
}

TEST(DroneControllerLoopbackTest, NonAckAnswerIsAnError) {
  LoopbackLink l;
  // A ParameterAck with 0 means success to setParameter, but takePhoto must reject it because of
  // its type, whatever code it holds.
  l.peer->setRequestHandler([](const MessageInfo&) { return std::optional(message(ParameterAck(0))); });
  auto status = l.run(l.controller->takePhoto());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(text(status->error()), "Non ack response for sent command, 19");
}

TEST(DroneControllerLoopbackTest, FullParameterDownloadOverSeveralPagesAndAChange) {
  LoopbackLink l;
  std::vector<ParameterValue> table;
  // Halves are exact in a float, so no rounding blurs the comparison: PARAM_21 holds 10.5.
  for (int i = 0; i < 23; ++i) table.push_back(floatRecord("PARAM_" + std::to_string(i), float(i) / 2));
  std::vector<ParameterValue> changed;
  l.peer->setRequestHandler([&](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    if (m.id == ParameterRequest::messageId) {
      auto ask = *ParameterRequest::deserialize(m.payload.view()).message;
      Bytes page;
      // Stops at the end of the table or after the requested count, whichever comes first. At
      // offset 20 with a count of 10 it ends at 23 with three records, and an offset past the end
      // gives an empty page.
      for (size_t i = ask.offs; i < table.size() && i < size_t(ask.offs) + ask.count; ++i) {
        Bytes r = serializeToBytes(table[i]);
        page.insert(page.end(), r.begin(), r.end());
      }
      // The total is that of the whole table, not of this page; the controller keeps asking until
      // it has reached it.
      return message(ParameterUpdate(ask.offs, uint16_t(table.size()), page));
    }
    // The same message type works in both directions: above it carries a page to the controller,
    // here it carries a change to the aircraft. Reading one record is enough, as setParameter
    // sends just one.
    if (m.id == ParameterUpdate::messageId) {
      auto update = *ParameterUpdate::deserialize(m.payload.view()).message;
      changed.push_back(*ParameterValue::deserialize(update.params).message);
      return message(ParameterAck(0));
    }
    return std::nullopt;
  });
  auto all = l.run(l.controller->getAllParameters());
  ASSERT_TRUE(all.has_value());
  ASSERT_TRUE(all->ok()) << text(all->error());
  EXPECT_EQ((*all)->size(), 23u);
  EXPECT_EQ((*all)->at("PARAM_21"), table[21]);
  // 23 records in pages of 10 take requests at offsets 0, 10 and 20.
  EXPECT_EQ(receivedOf<ParameterRequest>(*l.peer, MessageClass::request).size(), 3u);

  auto status = l.run(l.controller->setParameter(floatRecord("PARAM_3", 9.5f)));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->ok()) << text(status->error());
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], floatRecord("PARAM_3", 9.5f));
}

TEST(DroneControllerLoopbackTest, MissionIsUploadedAndStartedByItsHash) {
  LoopbackLink l;
  // Empty until an upload succeeds. An empty optional equals no hash, so a start before that would
  // be answered with 0xFFFF.
  std::optional<int64_t> storedHash;
  l.peer->setRequestHandler([&](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    if (m.id == BinaryData::messageId) {
      auto data = *BinaryData::deserialize(m.payload.view()).message;
      // Accepts only a transfer that holds the whole mission, so the 900 bytes must come in one
      // message.
      if (data.total_size != data.payload.size()) return message(BinaryDataAck(1));
      storedHash = data.data_hash;
      return message(BinaryDataAck(0));
    }
    if (m.id == MissionStart::messageId) {
      auto start = *MissionStart::deserialize(m.payload.view()).message;
      // 0xFFFF is the refusing counter; another value, such as the 1 here, counts as a start.
      return message(MissionStartAck(storedHash == start.mission_hash ? 1 : 0xFFFF));
    }
    return std::nullopt;
  });
  Bytes mission(900);
  for (size_t i = 0; i < mission.size(); ++i) mission[i] = uint8_t(i * 7);
  auto hash = l.run(l.controller->loadMission(mission));
  ASSERT_TRUE(hash.has_value());
  ASSERT_TRUE(hash->ok()) << text(hash->error());
  // The first star opens the optional returned by run, the second the result inside it.
  EXPECT_EQ(**hash, DroneController::fnv1a64(mission));
  auto started = l.run(l.controller->startMission(**hash));
  ASSERT_TRUE(started.has_value());
  EXPECT_TRUE(started->ok()) << text(started->error());
  auto wrong = l.run(l.controller->startMission(**hash + 1));
  ASSERT_TRUE(wrong.has_value());
  EXPECT_EQ(text(wrong->error()), "Mission start ack error");
}

TEST(DroneControllerLoopbackTest, TelemetryStreamsByIdDeliverDecodedMessages) {
  LoopbackLink l;
  std::vector<int32_t> lats;
  std::vector<int32_t> flights;
  Subscription p = l.controller->getTelemetryStream<VehiclePosition>()->listen(
      [&](const VehiclePosition& m) { lats.push_back(m.lat); });
  Subscription s = l.controller->getTelemetryStream<VehicleStatus>()->listen(
      [&](const VehicleStatus& m) { flights.push_back(m.flight_id); });
  for (int32_t i = 1; i <= 3; ++i) {
    VehiclePosition pos;
    pos.lat = 470000000 + i;
    l.peer->sendData(message(pos));
  }
  VehicleStatus status;
  status.flight_id = 8;
  l.peer->sendData(message(status));
  // Messages cross a real socket, so arrival has to be awaited before the vectors are compared.
  ASSERT_TRUE(waitFor([&] { return lats.size() == 3 && flights.size() == 1; }));
  EXPECT_EQ(lats, (std::vector<int32_t>{470000001, 470000002, 470000003}));
  EXPECT_EQ(flights, std::vector<int32_t>{8});
}

TEST(DroneControllerLoopbackTest, HeartbeatCadenceOnTheFakeClock) {
  LoopbackLink l;
  l.advance(Millis(900));
  EXPECT_TRUE(receivedOf<Heartbeat>(*l.peer, MessageClass::data).empty());
  l.advance(Millis(100));
  ASSERT_TRUE(waitFor([&] { return receivedOf<Heartbeat>(*l.peer, MessageClass::data).size() == 1; }));
  l.advance(Millis(3000));
  ASSERT_TRUE(waitFor([&] { return receivedOf<Heartbeat>(*l.peer, MessageClass::data).size() == 4; }));
  auto beats = receivedOf<Heartbeat>(*l.peer, MessageClass::data);
  // One heartbeat is due per 1000 ms, and 1'000'000 between stamps makes their unit the
  // microsecond. The last three fall within a single advance of 3000 ms, so the exact gaps hold
  // only if each beat is stamped with its own due time rather than the end of the step.
  for (size_t i = 1; i < beats.size(); ++i) EXPECT_EQ(beats[i].time - beats[i - 1].time, 1'000'000);
}
