#pragma once
// The link between the station and one node: the router's stream of the node's packets,
// the node's packet encryptor and a guarantor. Endpoints are learned from authenticated
// packets only; every outgoing guarantor message is sealed and sent to each of them.
// The guarantor's update runs every 100 ms on the injected clock.
//
// The router and the encryptor are shared, not owned; the router must outlive the
// transport or be checked through its lifetime token (which the transport does). After
// dispose() the transport refuses every call: requests fail at once with
// "Guarantor terminated", data is dropped.

#include <memory>
#include <vector>

#include "varsk_transport/src/guarantor.h"
#include "varsk_transport/src/udp/udp_router.h"
#include "varsk_transport/src/zepacket_encryptor.h"

class Transport {
 public:
  static constexpr Millis kUpdatePeriod{500 / 5};
  // Endpoints are learned from authenticated packets; their number is bounded. A captured
  // packet replayed from forged sources decrypts but carries nothing new to the
  // guarantor: such a packet still teaches its source while there is room (a node that
  // repeats a request from a path not yet known must get the answer), but it never
  // refreshes an endpoint and never makes room. A packet with news takes the place of
  // the endpoint heard with news least recently (replay-only endpoints first), so the
  // endpoint of the latest packet with news (the aircraft's current path) is always
  // among them, whatever a replaying forger sends.
  static constexpr size_t kMaxEndpoints = 8;

  Transport(std::shared_ptr<const ZEPacketEncryptor> encryptor, std::unique_ptr<Guarantor> guarantor,
            NodeAddress localAddress, NodeAddress remoteAddress, UDPRouter& router, Clock& clock = Clock::system());
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  void sendData(const QuelmoProtocolMessage& message);
  // Completes with the response; fails with "Request timeout" or "Guarantor terminated".
  Completer<MessageInfo> sendRequest(const QuelmoProtocolMessage& message);

  BroadcastStream<IncomingRequest>& requestStream() { return _guarantor->requestStream(); }
  // Every guarantor message handed out for sending, resends included.
  BroadcastStream<MessageInfo>& outgoingMessages() { return _outgoingMessages; }
  PeerStats peerStats() const { return _guarantor->peerStats(); }
  TrafficStatsStream udpTrafficStats() const { return _router.trafficStatsStream(_remote); }

  Guarantor& guarantor() { return *_guarantor; }
  NodeAddress localAddress() const { return _local; }
  NodeAddress remoteAddress() const { return _remote; }
  // In the order first heard; messages go to them in this order.
  const std::vector<Endpoint>& endpoints() const { return _endpoints; }

  void dispose();
  bool disposed() const { return _disposed; }

 private:
  void onPacket(const ZEPacketWithEndpoint& item);
  void heardFrom(const Endpoint& endpoint, bool news);
  void onOutgoingBytes(const SharedBytes& bytes);
  Status send(const SharedBytes& bytes);

  std::shared_ptr<const ZEPacketEncryptor> _encryptor;
  std::unique_ptr<Guarantor> _guarantor;
  NodeAddress _local;
  NodeAddress _remote;
  UDPRouter& _router;
  std::weak_ptr<void> _routerLife;
  Clock& _clock;
  std::vector<Endpoint> _endpoints;
  // Beside _endpoints: when each was last heard with news, as a count of such packets
  // (0: only ever heard without news).
  std::vector<uint64_t> _lastHeard;
  uint64_t _packetsHeard = 0;
  BroadcastStream<MessageInfo> _outgoingMessages;
  Subscription _zePacketSub;
  Subscription _guarantorSub;
  Timer _guarantorUpdateTimer;
  bool _disposed = false;
};
