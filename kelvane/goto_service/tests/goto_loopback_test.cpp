// A go-to end to end: the station's DroneController over its transport on 127.0.0.1
// against the test kit's aircraft-side peer. The peer checks the mission bytes it
// receives and the order of the mode, upload, start and camera requests. Link time
// (guarantor, request time-outs, heartbeats) runs on a fake clock; every real wait for a
// datagram or the database is bounded.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "testkit/transport/aircraft_peer.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/goto_service/goto_service.h"
#include "kelvane/goto_service/tests/goto_test_support.h"
#include "proto/zelkora/proto/manet/proto_gen.h"
#include "varsk_transport/src/transport.h"

namespace goto_loopback_test {
using namespace goto_test;

namespace {

const char* kKeyHex = "3C7A19E0D4B28F6512AB90CD34EF5617";
const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);

template <typename T>
std::optional<T> decodeAs(const MessageInfo& info) {
  if (info.id != T::messageId) return std::nullopt;
  Decoded<T> d = T::deserialize(info.payload.view());
  if (!d.ok()) return std::nullopt;
  return *d.message;
}


class GotoLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok);
    ASSERT_TRUE(router.start(UDPConfig{"127.0.0.1", 0}).ok());
    auto p = AircraftPeer::start({kAircraft, kStation, kKeyHex, &world.clock});
    ASSERT_TRUE(p);
    peer = std::move(*p);
    peer->setStation(*router.localEndpoint());
    peer->setRequestHandler([this](const MessageInfo& m) { return answer(m); });
    auto transport =
        std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(*AesGcmCipher::fromHexKey(kKeyHex)),
                                    std::make_unique<Guarantor>(), kStation, kAircraft, router, world.clock);
    controller = std::make_unique<DroneController>(kAircraft, std::move(transport), world.clock);
    // The aircraft speaks first, so that the station learns where it is.
    peer->sendData(250, Bytes{0});
    ASSERT_TRUE(spinUntil([&] { return !controller->transport().endpoints().empty(); }, 3000));
  }
  void TearDown() override {
    service.reset();
    holder.set(nullptr);
    controller.reset();
  }

  // The aircraft's answers: every command acknowledged, uploads and starts accepted.
  std::optional<QuelmoProtocolMessage> answer(const MessageInfo& m) {
    switch (m.id) {
      case SystemCommand::messageId:
        return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
      case BinaryData::messageId:
        return QuelmoProtocolMessage::of(BinaryDataAck::messageId, BinaryDataAck(uploadError));
      case MissionStart::messageId:
        return QuelmoProtocolMessage::of(MissionStartAck::messageId, MissionStartAck(1));
      default:
        return std::nullopt;
    }
  }

  // The requests the peer received, each once (resends dropped), in order.
  std::vector<MessageInfo> requests() const {
    std::vector<MessageInfo> out;
    std::set<uint32_t> seen;
    for (const auto& r : peer->received())
      if (r.messageClass == MessageClass::request && seen.insert(r.sequence).second) out.push_back(r.messageInfo);
    return out;
  }

  // Runs the task on the event loop; link time moves on in 100 ms steps only while
  // nothing else happens, at most `limit` of it.
  template <typename T>
  std::optional<T> run(Task<T> task, Millis limit = Millis(8000)) {
    auto state = std::make_shared<std::optional<T>>();
    auto wrap = [](Task<T> t, std::shared_ptr<std::optional<T>> out) -> Task<> { out->emplace(co_await std::move(t)); };
    auto runner = wrap(std::move(task), state);
    for (Millis t{0}; !state->has_value() && t < limit; t += Millis(100)) {
      spinUntil([&] { return state->has_value(); }, 30);
      if (!state->has_value()) world.clock.advance(Millis(100));
    }
    return *state;
  }

  void makeService() {
    holder.set(std::make_shared<DroneControllerGotoAircraft>(*controller));
    service = std::make_unique<GotoService>(*world.terrain, *world.targets,
                                            GotoAircraftSource{&holder, [this] { return holder.value(); }},
                                            FlightRules::defaults());
  }

  GotoWorld world;
  UDPRouter router{false, world.clock};
  std::unique_ptr<AircraftPeer> peer;
  std::unique_ptr<DroneController> controller;
  ValueNotifier<std::shared_ptr<GotoAircraft>> holder;
  std::unique_ptr<GotoService> service;
  uint8_t uploadError = 0;
};

const GotoLatLng kStart{47.397, 8.545};
const GotoLatLng kTarget{47.3977419, 8.5455938};
// The climb at the aircraft's position to 500 m, then the hover at the target for 300 s.
const char* const kGroundMission =
    "0216000000503540"
    "1c10dd170520a107008d20000000000000ff7f"
    "011b0000004b52401c42f4170520a107008d2000000000000000a3e11100ff7f";

