#pragma once
// A DroneController over a real Transport and UDPRouter whose socket is scripted, with
// the aircraft played by the test kit's codec: deterministic, no network, fake time.
//
// The aircraft's side: `respond` is asked for every request the station sends (first
// sends and resends alike) and gives the reply envelope (id, payload) or none to stay
// silent. pump() carries the station's datagrams to the aircraft, delivers the replies
// and then runs the event loop's posted deliveries (the controller's asynchronous
// streams). The aircraft speaks from `aircraftPath`; with `onlyToAircraftPath` set, a
// datagram the station sends elsewhere does not reach it and is kept in `strayed`.

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "testkit/transport/aircraft_codec.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "quelmo/src/interfaces.h"

namespace drone_test {

inline const NodeAddress kStation(0x0A000001);
inline const NodeAddress kAircraft(0x0A0000F2);
inline const Endpoint kAircraftPath{"10.0.0.2", 7001};
inline const char* const kKeyHex = "8F3A11C02B9D4E5F60718293A4B5C6D7";

inline std::shared_ptr<AesGcmCipher> testCipher() { return *AesGcmCipher::fromHexKey(kKeyHex); }

struct Reply {
  uint8_t id;
  Bytes payload;
};

template <typename T>
Reply replyWith(const T& message) {
  return Reply{T::messageId, serializeToBytes(message)};
}

// The message as the station sent it, decoded as T (the test fails when it is not one).
template <typename T>
std::optional<T> decodeAs(const MessageInfo& info) {
  if (info.id != T::messageId) return std::nullopt;
  Decoded<T> d = T::deserialize(info.payload.view());
  if (!d.ok()) return std::nullopt;
  return *d.message;
}

// Runs a started task on the harness: keeps the result once it finishes.
template <typename T>
struct Running {
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  bool done() const { return result->has_value(); }
  T& value() { return **result; }
};

template <typename T>
Running<T> start(Task<T> task) {
  Running<T> running;
  auto run = [](Task<T> t, std::shared_ptr<std::optional<T>> out) -> Task<> { out->emplace(co_await std::move(t)); };
  run(std::move(task), running.result);
  return running;
}

inline void runPostedEvents() {
  for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents();
}

class DroneLinkHarness {
 public:
  using Responder = std::function<std::optional<Reply>(const MessageInfo& request)>;

  FakeClock clock;
  // The transport's own clock (guarantor update timer); the same as `clock` unless a
  // test needs a guarantor that never settles.
  Clock* transportClock = &clock;
  FakeDatagramSocket* socket = nullptr;
  std::unique_ptr<UDPRouter> router;
  AircraftCodec aircraft{kAircraft, kStation, testCipher()};
  std::unique_ptr<DroneController> controller;
  Responder respond = [](const MessageInfo&) { return std::nullopt; };
  Endpoint aircraftPath = kAircraftPath;
  bool onlyToAircraftPath = false;
  std::vector<FakeDatagramSocket::Sent> strayed;

  std::vector<MessageInfo> requests;  // every request received, resends included
  std::vector<Bytes> replies;         // every answer the aircraft sent, as sent
  std::vector<MessageInfo> data;      // every data message received

  explicit DroneLinkHarness(FakeClock* separateTransportClock = nullptr) {
    if (separateTransportClock) transportClock = separateTransportClock;
    router = std::make_unique<UDPRouter>(false, *transportClock,
                                         [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
                                           auto s = std::make_unique<FakeDatagramSocket>();
                                           socket = s.get();
                                           return std::unique_ptr<DatagramSocket>(std::move(s));
                                         });
    (void)router->start(UDPConfig{"127.0.0.1", 5000});
    auto transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(testCipher()),
                                                 std::make_unique<Guarantor>(), kStation, kAircraft, *router,
                                                 *transportClock);
    controller = std::make_unique<DroneController>(kAircraft, std::move(transport), clock);
    // The aircraft speaks first, so that the station learns its endpoint.
    sendFromAircraft(250, Bytes{0});
    pump();
  }

  ~DroneLinkHarness() {
    controller.reset();
    router.reset();
  }

  template <typename T>
  void sendFromAircraft(const T& message) {
    sendFromAircraft(T::messageId, serializeToBytes(message));
  }
  void sendFromAircraft(uint8_t id, const Bytes& payload) {
    socket->deliver(aircraft.dataDatagram(id, payload), aircraftPath);
  }

  // Carries what the station sent, answers requests, runs posted deliveries.
  void pump() {
    for (int round = 0; round < 16; ++round) {
      if (!socket || socket->sent.empty()) break;
      auto sent = std::exchange(socket->sent, {});
      for (auto& s : sent) {
        if (onlyToAircraftPath && Endpoint{s.address, s.port} != aircraftPath) {
          strayed.push_back(std::move(s));
          continue;
        }
        auto opened = aircraft.open(SharedBytes(s.bytes));
        if (!opened) continue;
        for (auto& m : opened->messages) {
          if (m.header.messageClass == MessageClass::request) {
            requests.push_back(m.messageInfo);
            if (auto reply = respond(m.messageInfo)) {
              replies.push_back(aircraft.responseDatagram(m.header.sequence, reply->id, reply->payload));
              socket->deliver(replies.back(), aircraftPath);
            }
          } else if (m.header.messageClass == MessageClass::data) {
            data.push_back(m.messageInfo);
          }
        }
      }
    }
    runPostedEvents();
  }

  // Advances the fake time in steps of `step`, pumping after each.
  void advance(Millis total, Millis step = Millis(100)) {
    for (Millis t{0}; t < total; t += step) {
      clock.advance(step);
      pump();
    }
  }

  // Runs the task until it finishes, answering as `respond` says; fake time moves on in
  // 100 ms steps for at most `limit`.
  template <typename T>
  T run(Task<T> task, Millis limit = Millis(10000)) {
    auto running = start(std::move(task));
    pump();
    for (Millis t{0}; !running.done() && t < limit; t += Millis(100)) {
      clock.advance(Millis(100));
      pump();
    }
    if (!running.done()) throw std::runtime_error("task did not finish");
    return std::move(running.value());
  }

  template <typename T>
  std::vector<T> requestsOf() const {
    std::vector<T> out;
    for (auto& r : requests)
      if (auto m = decodeAs<T>(r)) out.push_back(*m);
    return out;
  }
  template <typename T>
  std::vector<T> dataOf() const {
    std::vector<T> out;
    for (auto& r : data)
      if (auto m = decodeAs<T>(r)) out.push_back(*m);
    return out;
  }
};

inline std::string errorMessage(const ErrorPtr& e) {
  if (!e) return "<none>";
  if (auto* u = dynamic_cast<const UserError*>(e.get())) return u->message();
  if (auto* i = dynamic_cast<const InternalError*>(e.get())) return i->message();
  return e->format();
}

}  // namespace drone_test
