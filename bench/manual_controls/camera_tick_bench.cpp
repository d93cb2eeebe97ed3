// The camera control's 20 Hz send, per tick, beside its floor.
//   CameraTick  one tick of the started CameraControlActor (the gimbal turned by the
//               gamepad's rates, the zoom eased), through the aircraft's DroneController
//               and its Transport down to the socket's send call
//   SendFloor   the same one CameraManualControl, built once, handed to Transport::sendData
// The socket makes no system call, so the figures are the station's own work. The station
// listens to the messages it sends (its flight log does) in both rows. Reported per tick:
// allocs_per_tick (every operator new of the process) and, after the run, the tick's ratio
// to the floor is the CPU time of the two rows.
#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/logger/logger.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/manual_controls/camera_control_actor.h"
#include "varsk_transport/src/guarantor.h"
#include "varsk_transport/src/transport.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"

#include "bench/common/counting_new.h"

namespace {
const uint8_t kKey[16] = {0x5A, 0x1F, 0x00, 0xC3, 0xD2, 0xE1, 0xF0, 0xA9, 0xB8, 0xC7, 0xD6, 0xE5, 0xF4, 0x03, 0x12, 0x21};
const NodeAddress kStation(1);
const NodeAddress kAircraft(2);

// Keeps every periodic call for the benchmark to run by hand; time stands still.
class HandClock : public Clock {
 public:
  TimePoint now() const override { return _now; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis interval, std::function<void()> fn) override {
    calls[interval.count()] = std::move(fn);
    return nullptr;
  }
  std::map<long long, std::function<void()>> calls;  // by period in ms

 private:
  TimePoint _now{std::chrono::seconds(1'700'000'000)};
};

class NullSocket : public DatagramSocket {
 public:
  EventHandler handler;
  uint64_t sent = 0;
  std::optional<SharedBytes> inbox;
  int64_t send(ByteView d, const std::string&, uint16_t) override {
    benchmark::DoNotOptimize(d.data());
    ++sent;
    return int64_t(d.size());
  }
  std::optional<ReceivedDatagram> receive() override {
    if (!inbox) return std::nullopt;
    SharedBytes d = std::move(*inbox);
    inbox.reset();
    return std::optional<ReceivedDatagram>(std::in_place, std::move(d), Endpoint{"127.0.0.1", 7000});
  }
  void setWriteEventsEnabled(bool) override {}
  bool writeEventsEnabled() const override { return false; }
  void setEventHandler(EventHandler h) override { handler = std::move(h); }
  void close() override {}
  std::string errorString() const override { return {}; }
  Endpoint localEndpoint() const override { return {"127.0.0.1", 1}; }
};

// The aircraft's sealed data message 1, so that the transport learns where it is.
SharedBytes aircraftHello(const ZEPacketEncryptor& enc) {
  ZEPacket p;
  p.src = kAircraft.value();
  p.dst = kStation.value();
  p.encrypted = true;
  p.payload = Guarantor::Header::pack(MessageClass::data, 1, QuelmoProtocolMessage::of(32, CameraManualControl()));
  return SharedBytes(*packDatagram(*enc.encrypt(p)));
}

// A DroneController over a router whose socket sends nowhere, its endpoint learned, its
// sent messages listened to, and a started CameraControlActor with the gamepad's rates set.
struct Station {
  HandClock clock;
  NullSocket* socket = nullptr;
  UDPRouter router;
  std::unique_ptr<DroneController> controller;
  CameraStateNotifier cameraState;
  std::unique_ptr<CameraControlActor> actor;
  Subscription sentSub;
  uint64_t logged = 0;
  std::function<void()> tick;

  Station()
      : router(false, clock, [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
          auto s = std::make_unique<NullSocket>();
          socket = s.get();
          return std::unique_ptr<DatagramSocket>(std::move(s));
        }) {
    (void)router.start(UDPConfig{});
    auto cipher = *AesGcmCipher::fromKey(ByteView(kKey, 16));
    auto enc = std::make_shared<ZEPacketEncryptor>(cipher);
    SharedBytes hello = aircraftHello(*enc);
    controller = std::make_unique<DroneController>(
        kStation, std::make_unique<Transport>(enc, std::make_unique<Guarantor>(), kStation, kAircraft, router, clock),
        clock);
    sentSub = controller->outgoingMessages().listen([this](const MessageInfo& m) { logged += m.payload.size(); });
    socket->inbox = hello;  // handed to the router as its socket would: a read event
    socket->handler(DatagramSocket::Event::read);
    actor = std::make_unique<CameraControlActor>(cameraState, clock);
    actor->start(std::make_shared<DroneControllerLink>(*controller));
    actor->setYawRate(0.5);
    actor->setPitchRate(-0.25);
    actor->zoomBy(4);
    tick = clock.calls.at(CameraControlActor::kTickPeriod.count());
  }
};

void record(benchmark::State& state, uint64_t allocs) {
  state.counters["allocs_per_tick"] = double(allocs) / double(state.iterations());
}

void CameraTick(benchmark::State& state) {
  Station s;
  const uint64_t sentBefore = s.socket->sent;
  const uint64_t start = g_allocations.load();
  for (auto _ : state) s.tick();
  record(state, g_allocations.load() - start);
  if (s.socket->sent - sentBefore != uint64_t(state.iterations())) state.SkipWithError("not sent");
}

void SendFloor(benchmark::State& state) {
  Station s;
  const uint64_t sentBefore = s.socket->sent;
  QuelmoProtocolMessage m = QuelmoProtocolMessage::of(CameraManualControl::messageId,
                                                      CameraManualControl(0.1, -0.05, 400, 0, CameraControlFlags(2)));
  Transport& transport = s.controller->transport();
  const uint64_t start = g_allocations.load();
  for (auto _ : state) transport.sendData(m);
  record(state, g_allocations.load() - start);
  if (s.socket->sent - sentBefore != uint64_t(state.iterations())) state.SkipWithError("not sent");
}
}  // namespace

BENCHMARK(CameraTick);
BENCHMARK(SendFloor);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the controller's delivery context is a QObject
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