TEST_F(GotoLoopbackTest, GotoFromTheGroundReachesTheAircraftInOrder) {
  ASSERT_TRUE(world.loadTileAt(kStart.lat, kStart.lon, 480));
  ASSERT_TRUE(world.loadTileAt(kTarget.lat, kTarget.lon, 480));
  makeService();
  auto result = run(service->gotoPoint(true, 431.0, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon));
  ASSERT_TRUE(result) << "go-to did not finish";
  ASSERT_TRUE(result->ok()) << result->error()->format();

  auto got = requests();
  ASSERT_EQ(got.size(), 4u);
  auto mode = decodeAs<SystemCommand>(got[0]);
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->cmd, SystemCommandType::set_mode);
  EXPECT_EQ(mode->param0, 10);

  auto upload = decodeAs<BinaryData>(got[1]);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->binary_data_type, BinaryDataType::mission);
  EXPECT_EQ(toHex(upload->payload), kGroundMission);
  EXPECT_EQ(upload->offs, 0u);
  EXPECT_EQ(upload->total_size, 59u);
  // FNV-1a of the 59 bytes, as the aircraft computes it.
  EXPECT_EQ(static_cast<uint64_t>(upload->data_hash), 0xee4c7180ec52f4a5ull);

  auto start = decodeAs<MissionStart>(got[2]);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->mission_hash, upload->data_hash);
  EXPECT_EQ(start->resume, 0);
  EXPECT_EQ(start->start_offset, 0);

  auto camera = decodeAs<SystemCommand>(got[3]);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->cmd, SystemCommandType::set_camera_mode);
  EXPECT_EQ(camera->param0, 0);

  const GotoTargetRecord expected{kAircraft, kTarget.lat, kTarget.lon, 500};
  EXPECT_EQ(service->gotoTarget().value(), expected);
  EXPECT_EQ(world.stored(kAircraft), expected);

  // The aircraft flies in go-to mode, then reports another mode: the target goes.
  VehicleStatus status;
  status.current_mode = 10;
  peer->sendData(VehicleStatus::messageId, serializeToBytes(status));
  spinUntil([] { return false; }, 100);
  EXPECT_TRUE(service->gotoTarget().value());
  status.current_mode = 3;
  peer->sendData(VehicleStatus::messageId, serializeToBytes(status));
  EXPECT_TRUE(spinUntil([&] { return !service->gotoTarget().value(); }, 3000));
  EXPECT_FALSE(world.stored(kAircraft));
}

TEST_F(GotoLoopbackTest, RefusedUploadLeavesTheAircraftInGotoModeAndStartsNothing) {
  ASSERT_TRUE(world.loadTileAt(kStart.lat, kStart.lon, 480));
  ASSERT_TRUE(world.loadTileAt(kTarget.lat, kTarget.lon, 480));
  makeService();
  uploadError = 4;
  auto result = run(service->gotoPoint(false, 600, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon));
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(static_cast<const InternalError&>(*result->error()).message(), "Binary data ack error - 4");
  auto got = requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, SystemCommand::messageId);
  EXPECT_EQ(got[1].id, BinaryData::messageId);
  EXPECT_EQ(decodeAs<BinaryData>(got[1])->total_size, 32u);
  EXPECT_FALSE(service->gotoTarget().value());
}

TEST_F(GotoLoopbackTest, NanAltitudeSendsNoRequest) {
  ASSERT_TRUE(world.loadTileAt(kStart.lat, kStart.lon, 480));
  ASSERT_TRUE(world.loadTileAt(kTarget.lat, kTarget.lon, 480));
  makeService();
  auto result = run(service->gotoPoint(true, std::nan(""), kStart.lat, kStart.lon, kTarget.lat, kTarget.lon));
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  spinUntil([] { return false; }, 100);
  EXPECT_TRUE(requests().empty());
}

}  // namespace

namespace {

TEST_F(GotoLoopbackTest, ADisposedControllerFailsTheGotoWithoutSending) {
  ASSERT_TRUE(world.loadTileAt(kStart.lat, kStart.lon, 480));
  ASSERT_TRUE(world.loadTileAt(kTarget.lat, kTarget.lon, 480));
  makeService();
  const size_t before = peer->received().size();
  controller->dispose();
  auto result = run(service->gotoPoint(false, 600, kStart.lat, kStart.lon, kTarget.lat, kTarget.lon));
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(static_cast<const InternalError&>(*result->error()).message(), "Drone controller disposed");
  spinUntil([] { return false; }, 100);
  EXPECT_EQ(peer->received().size(), before);
  EXPECT_FALSE(service->gotoTarget().value());
}

}  // namespace
}  // namespace goto_loopback_test
