#pragma once
// Owns one datagram socket and shares it among the links that use it. Outgoing packets
// are packed into datagrams and leave through the socket's send queue; every received
// datagram is unpacked and handed to the stream of its source node (if one was asked
// for) and to the default stream, and its bytes are counted per node.
//
// Streams and counters belong to the router, not to the socket: stop() and start()
// keep them. Streams are made only by getCreateStream, never by incoming traffic.
// Counters are keyed by a packet's unauthenticated source, so they are kept for every
// node with a stream and for at most kMaxCountedNodes nodes in all; traffic of further
// streamless sources is not counted.

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/async/stream.h"
#include "common/errors/result.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/destruction_watch.h"
#include "varsk_transport/src/udp/datagram_socket.h"
#include "varsk_transport/src/udp/udp_config.h"
#include "varsk_transport/src/udp/udp_send_queue.h"
#include "varsk_transport/src/zepacket_with_endpoint.h"

// Once-a-second traffic samples of one node; each listener gets its own sampling loop.
class TrafficStatsStream {
 public:
  [[nodiscard]] Subscription listen(std::function<void(const UdpTrafficStats&)> fn) const;

 private:
  friend class UDPRouter;
  struct State;
  TrafficStatsStream(std::weak_ptr<State> state, Clock* clock, NodeAddress node)
      : _state(std::move(state)), _clock(clock), _node(node) {}
  std::weak_ptr<State> _state;
  Clock* _clock;
  NodeAddress _node;
};

class UDPRouter {
 public:
  using SocketFactory =
      std::function<Result<std::unique_ptr<DatagramSocket>>(const UDPConfig& config, bool broadcastEnabled)>;
  using PacketStream = BroadcastStream<ZEPacketWithEndpoint>;
  static constexpr size_t kMaxCountedNodes = 256;
  static constexpr Millis kTrafficSamplePeriod{1000};
  // Datagrams read and handled in one read event at most (one of the largest forged ones
  // costs tens of microseconds to turn away, so a batch takes a few milliseconds).
  static constexpr size_t kMaxDatagramsPerReadEvent = 64;

  // The default factory binds a QtDatagramSocket.
  explicit UDPRouter(bool broadcastEnabled = false, Clock& clock = Clock::system(), SocketFactory factory = {});
  ~UDPRouter();
  UDPRouter(const UDPRouter&) = delete;
  UDPRouter& operator=(const UDPRouter&) = delete;

  // Stops, then binds anew. A failed bind is returned and leaves the router stopped.
  Status start(const UDPConfig& config);
  void stop();
  // Final: stops and closes every stream.
  void dispose();
  bool running() const { return bool(_socket); }
  bool disposed() const { return _disposed; }
  bool broadcastEnabled() const { return _broadcastEnabled; }
  // The bound endpoint while running.
  std::optional<Endpoint> localEndpoint() const;

  // Packs and queues the packet. Dropped without error (debug line) while stopped;
  // "UDP send queue overflow" while a datagram waits.
  Status writeTo(const std::string& address, uint16_t port, const ZEPacket& packet);
  // The same for a datagram already packed (ZEPacketEncryptor::sealDatagram); its bytes
  // are counted as traffic to dst.
  Status writeDatagram(const std::string& address, uint16_t port, SharedBytes datagram, NodeAddress dst);

  PacketStream& getCreateStream(NodeAddress node);
  void removeStream(NodeAddress node);
  PacketStream& defaultStream() { return *_defaultStream; }
  TrafficStatsStream trafficStatsStream(NodeAddress node) const;
  UdpTrafficCounters trafficCounters(NodeAddress node) const;
  size_t countedNodeCount() const;

  // Expires when the router is destroyed; links that hold a reference check it.
  std::weak_ptr<void> lifetime() const { return _life; }

  static Result<Bytes> pack(const ZEPacket& packet) { return packDatagram(packet); }
  static Result<ZEPacket> unpackDatagram(const SharedBytes& datagram) { return ::unpackDatagram(datagram); }

 private:
  void onSocketEvent(DatagramSocket::Event e);
  // The datagram's endpoint is moved into the delivered item; the watch tells whether a
  // listener destroyed the router.
  void handleDatagram(ReceivedDatagram& d, const DestructionWatch& watch);
  static void deliver(PacketStream& stream, const ZEPacketWithEndpoint& item);

  // The stream slot and counters of the source of the last datagram that had both, so
  // that a link's run of datagrams looks neither up again. The counters are never erased
  // (elements of an unordered map keep their place through rehashing); the slot is
  // forgotten whenever the streams change.
  struct RecentSource {
    NodeAddress node{0};
    std::shared_ptr<PacketStream>* stream = nullptr;
    UdpTrafficCounters* counters = nullptr;
  };
  std::optional<RecentSource> _recentSource;
  // The counters of the last destination sent to (never erased, as above).
  void countOutbound(NodeAddress node, int64_t bytes);
  std::optional<std::pair<NodeAddress, UdpTrafficCounters*>> _recentDestination;

  bool _broadcastEnabled;
  Clock& _clock;
  SocketFactory _factory;
  std::unique_ptr<DatagramSocket> _socket;
  std::unique_ptr<UdpSendQueue> _queue;
  std::unordered_map<NodeAddress, std::shared_ptr<PacketStream>> _streams;
  std::shared_ptr<PacketStream> _defaultStream = std::make_shared<PacketStream>();
  std::shared_ptr<TrafficStatsStream::State> _traffic;
  std::shared_ptr<int> _life = std::make_shared<int>(0);
  // For the received datagram's path: a listener may destroy the router, and a lifetime
  // token copied for each read would cost two atomic operations.
  DestructionWatch::Owner _watched;
  bool _disposed = false;
};
