#pragma once
// The pairing side of an aircraft for tests. It listens for the station's offers on a
// socket of its own (127.0.0.1 unless configured; point the registrator's offer
// destination at offerEndpoint()), and on the first offer registers: it sends the registration request
// (message 53 with its serial) sealed under the offer's pairing key to the endpoint the
// offer names, repeating the same request every repeatEvery until it is answered. The
// answer's node configuration gives it its new key and the station's main endpoint; from
// then on linkPeer() speaks on that key to that endpoint.
//
// The registration and link sides are AircraftPeers (bound on linkAddress). Repeats and
// the peers' delays run on the clock given in the config (a FakeClock in tests);
// datagrams travel over real sockets.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async/lifetime.h"
#include "testkit/transport/aircraft_peer.h"
#include "common/async/stream.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"

class PairingPeer {
 public:
  struct Config {
    NodeAddress self{0x0A0000F2};
    std::string serial = "AB12.HW-SIM.0042";
    Clock* clock = nullptr;  // Clock::system() when none
    Millis repeatEvery{500};
    // Register on the first offer; when false, the test calls beginRegistration().
    bool autoRegister = true;
    // Where offers are listened for: 127.0.0.1 and a port the system chooses by default;
    // "" (any address) and 8000 to hear the real broadcast.
    std::string offerAddress = "127.0.0.1";
    uint16_t offerPort = 0;
    // Where the registration and link peers' sockets are bound.
    std::string linkAddress = "127.0.0.1";
    // Opens every socket of the peer (offer, registration, link); empty:
    // QtDatagramSocket::bind in the calling thread's network namespace.
    PeerSocketOpener openSocket = {};
  };

  // One offer as received.
  struct Offer {
    uint32_t sequence = 0;
    NodeAddress station;
    std::string pairingKeyHex;  // upper-case
    std::string manetEndpoint;  // as sent: "<ip>:<port>"
    Endpoint from;
    size_t datagramSize = 0;
  };

  // The node configuration the station answered with.
  struct NodeConfigText {
    std::string json;  // as received
    std::string nodeManetAddr, nodeManetKey, nodePublicKey, nodePrivateKey, utmPublicKey, utmInetAddr, utmManetAddr,
        firmwareUpdaterUrl;
  };

  enum class Phase { listening, registering, paired };

  static Result<std::unique_ptr<PairingPeer>> start(Config config);
  ~PairingPeer();
  PairingPeer(const PairingPeer&) = delete;
  PairingPeer& operator=(const PairingPeer&) = delete;

  Endpoint offerEndpoint() const { return _offerSocket->localEndpoint(); }
  Phase phase() const { return _phase; }
  const std::vector<Offer>& offers() const { return _offers; }
  // Datagrams on the offer socket that were not an offer.
  size_t malformedOffers() const { return _malformed; }

  // Takes an offer another peer received, as if it had come in (several peers on one
  // offer destination).
  void adoptOffer(const Offer& offer);
  // Registers with the last offer received (automatic with autoRegister).
  Status beginRegistration();
  // A new registration request (the next request number) on the registration link,
  // repeated until answered; the answer replaces the node configuration and the link.
  Status registerAgain();
  // Registration request datagrams sent, repeats included.
  size_t registrationRequestsSent() const { return _requestsSent; }
  // Answers received to a registration request, copies included.
  size_t nodeConfigsReceived() const { return _nodeConfigsReceived; }

  const std::optional<NodeConfigText>& nodeConfig() const { return _nodeConfig; }
  // The link under the pairing key (while registering and after).
  AircraftPeer* registrationPeer() { return _registration.get(); }
  // The link on the new key towards the station's main endpoint, once paired.
  AircraftPeer* linkPeer() { return _link.get(); }
  // Told after every offer and every change of phase.
  ChangeNotifier& changed() { return _changed; }

  // Parses "<ip>:<port>".
  static std::optional<Endpoint> parseEndpoint(const std::string& text);

 private:
  PairingPeer(Config config, std::unique_ptr<QtDatagramSocket> socket);
  void onOfferEvent(DatagramSocket::Event e);
  void onOfferDatagram(const ReceivedDatagram& d);
  void takeOffer(const Offer& offer);
  void sendRequest();
  void onRegistrationReceived(const AircraftPeer::Received& r);

  Config _config;
  Clock& _clock;
  std::unique_ptr<QtDatagramSocket> _offerSocket;
  std::vector<Offer> _offers;
  size_t _malformed = 0;
  Phase _phase = Phase::listening;
  std::unique_ptr<AircraftPeer> _registration;
  Subscription _registrationSub;
  uint32_t _requestNumber = 0;
  Bytes _requestBytes;  // guarantor bytes of the current request, resent as they are
  Timer _repeatTimer;
  size_t _requestsSent = 0;
  size_t _nodeConfigsReceived = 0;
  std::optional<NodeConfigText> _nodeConfig;
  std::unique_ptr<AircraftPeer> _link;
  std::vector<std::unique_ptr<AircraftPeer>> _oldLinks;
  ChangeNotifier _changed;
  Lifetime _life;
};
