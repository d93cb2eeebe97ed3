#pragma once
// DatagramSocket over QUdpSocket. Writes go straight to the non-blocking descriptor, so
// "cannot take it now" (EAGAIN, ENOBUFS) is told apart from real failures; write events
// come from a QSocketNotifier on the descriptor. Broadcast is off unless asked for: Qt
// turns SO_BROADCAST on for every IPv4 UDP socket, so it is set explicitly after bind.

#include <QHostAddress>
#include <QMetaObject>
#include <memory>

#include "common/errors/result.h"
#include "varsk_transport/src/recycled_buffer.h"
#include "varsk_transport/src/udp/datagram_socket.h"

class QUdpSocket;
class QSocketNotifier;

class QtDatagramSocket : public DatagramSocket {
 public:
  // address: numeric text, or empty for any IPv4 address.
  static Result<std::unique_ptr<QtDatagramSocket>> bind(const std::string& address, uint16_t port, bool broadcast);
  ~QtDatagramSocket() override;

  int64_t send(ByteView data, const std::string& address, uint16_t port) override;
  std::optional<ReceivedDatagram> receive() override;
  void setWriteEventsEnabled(bool on) override;
  bool writeEventsEnabled() const override;
  void setEventHandler(EventHandler handler) override;
  void close() override;
  std::string errorString() const override { return _error; }
  Endpoint localEndpoint() const override;

  // The socket's SO_BROADCAST option as the system reports it.
  bool broadcastOption() const;
  // Asks for a receive buffer of `bytes` (the system caps it at its own limit) and
  // returns the size the system then reports, 0 where it reports none. The default holds
  // some 90 datagrams of 1200 bytes: less than one burst of a high-definition key frame.
  int growReceiveBuffer(int bytes);
  int descriptor() const;

 private:
  QtDatagramSocket() = default;
  void emitEvent(Event e);

  QUdpSocket* _socket = nullptr;
  QSocketNotifier* _writeNotifier = nullptr;
  std::shared_ptr<EventHandler> _handler;
  QMetaObject::Connection _readConn, _stateConn, _errorConn, _writeConn;
  std::string _error;
  // Last destination and sender, parsed or printed once.
  std::string _lastDestText;
  QHostAddress _lastDest;
  QHostAddress _lastSender;
  std::string _lastSenderText;
  // Datagrams are read into it: one buffer, used again once nobody holds the last
  // datagram read (the link is done with it), so receiving allocates nothing.
  RecycledBuffer _receiveBuffer;
  bool _closed = false;
  int _family = 0;  // AF_INET or AF_INET6 of the bound socket
};
