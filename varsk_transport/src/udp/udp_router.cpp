#include "varsk_transport/src/udp/udp_router.h"

#include <exception>

#include "common/logger/logger.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"

struct TrafficStatsStream::State {
  std::unordered_map<NodeAddress, UdpTrafficCounters> counters;

  UdpTrafficCounters of(NodeAddress n) const {
    auto it = counters.find(n);
    return it == counters.end() ? UdpTrafficCounters::zero() : it->second;
  }
};

Subscription TrafficStatsStream::listen(std::function<void(const UdpTrafficStats&)> fn) const {
  auto state = _state.lock();
  if (!state || !_clock) return {};
  auto previous = std::make_shared<UdpTrafficCounters>(state->of(_node));
  std::weak_ptr<State> weak = _state;
  NodeAddress node = _node;
  std::shared_ptr<TimerHandle> timer = _clock->periodic(UDPRouter::kTrafficSamplePeriod, [weak, node, previous, fn] {
    auto s = weak.lock();
    if (!s) return;
    UdpTrafficCounters current = s->of(node);
    UdpTrafficStats stats;
    stats.inboundBytesPerSecond = double(current.inboundBytes() - previous->inboundBytes());
    stats.outboundBytesPerSecond = double(current.outboundBytes() - previous->outboundBytes());
    stats.inboundTotalBytes = current.inboundBytes();
    stats.outboundTotalBytes = current.outboundBytes();
    *previous = current;
    fn(stats);
  });
  return Subscription([timer] { timer->cancel(); });
}

UDPRouter::UDPRouter(bool broadcastEnabled, Clock& clock, SocketFactory factory)
    : _broadcastEnabled(broadcastEnabled),
      _clock(clock),
      _factory(std::move(factory)),
      _traffic(std::make_shared<TrafficStatsStream::State>()) {
  if (!_factory) {
    _factory = [](const UDPConfig& c, bool broadcast) -> Result<std::unique_ptr<DatagramSocket>> {
      auto s = QtDatagramSocket::bind(c.address, c.port, broadcast);
      if (!s) return s.error();
      return std::unique_ptr<DatagramSocket>(std::move(*s));
    };
  }
}

UDPRouter::~UDPRouter() { dispose(); }

Status UDPRouter::start(const UDPConfig& config) {
  stop();
  if (_disposed) return makeInternalError("UDP router is disposed");
  Result<std::unique_ptr<DatagramSocket>> socket = [&]() -> Result<std::unique_ptr<DatagramSocket>> {
    try {
      return _factory(config, _broadcastEnabled);
    } catch (const std::exception& e) {
      return makeInternalError(e.what());
    }
  }();
  if (!socket) return socket.error();
  _socket = std::move(*socket);
  _socket->setWriteEventsEnabled(false);
  // The queue is the router's and is dropped by stop(), before the router goes.
  _queue = std::make_unique<UdpSendQueue>(*_socket, _clock, [this](int64_t n, std::optional<NodeAddress> tag) {
    if (tag) countOutbound(*tag, n);
  });
  _socket->setEventHandler([this](DatagramSocket::Event e) { onSocketEvent(e); });
  return {};
}

void UDPRouter::stop() {
  if (_queue) _queue->clear();
  _queue.reset();
  if (_socket) {
    _socket->setEventHandler({});
    _socket->close();
  }
  _socket.reset();
}

void UDPRouter::dispose() {
  if (_disposed) return;
  stop();
  _disposed = true;
  _recentSource.reset();
  auto streams = std::move(_streams);
  _streams.clear();
  for (auto& [node, s] : streams) s->close();
  _defaultStream->close();
}

std::optional<Endpoint> UDPRouter::localEndpoint() const {
  if (!_socket) return std::nullopt;
  return _socket->localEndpoint();
}

Status UDPRouter::writeTo(const std::string& address, uint16_t port, const ZEPacket& packet) {
  Result<Bytes> datagram = pack(packet);
  if (!datagram) return datagram.error();
  return writeDatagram(address, port, SharedBytes(std::move(*datagram)), NodeAddress(packet.dst));
}

Status UDPRouter::writeDatagram(const std::string& address, uint16_t port, SharedBytes datagram, NodeAddress dst) {
  if (!_queue) {
    logDebug("Socket is not initialized");
    return {};
  }
  if (!_queue->enqueue(std::move(datagram), address, port, dst)) return makeInternalError("UDP send queue overflow");
  return {};
}

