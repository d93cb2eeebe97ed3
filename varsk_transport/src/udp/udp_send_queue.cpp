/*
 * Holds at most one datagram and hands it to the socket from flush(), which enqueue() calls at
 * once and the socket's owner calls on write events. An outermost flush() that returns normally
 * leaves either an empty slot with write events off, or a refused datagram waiting with them on.
 * The time limit is checked only there, so no timer drops a datagram by itself.
 */
#include "varsk_transport/src/udp/udp_send_queue.h"

#include <exception>

#include "common/logger/logger.h"

UdpSendQueue::UdpSendQueue(DatagramSocket& socket, Clock& clock, OnSent onSent)
    : _socket(socket), _clock(clock), _onSent(std::move(onSent)) {}

bool UdpSendQueue::enqueue(SharedBytes bytes, std::string address, uint16_t port, std::optional<NodeAddress> tag) {
  if (size() >= kMaxItems) {
    logDebug("UDP send queue overflow, dropping datagram");
    return false;
  }
  _item.emplace(PendingDatagram{std::move(bytes), std::move(address), port, tag, std::nullopt});
  flush();
  // True means accepted, not sent: the flush may already have dropped the datagram after a failed
  // send.
  return true;
}

void UdpSendQueue::clear() { _item.reset(); }

void UdpSendQueue::flush() {
  if (_flushing) return;  // an onSent callback that enqueues: the running flush goes on
  _flushing = true;
  while (_item) {
    PendingDatagram& item = *_item;
    // The limit is inclusive: refused at 0 µs, a datagram is tried again at 49,999 µs but dropped
    // at 50,000.
    if (item.queuedAt && _clock.now() - *item.queuedAt >= kSendTimeout) {
      _item.reset();
      logDebug("UDP datagram dropped: exceeded send timeout of 50 ms");
      continue;
    }
    int64_t written = -1;
    try {
      written = _socket.send(item.bytes, item.address, item.port);
    } catch (const std::exception& e) {
      _item.reset();
      logError(InternalError(std::string("Exception ") + e.what()).format());
      continue;
    }
    if (written == int64_t(item.bytes.size())) {
      // The tag is copied and the slot emptied before the callback, because item refers into the
      // slot and the callback may enqueue the next datagram.
      std::optional<NodeAddress> tag = item.tag;
      _item.reset();
      if (_onSent) _onSent(written, tag);
      continue;
    }
    if (written == 0) {
      if (!item.queuedAt) item.queuedAt = _clock.now();
      if (!_socket.writeEventsEnabled()) _socket.setWriteEventsEnabled(true);
      _flushing = false;
      return;
    }
    // A real failure (or a partial write, which a datagram socket never does) will not
    // get better by sending again at once: the datagram is dropped.
    _item.reset();
    if (written < 0) logError("UDP datagram dropped: socket send failed", _socket.errorString());
    else logError("Unexpected error in socket send");
  }
  if (_socket.writeEventsEnabled()) _socket.setWriteEventsEnabled(false);
  _flushing = false;
}
