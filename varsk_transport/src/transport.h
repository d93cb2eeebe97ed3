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
#include <optional>
#include <vector>

#include "varsk_transport/src/guarantor.h"
#include "varsk_transport/src/udp/udp_router.h"
#include "varsk_transport/src/zepacket_encryptor.h"

class Transport {
 public:
  static constexpr Millis kUpdatePeriod{500 / 5};
  // Freshness (docs/link-freshness.md). Endpoints are learned from authenticated packets
  // that bring something fresh (Guarantor::judge), and their number is bounded. A captured
  // packet replayed from a forged source decrypts but brings nothing fresh: it never
  // teaches, refreshes or displaces an endpoint, so a replayer gets no copy of the link.
  // The one packet without anything fresh that teaches is a repeat of a request still held
  // while no endpoint is known: its answer has reached nobody, and the repeat is how the
  // node (a pairing aircraft whose first request came in past the transport) asks for it.
  // A packet with something fresh takes the place of the endpoint heard with something
  // fresh least recently, so the endpoint of the latest such packet (the aircraft's current
  // path) is always among them. Messages go only to the endpoints heard with something
  // fresh within kEndpointFresh of the latest such packet: a source that was taken for the
  // aircraft once (a copy that came first after the station started, an old path of the
  // aircraft) stops receiving once the aircraft is heard elsewhere.
  static constexpr size_t kMaxEndpoints = 8;
  static constexpr Micros kEndpointFresh{2'000'000};
  // A peer that restarted may come back on a new path (its socket re-bound), and what it
  // sends then is of another numbering, not fresh: its path is never learned that way.
  // While a restart is suspected, the sources of authentic packets of another numbering
  // (at most kMaxEndpoints, the least recently heard giving way) are therefore kept aside,
  // and the restart probe, and only it, goes to them as well. The path that answers the
  // probe is learned, its answer being fresh; a replayer may receive the probe but cannot
  // answer its number, which was never used before. The sources are forgotten once the
  // suspicion ends.

  Transport(std::shared_ptr<const ZEPacketEncryptor> encryptor, std::unique_ptr<Guarantor> guarantor,
            NodeAddress localAddress, NodeAddress remoteAddress, UDPRouter& router, Clock& clock = Clock::system());
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Serialized before this returns, the envelope not kept: a borrowing one will do.
  void sendData(const QuelmoProtocolMessage& message);
  // Completes with the response; fails with "Request timeout" or "Guarantor terminated".
  Completer<MessageInfo> sendRequest(const QuelmoProtocolMessage& message);

  BroadcastStream<IncomingRequest>& requestStream() { return _guarantor->requestStream(); }
  // Every guarantor message handed out for sending, resends included.
  BroadcastStream<MessageInfo>& outgoingMessages() { return _outgoingMessages; }
  PeerStats peerStats() const { return _guarantor->peerStats(); }
  BroadcastStream<int64_t>& peerRestarts() { return _guarantor->peerRestarts(); }
  TrafficStatsStream udpTrafficStats() const { return _router.trafficStatsStream(_remote); }

  Guarantor& guarantor() { return *_guarantor; }
  NodeAddress localAddress() const { return _local; }
  NodeAddress remoteAddress() const { return _remote; }
  // In the order first heard; messages go in this order to those heard with something
  // fresh within kEndpointFresh of the latest.
  const std::vector<Endpoint>& endpoints() const { return _endpoints; }

  void dispose();
  bool disposed() const { return _disposed; }

 private:
  void onPacket(const ZEPacketWithEndpoint& item);
  void heardFrom(const Endpoint& endpoint, TimePoint now);
  void heardOtherNumbering(const Endpoint& endpoint);
  void forgetRestartSourcesUnlessSuspected();
  void onOutgoingBytes(const SharedBytes& bytes);
  Status send(const SharedBytes& bytes, bool restartProbe);

  std::shared_ptr<const ZEPacketEncryptor> _encryptor;
  std::unique_ptr<Guarantor> _guarantor;
  NodeAddress _local;
  NodeAddress _remote;
  UDPRouter& _router;
  std::weak_ptr<void> _routerLife;
  Clock& _clock;
  std::vector<Endpoint> _endpoints;
  // Beside _endpoints: when each was last heard with something fresh, as a count of such
  // packets (the order of eviction) and as a time (whether it is sent to).
  std::vector<uint64_t> _lastHeard;
  std::vector<TimePoint> _lastFreshAt;
  std::optional<TimePoint> _latestFreshAt;
  uint64_t _packetsHeard = 0;
  // Sources of packets of another numbering while a restart is suspected, with when each
  // was last heard (as _lastHeard counts); none was among _endpoints when kept.
  std::vector<Endpoint> _restartSources;
  std::vector<uint64_t> _restartSourceHeard;
  // The endpoints of the send under way (see send()).
  std::vector<Endpoint> _sendTargets;
  bool _sending = false;
  BroadcastStream<MessageInfo> _outgoingMessages;
  Subscription _zePacketSub;
  Subscription _guarantorSub;
  Timer _guarantorUpdateTimer;
  bool _disposed = false;
};
