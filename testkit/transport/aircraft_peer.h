#pragma once
// The aircraft side of a link for tests: a UDP peer (on 127.0.0.1 unless configured)
// that seals and opens packets with its key, numbers its data messages and requests,
// answers the station's requests through a handler (repeats get the stored response
// again), and records what it received. Datagrams towards the station can be dropped,
// duplicated, delayed and reordered by a seeded schedule; datagrams from the station can
// be dropped.
//
// Delays run on the clock given in the config (a FakeClock in tests). The station's
// endpoint is learned from the first datagram received, or set with setStation().

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "common/async/lifetime.h"
#include "testkit/transport/aircraft_codec.h"
#include "common/async/stream.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"

// Runs the event loop until done() holds or `ms` milliseconds of real time have passed;
// returns done(). For waits on loopback datagrams only: protocol time runs on a fake clock.
bool pumpEventsUntil(const std::function<bool()>& done, int ms = 3000);

struct FaultSchedule {
  uint32_t seed = 1;
  double drop = 0;       // probability that a datagram is not sent
  double duplicate = 0;  // ... that it is sent twice
  double delay = 0;      // ... that it is sent after `delayBy`
  double reorder = 0;    // ... that it is held back and sent right after the next one
  Millis delayBy{200};
};

// Opens an aircraft-side socket bound to address:port ("" any address, 0 any port).
using PeerSocketOpener =
    std::function<Result<std::unique_ptr<QtDatagramSocket>>(const std::string& address, uint16_t port, bool broadcast)>;

class AircraftPeer {
 public:
  struct Config {
    NodeAddress self{0x0A0000F2};
    NodeAddress station{0x0A000001};
    std::string keyHex;
    Clock* clock = nullptr;  // Clock::system() when none
    // The address the peer's socket is bound to (the port is chosen by the system).
    std::string bindAddress = "127.0.0.1";
    // Empty: QtDatagramSocket::bind, in the calling thread's network namespace. A test
    // whose aircraft lives in a network namespace of its own opens the socket there.
    PeerSocketOpener openSocket = {};
  };
  struct Received {
    MessageClass messageClass;
    uint32_t sequence;
    MessageInfo messageInfo;
    Endpoint from;
  };
  // The response to a station request, or none to leave it unanswered.
  using RequestHandler = std::function<std::optional<QuelmoProtocolMessage>(const MessageInfo&)>;

  static Result<std::unique_ptr<AircraftPeer>> start(Config config);
  ~AircraftPeer();

  Endpoint endpoint() const { return _socket->localEndpoint(); }
  void setStation(Endpoint station) { _station = std::move(station); }
  const std::optional<Endpoint>& station() const { return _station; }

  void sendData(const QuelmoProtocolMessage& message);
  void sendData(uint8_t id, Bytes payload);
  // Returns the request number; the station's response shows up in received().
  uint32_t sendRequest(uint8_t id, Bytes payload);
  // Sends guarantor bytes as they are (sealed, or in clear), through the fault schedule.
  void sendGuarantorBytes(ByteView bytes, bool encrypted = true);
  // Sends a whole datagram as it is, bypassing the fault schedule.
  void sendDatagram(ByteView datagram);

  void setRequestHandler(RequestHandler handler) { _handler = std::move(handler); }
  void setOutboundFaults(FaultSchedule f);
  void setInboundFaults(FaultSchedule f);
  // Drops the next n datagrams from the station.
  void dropNextInbound(int n) { _dropInbound += n; }
  // Sends a datagram held back for reordering now.
  void flushHeld();

  const std::vector<Received>& received() const { return _received; }
  BroadcastStream<Received>& receivedStream() { return _receivedStream; }
  // Messages of one class received so far (every copy counts).
  size_t count(MessageClass c) const;
  size_t datagramsReceived() const { return _datagramsReceived; }
  size_t datagramsSent() const { return _datagramsSent; }
  size_t datagramsDroppedInbound() const { return _droppedInbound; }
  size_t undecryptable() const { return _undecryptable; }
  AircraftCodec& codec() { return _codec; }

 private:
  AircraftPeer(Config config, std::shared_ptr<AesGcmCipher> cipher, std::unique_ptr<QtDatagramSocket> socket);
  void onEvent(DatagramSocket::Event e);
  void onDatagram(const ReceivedDatagram& d);
  void sendWithFaults(Bytes datagram);
  void sendNow(ByteView datagram);

  Config _config;
  Clock& _clock;
  std::unique_ptr<QtDatagramSocket> _socket;
  AircraftCodec _codec;
  std::optional<Endpoint> _station;
  RequestHandler _handler;
  std::unordered_map<uint32_t, Bytes> _responses;  // request number -> sealed response
  FaultSchedule _out, _in;
  std::mt19937 _outRng{1}, _inRng{1};
  std::optional<Bytes> _held;
  std::vector<Timer> _delayed;
  int _dropInbound = 0;
  std::vector<Received> _received;
  BroadcastStream<Received> _receivedStream;
  size_t _datagramsReceived = 0;
  size_t _datagramsSent = 0;
  size_t _droppedInbound = 0;
  size_t _undecryptable = 0;
  Lifetime _life;
};
