#pragma once
// The datagram socket as the send queue, the router and the video gate need it. The
// production implementation is a UDP descriptor on the event loop (udp/qt_datagram_socket.h);
// tests use fakes.
//
// Events are reported through one handler, on the event loop:
//   read        datagrams are pending: call receive() until it gives none, or stop
//               earlier: what is left is told by another read event in a later turn of
//               the loop, after its timers;
//   write       the socket can take a datagram again (only while write events are on);
//   readClosed,
//   closed      the socket is gone; its owner stops using it;
//   error       a socket error (text in errorString()); the socket stays usable.
// The handler may destroy the socket from inside a call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes/shared_bytes.h"
#include "varsk_transport/records/entities.h"

struct ReceivedDatagram {
  // A constructor rather than an aggregate, so that a socket can make the datagram in its
  // place inside the optional it returns (std::in_place) with every compiler we build
  // with: clang 14 has no aggregate initialization from parentheses.
  template <class Data, class From>
  ReceivedDatagram(Data&& d, From&& f) : data(std::forward<Data>(d)), from(std::forward<From>(f)) {}

  SharedBytes data;
  Endpoint from;
};

class DatagramSocket {
 public:
  enum class Event { read, write, readClosed, closed, error };
  using EventHandler = std::function<void(Event)>;

  virtual ~DatagramSocket() = default;

  // The number of bytes written; 0 when the socket cannot take the datagram now (try
  // again on the next write event); negative for any other failure (see errorString()).
  virtual int64_t send(ByteView data, const std::string& address, uint16_t port) = 0;
  // The next pending datagram, or none.
  virtual std::optional<ReceivedDatagram> receive() = 0;

  virtual void setWriteEventsEnabled(bool on) = 0;
  virtual bool writeEventsEnabled() const = 0;
  virtual void setEventHandler(EventHandler handler) = 0;

  virtual void close() = 0;
  virtual std::string errorString() const = 0;
  // The bound address text and port (the port the system chose when bound to 0).
  virtual Endpoint localEndpoint() const = 0;
};
