#pragma once
// A DroneController over a real Transport and UDPRouter on 127.0.0.1, against the test
// kit's aircraft-side peer. Link time (guarantor, heartbeat, 6 s cap) runs on a fake
// clock; the sockets are real and every wait for a datagram is bounded in real time.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "testkit/transport/aircraft_peer.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "testkit/src/fake_clock.h"

namespace loopback {

inline const char* const kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
inline const NodeAddress kStation(0x0A000001);
inline const NodeAddress kAircraft(0x0A0000F2);

inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

template <typename T>
QuelmoProtocolMessage message(T m) {
  return QuelmoProtocolMessage::of(T::messageId, std::move(m));
}

template <typename T>
std::vector<T> receivedOf(const AircraftPeer& peer, MessageClass c) {
  std::vector<T> out;
  for (auto& r : peer.received()) {
    if (r.messageClass != c || r.messageInfo.id != T::messageId) continue;
    Decoded<T> d = T::deserialize(r.messageInfo.payload.view());
    if (d.ok()) out.push_back(*d.message);
  }
  return out;
}

struct LoopbackLink {
  FakeClock clock;
  UDPRouter router{false, clock};
  std::unique_ptr<AircraftPeer> peer;
  std::unique_ptr<DroneController> controller;
  Subscription sentSub, receivedSub;
  size_t stationSent = 0, stationReceived = 0;

  LoopbackLink() {
    EXPECT_TRUE(router.start(UDPConfig{"127.0.0.1", 0}).ok());
    auto p = AircraftPeer::start({kAircraft, kStation, kKeyHex, &clock});
    EXPECT_TRUE(p);
    peer = std::move(*p);
    peer->setStation(*router.localEndpoint());
    auto transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(*AesGcmCipher::fromHexKey(kKeyHex)),
                                                 std::make_unique<Guarantor>(), kStation, kAircraft, router, clock);
    controller = std::make_unique<DroneController>(kAircraft, std::move(transport), clock);
    sentSub = controller->outgoingMessages().listen(
        [this](const MessageInfo&) { stationSent += controller->transport().endpoints().size(); });
    receivedSub = router.defaultStream().listen([this](const ZEPacketWithEndpoint&) { ++stationReceived; });
    // The aircraft speaks first; the station learns its endpoint.
    peer->sendData(250, Bytes{0});
    EXPECT_TRUE(waitFor([&] { return !controller->transport().endpoints().empty(); }));
  }
  ~LoopbackLink() {
    sentSub.cancel();
    controller.reset();
  }

  // Every datagram either side sent has arrived.
  bool quiet() const { return peer->datagramsReceived() == stationSent && stationReceived == peer->datagramsSent(); }
  void settle() {
    waitFor([&] { return quiet(); }, 1000);
    QCoreApplication::processEvents();
  }
  // Advances the fake clock in 100 ms steps, letting the sockets settle after each.
  void advance(Millis total) {
    for (Millis t{0}; t < total; t += Millis(100)) {
      clock.advance(Millis(100));
      settle();
    }
  }

  template <typename T>
  std::optional<T> run(Task<T> task, Millis limit = Millis(8000)) {
    auto result = std::make_shared<std::optional<T>>();
    auto runner = [](Task<T> t, std::shared_ptr<std::optional<T>> out) -> Task<> { out->emplace(co_await std::move(t)); };
    runner(std::move(task), result);
    waitFor([&] { return result->has_value(); }, 500);
    for (Millis t{0}; !result->has_value() && t < limit; t += Millis(100)) {
      clock.advance(Millis(100));
      settle();
    }
    return std::move(*result);
  }
};

}  // namespace loopback
