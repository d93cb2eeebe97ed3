#pragma once
// A scripted DatagramSocket for tests of the send queue, the router and their users.
// Sends are recorded; their results come from a script (full write when the script is
// empty and writes are accepted); received datagrams are handed in by the test, which
// also fires the write and close events.

#include <deque>
#include <vector>

#include "varsk_transport/src/udp/datagram_socket.h"
#include "varsk_transport/src/udp/udp_router.h"

class FakeDatagramSocket : public DatagramSocket {
 public:
  struct Sent {
    Bytes bytes;
    std::string address;
    uint16_t port;
  };

  // Results of the next sends, in order (0: cannot take it now, negative: failure).
  std::deque<int64_t> sendScript;
  // When false and the script is empty, every send returns 0.
  bool acceptWrites = true;
  std::vector<Sent> sent;     // datagrams the socket took
  int sendAttempts = 0;
  int writeEventSwitches = 0;
  bool closedByOwner = false;
  std::string error = "fake send failure";
  Endpoint local{"127.0.0.1", 5000};

  int64_t send(ByteView data, const std::string& address, uint16_t port) override {
    ++sendAttempts;
    int64_t r = int64_t(data.size());
    if (!sendScript.empty()) {
      r = sendScript.front();
      sendScript.pop_front();
    } else if (!acceptWrites) {
      r = 0;
    }
    if (r == int64_t(data.size())) sent.push_back(Sent{Bytes(data.begin(), data.end()), address, port});
    return r;
  }
  std::optional<ReceivedDatagram> receive() override {
    if (_inbox.empty()) return std::nullopt;
    ReceivedDatagram d = std::move(_inbox.front());
    _inbox.pop_front();
    return d;
  }
  void setWriteEventsEnabled(bool on) override {
    if (on != _writeEvents) ++writeEventSwitches;
    _writeEvents = on;
  }
  bool writeEventsEnabled() const override { return _writeEvents; }
  void setEventHandler(EventHandler h) override { _handler = std::move(h); }
  void close() override { closedByOwner = true; }
  std::string errorString() const override { return error; }
  Endpoint localEndpoint() const override { return local; }

  // Test side.
  void queueIncoming(Bytes datagram, Endpoint from = {"10.0.0.9", 7000}) {
    _inbox.push_back(ReceivedDatagram{SharedBytes(std::move(datagram)), std::move(from)});
  }
  void deliver(Bytes datagram, Endpoint from = {"10.0.0.9", 7000}) {
    queueIncoming(std::move(datagram), std::move(from));
    fire(Event::read);
  }
  void fire(Event e) {
    auto h = _handler;  // the handler may destroy this socket
    if (h) h(e);
  }
  // Read events, as the real socket tells them turn after turn, until the reader has
  // taken every datagram queued or takes none in one event; the number of events.
  int fireReadsUntilTaken() {
    int events = 0;
    for (size_t left = _inbox.size(); left > 0; ++events) {
      fire(Event::read);
      if (_inbox.size() == left) return events + 1;
      left = _inbox.size();
    }
    return events;
  }
  size_t queued() const { return _inbox.size(); }
  bool hasHandler() const { return bool(_handler); }

 private:
  std::deque<ReceivedDatagram> _inbox;
  EventHandler _handler;
  bool _writeEvents = false;
};

// A router's socket factory that makes a fake socket for each start and points `made` at
// the newest (the router owns it).
inline UDPRouter::SocketFactory fakeSocketFactory(FakeDatagramSocket*& made) {
  return [&made](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
    auto s = std::make_unique<FakeDatagramSocket>();
    made = s.get();
    return std::unique_ptr<DatagramSocket>(std::move(s));
  };
}
