#pragma once
// The one-slot send queue in front of a datagram socket. A datagram is sent at once when
// the socket takes it; when the socket cannot take it now it waits (write events on)
// for the next write event; a second datagram is refused while one waits; a datagram
// still unsent 50 ms after it was queued is dropped. A send that fails for any other
// reason drops the datagram with one error line (it is not retried).
// The socket belongs to the caller, who calls flush() on every write event.

#include <functional>
#include <optional>
#include <string>

#include "common/bytes/shared_bytes.h"
#include "varsk_transport/records/entities.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/udp/datagram_socket.h"

class UdpSendQueue {
 public:
  using OnSent = std::function<void(int64_t bytesSent, std::optional<NodeAddress> tag)>;
  static constexpr size_t kMaxItems = 1;
  static constexpr Micros kSendTimeout{50'000};

  explicit UdpSendQueue(DatagramSocket& socket, Clock& clock = Clock::system(), OnSent onSent = {});

  // False (and a debug line) when a datagram is already waiting.
  bool enqueue(SharedBytes bytes, std::string address, uint16_t port, std::optional<NodeAddress> tag = std::nullopt);
  void flush();
  // Drops every queued datagram unsent.
  void clear();
  size_t size() const { return _item ? 1 : 0; }

 private:
  struct PendingDatagram {
    SharedBytes bytes;
    std::string address;
    uint16_t port;
    std::optional<NodeAddress> tag;
    // Set when the datagram first has to wait: one sent at once never reads the clock,
    // and the moments of queuing and of that first try are the same.
    std::optional<TimePoint> queuedAt;
  };

  DatagramSocket& _socket;
  Clock& _clock;
  OnSent _onSent;
  // The one slot (kMaxItems): a deque would allocate and free a block as datagrams pass.
  static_assert(kMaxItems == 1);
  std::optional<PendingDatagram> _item;
  bool _flushing = false;
};
