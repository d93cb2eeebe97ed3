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
  // Endpoints are learned from authenticated packets that carry news for the guarantor
  // (Guarantor::carriesNews), and their number is bounded. A captured packet replayed
  // from a forged source decrypts but carries nothing new: it never teaches, refreshes or
  // displaces an endpoint, so a replayer gets no copy of the link. The one packet without
  // news that teaches is a repeat of a request still held while no endpoint is known: its
  // answer has reached nobody, and the repeat is how the node (a pairing aircraft whose
  // first request came in past the transport) asks for it. A packet with news takes the
  // place of the endpoint heard with news least recently, so the endpoint of the latest
  // packet with news (the aircraft's current path) is always among them.
  static constexpr size_t kMaxEndpoints = 8;
  // A peer that restarted may come back on a new path (its socket re-bound), and what it
  // sends then is below the window, so no news: its path is never learned that way. While
  // a restart is suspected, the sources of authentic packets below the window (at most
  // kMaxEndpoints, the least recently heard giving way) are therefore kept aside, and the
  // restart probe, and only it, goes to them as well. The path that answers the probe is
  // learned, its answer being news; a replayer may receive the probe but cannot answer
  // its fresh number. The sources are forgotten once the suspicion ends.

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
  BroadcastStream<int64_t>& peerRestarts() { return _guarantor->peerRestarts(); }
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
  void heardFrom(const Endpoint& endpoint);
  void heardBelowWindow(const Endpoint& endpoint);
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
  // Beside _endpoints: when each was last heard with news, as a count of such packets.
  std::vector<uint64_t> _lastHeard;
  uint64_t _packetsHeard = 0;
  // Sources of packets below the window while a restart is suspected, with when each was
  // last heard (as _lastHeard counts); none was among _endpoints when kept.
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
