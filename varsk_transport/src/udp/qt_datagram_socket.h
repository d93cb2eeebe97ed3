#pragma once
// DatagramSocket over a non-blocking UDP descriptor of its own, its read and write events
// from QSocketNotifiers on the event loop. A datagram costs one system call to read:
// QUdpSocket asks the system twice more before each read (is one pending, how large), and
// once more before each read event it reports. Sends go straight to the descriptor, so
// "cannot take it now" (EAGAIN, ENOBUFS) is told apart from real failures. Broadcast is
// off unless asked for.

#include <QHostAddress>
#include <QMetaObject>
#include <memory>
#include <sys/socket.h>

#include "common/async/lifetime.h"
#include "common/errors/result.h"
#include "varsk_transport/src/recycled_buffer.h"
#include "varsk_transport/src/udp/datagram_socket.h"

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
  // Errors read from the socket's error queue since it was bound.
  uint64_t queuedErrors() const { return _queuedErrors; }

 private:
  QtDatagramSocket() = default;
  void emitEvent(Event e);
  // The read event, then the error of a read that failed in it, should the socket live;
  // again in a later turn of the loop while datagrams read from the system wait in the
  // batch and the reader took one.
  void onReadable();
  void postReadEvent();
  // Reads what the system queued as errors for the socket (with IP_RECVERR or
  // IPV6_RECVERR on: an ICMP "port unreachable" for a datagram sent): counted, the last
  // one's text made the error, reported as the read event's error. Unread, they keep the
  // socket readable, and its read events would follow one another without end.
  void readErrorQueue();

  int _fd = -1;
  QSocketNotifier* _readNotifier = nullptr;
  QSocketNotifier* _writeNotifier = nullptr;
  std::shared_ptr<EventHandler> _handler;
  // Its tokens expire with the socket: an event handler may destroy it.
  Lifetime _life;
  QMetaObject::Connection _readConn, _writeConn;
  std::string _error;
  bool _readFailed = false;
  bool _readPosted = false;  // a read event waits in the loop's queue
  uint64_t _queuedErrors = 0;
  // Last destination and sender, parsed or printed once.
  std::string _lastDestText;
  QHostAddress _lastDest;
  sockaddr_storage _lastSender{};
  socklen_t _lastSenderLength = 0;
  std::string _lastSenderText;
  // Datagrams are read several to a system call (as many as wait, up to a batch), each
  // whole into a slot of the batch, then handed out one by one, copied into the recycled
  // buffer at its size: one buffer, used again once nobody holds the last datagram read
  // (the link is done with it), so receiving allocates nothing.
  struct Batch;
  std::unique_ptr<Batch> _batch;
  uint64_t _handedOut = 0;  // datagrams receive() has given
  RecycledBuffer _receiveBuffer;
  bool _closed = false;
  int _family = 0;  // AF_INET or AF_INET6 of the bound socket
};
