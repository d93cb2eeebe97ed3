#pragma once
// The datagram socket of the video gate and its one-slot send queue for acknowledgements.
// The socket is an interface so that the gate's receive path can be driven by tests and
// benchmarks without a network; UdpGateSocket is the QUdpSocket form. Event loop only.

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <deque>
#include <functional>
#include <memory>

#include "bytes/shared_bytes.h"
#include "errors/result.h"
#include "time/monotonic_clock.h"

class GateSocket {
 public:
  virtual ~GateSocket() = default;
  // Bytes written; 0 when the socket cannot take the datagram now; -1 on another failure.
  virtual int64_t writeDatagram(ByteView bytes, const QHostAddress& address, uint16_t port) = 0;
  // Write-ready events (onWritable) on or off.
  virtual void setWriteEventsEnabled(bool enabled) = 0;
  virtual bool writeEventsEnabled() const = 0;
};

// A UDP socket bound to all IPv4 interfaces. Every pending datagram is handed to
// onDatagram, one after another, inside the read event.
class UdpGateSocket : public QObject, public GateSocket {
 public:
  std::function<void(ByteView, const QHostAddress&, uint16_t)> onDatagram;
  std::function<void()> onWritable;
  std::function<void(const std::string&)> onError;

  // Binds to any IPv4 address on the port (0: a free port).
  static Result<std::unique_ptr<UdpGateSocket>> bindAnyIPv4(uint16_t port);
  ~UdpGateSocket() override;

  QHostAddress localAddress() const { return _socket.localAddress(); }
  uint16_t localPort() const { return _socket.localPort(); }
  void close();

  int64_t writeDatagram(ByteView bytes, const QHostAddress& address, uint16_t port) override;
  void setWriteEventsEnabled(bool enabled) override;
  bool writeEventsEnabled() const override { return _writeNotifier && _writeNotifier->isEnabled(); }

 private:
  UdpGateSocket() = default;
  void readPending();

  QUdpSocket _socket;
  std::unique_ptr<QSocketNotifier> _writeNotifier;
  Bytes _buffer;
};

// Holds at most one datagram; sends at once when the socket takes it, else waits for the
// write event; refuses a second one while one waits; drops one still unsent after 50 ms.
// The socket is the caller's and must outlive the queue.
class AckSendQueue {
 public:
  static constexpr Micros sendTimeout{50'000};

  AckSendQueue(GateSocket& socket, Clock& clock) : _socket(socket), _clock(clock) {}

  // False (with a debug line) when a datagram is still waiting.
  bool enqueue(Bytes bytes, const QHostAddress& address, uint16_t port);
  void flush();
  void clear() { _pending.clear(); }
  size_t size() const { return _pending.size(); }

 private:
  struct Pending {
    Bytes bytes;
    QHostAddress address;
    uint16_t port;
    TimePoint queuedAt;
  };
  GateSocket& _socket;
  Clock& _clock;
  std::deque<Pending> _pending;
};