void UDPRouter::countOutbound(NodeAddress node, int64_t bytes) {
  if (!_recentDestination || _recentDestination->first != node) {
    // Destinations are ours to choose: always counted.
    _recentDestination.emplace(node, &_traffic->counters[node]);
  }
  UdpTrafficCounters& c = *_recentDestination->second;
  c = c.addOutbound(bytes);
}

UDPRouter::PacketStream& UDPRouter::getCreateStream(NodeAddress node) {
  _recentSource.reset();
  auto& slot = _streams[node];
  if (!slot) {
    slot = std::make_shared<PacketStream>();
    if (_disposed) slot->close();
  }
  return *slot;
}

void UDPRouter::removeStream(NodeAddress node) {
  _recentSource.reset();
  auto it = _streams.find(node);
  if (it == _streams.end()) return;
  auto stream = std::move(it->second);
  _streams.erase(it);
  stream->close();
}

TrafficStatsStream UDPRouter::trafficStatsStream(NodeAddress node) const {
  return TrafficStatsStream(_traffic, &_clock, node);
}

UdpTrafficCounters UDPRouter::trafficCounters(NodeAddress node) const { return _traffic->of(node); }

size_t UDPRouter::countedNodeCount() const { return _traffic->counters.size(); }

void UDPRouter::onSocketEvent(DatagramSocket::Event e) {
  DestructionWatch watch(_watched);
  try {
    switch (e) {
      case DatagramSocket::Event::read: {
        DatagramSocket* socket = _socket.get();
        // Listeners may stop, restart or destroy the router: re-check before each read.
        // A bounded batch per event: the socket tells again of what is left, after the
        // loop's timers (the heartbeat) have had their turn, however fast datagrams come.
        for (size_t n = 0; n < kMaxDatagramsPerReadEvent && !watch.destroyed() && socket && _socket.get() == socket;
             ++n) {
          std::optional<ReceivedDatagram> d = socket->receive();
          if (!d) break;
          handleDatagram(*d, watch);
        }
        break;
      }
      case DatagramSocket::Event::write:
        if (_queue) _queue->flush();
        break;
      case DatagramSocket::Event::readClosed:
      case DatagramSocket::Event::closed:
        stop();
        break;
      case DatagramSocket::Event::error:
        if (_socket) logDebug("", makeInternalError(_socket->errorString()));
        break;
    }
  } catch (const std::exception& ex) {
    if (!watch.destroyed()) logDebug("", makeInternalError(ex.what()));
  }
}

void UDPRouter::handleDatagram(ReceivedDatagram& d, const DestructionWatch& watch) {
  const int64_t length = int64_t(d.data.size());
  // Read into the delivered item itself, its payload taking the bytes over.
  ZEPacketWithEndpoint item;
  if (Status s = unpackDatagramInto(std::move(d.data), item.packet); !s) {
    logZeError(s.error());
    return;
  }
  const NodeAddress src(item.packet.src);
  // A listener may remove the stream while it delivers: the stream finishes the delivery
  // on its own (see BroadcastStream), and nothing of it is touched here afterwards.
  PacketStream* stream = nullptr;
  if (_recentSource && _recentSource->node == src) {
    stream = _recentSource->stream->get();
    *_recentSource->counters = _recentSource->counters->addInbound(length);
  } else {
    auto streamIt = _streams.find(src);
    if (streamIt != _streams.end()) stream = streamIt->second.get();
    auto& counters = _traffic->counters;
    auto c = counters.find(src);
    if (c != counters.end()) c->second = c->second.addInbound(length);
    else if (stream || counters.size() < kMaxCountedNodes)
      c = counters.emplace(src, UdpTrafficCounters().addInbound(length)).first;
    if (streamIt != _streams.end() && c != counters.end()) _recentSource = RecentSource{src, &streamIt->second, &c->second};
  }

  item.endpoint = std::move(d.from);
  // Each stream on its own: a listener's exception on the node's stream must not keep
  // the packet from the default stream. A router destroyed meanwhile has closed its
  // default stream, which is therefore looked at only while the router lives.
  if (stream && !stream->closed()) deliver(*stream, item);
  if (watch.destroyed() || _defaultStream->closed() || !_defaultStream->hasListeners()) return;
  deliver(*_defaultStream, item);
}

void UDPRouter::deliver(PacketStream& stream, const ZEPacketWithEndpoint& item) {
  // The stream has delivered to all its listeners by the time it rethrows; what is left
  // to do here is to log. The router may be gone by then, so nothing of it is touched.
  try {
    stream.addInPlace(item);  // the item stays as it is until every listener has had it
  } catch (const std::exception& ex) {
    logDebug("", makeInternalError(ex.what()));
  } catch (...) {
    logDebug("", makeInternalError("unknown exception in a packet listener"));
  }
}
