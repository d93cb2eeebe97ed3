#pragma once
// Pairing on the station's side. While a run is on, the station is offered once a second
// in an unencrypted broadcast (message 52: the station's node address, a pairing key
// made for this run, the endpoint the registrator listens on). A node that answers under
// the pairing key gets a registration link of its own; its registration request
// (message 53) is answered with its node configuration (message 54: JSON text with its
// new link key and the station's addresses).
//
// Rules this class keeps:
//  - a link is made for a node only once one of its packets has decrypted under the
//    pairing key, and at most Options::maxRegistrationLinks links are made per run;
//  - the new aircraft is handed to the owner (OnRegistered) and its answer is sent only
//    when the owner reports it stored and activated; on failure the request stays
//    unanswered (the link ignores further requests until the run ends) and the failure
//    is logged;
//  - handovers never overlap, across links and runs: a second registration waits until
//    the first one's handover has finished, so two aircraft are never activated at once;
//  - a run that ends (stop, time-out, new configuration, dispose) while the owner stores
//    and activates an aircraft finishes that handover: the offer stops and no new link
//    or registration is taken at once, but that link and the router stay until the
//    aircraft is answered (or the handover fails), so the station never holds an
//    aircraft that was never sent its key; a start meanwhile waits for it;
//  - the offer, the node configuration and the packet payloads are never logged.
//
// The registrator has its own UDP router (broadcast on), bound only while a run is on
// (and while an ended run's handover is finished).
// One event loop; the futures complete on it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/storage/entities/registered_drone.h"
#include "common/key/generator.h"
#include "kelvane/registrator/node_registration.h"
#include "kelvane/registrator/registrator_config.h"
#include "quelmo/src/interfaces.h"
#include "varsk_transport/src/transport.h"
#include "varsk_transport/src/udp/udp_router.h"
#include "zelkora/types/manet/registration_request_gen.h"

// What the owner injects into the registrator.
struct RegistratorOptions {
  Clock* clock = nullptr;                  // Clock::system() when none
  UDPRouter::SocketFactory socketFactory;  // the router's default when empty
  // Where offers go: 255.255.255.255:8000 in production.
  Endpoint offerDestination{"255.255.255.255", 8000};
  size_t maxRegistrationLinks = 16;  // per run
  SecureRandomFill random;           // keys and key texts; the system's source when empty
};

class Registrator {
 public:
  // Stores the new aircraft in place of the stored one and makes it the active one.
  // Completes with none once both are done, or with the failure (which the owner has
  // reported to the user); the aircraft is answered only on success.
  using OnRegistered = std::function<Task<Status>(RegisteredDrone)>;

  static constexpr uint32_t kRegistrationAddress = 0xFFFFFFFF;
  static constexpr const char* kDefaultBroadcastIP = "255.255.255.255";
  static constexpr uint16_t kOfferPort = 8000;
  static constexpr Millis kOfferPeriod{1000};
  // How long an ended run's handover link stays after its answer went out, so that a
  // repeat of the request (the answer lost on the way) is still answered.
  static constexpr Millis kAnswerLinger{2000};

  using Options = RegistratorOptions;

  explicit Registrator(OnRegistered onRegistered, Options options = {});
  ~Registrator();
  Registrator(const Registrator&) = delete;
  Registrator& operator=(const Registrator&) = delete;

  // Ends a running pairing, then takes the new settings (used from the next run). An
  // answer that an ended run's handover still owes is built from the new settings: they
  // name where the station's main link is from now on.
  Task<> applyConfig(RegistratorConfig config);
  // Starts a run: binds the router, offers the station at once and then every second,
  // ends by itself after timeoutSeconds. A router that cannot bind or a key that gives no
  // cipher is logged and nothing starts (registrationActive stays false). Refused
  // (logged) after dispose. An ended run's handover that is being finished is waited for
  // first; a stop or start called meanwhile supersedes this one.
  Task<> start();
  // Ends the run: offer off, router stopped, every registration link disposed; only the
  // link of a handover under way stays, with the router, until its aircraft is answered.
  Task<> stop();
  // Stops; the registrator starts no run afterwards. Completes once a handover under way
  // has finished (see the rules above): the owner may close its storage after it.
  Task<> dispose();

  // True while the offer is being broadcast.
  ValueNotifier<bool>& registrationActive() { return _registrationActive; }
  const RegistratorConfig& config() const { return _config; }

  // State for observers and tests.
  bool routerRunning() const { return _router.running(); }
  std::optional<Endpoint> localEndpoint() const { return _router.localEndpoint(); }
  size_t linkCount() const { return _transports.size(); }
  bool hasLink(NodeAddress node) const { return _transports.count(node) != 0; }
  // True while an ended run's handover is being finished (its link is not counted above).
  bool handoverFinishing() const { return bool(_finishing); }
  uint32_t nextOfferSequence() const { return _broadcastSequence; }

 private:
  struct RegistrationLink {
    std::unique_ptr<Transport> transport;
    Subscription requestSub;
    bool busy = false;
    bool handingOver = false;  // the owner is storing and activating this node's aircraft
  };

  void startBroadcast();
  void stopBroadcast();
  Status broadcast();
  void onPacket(const ZEPacketWithEndpoint& item);
  void createRegistrationTransport(NodeAddress node);
  void onRequest(NodeAddress node, const IncomingRequest& request);
  void stopNow();
  void disposeLinks();
  // The ended run's handover link: kept at the end of a run, answered, then closed.
  void keepHandoverLink();
  void watchFinishingAnswer();
  void closeFinishingAfter(Millis delay);
  void closeFinishing();

  static Task<> handleRegistration(Lifetime::Token life, Registrator* self, uint64_t run, NodeAddress node,
                                   IncomingRequest request, RegistrationRequest decoded);
  // The answer message, or the failure (logged by the caller).
  static Task<Result<QuelmoProtocolMessage>> registerNode(Lifetime::Token life, Registrator* self, uint64_t run,
                                                          RegistrationWithConnectionInfo registration);
  // Waits for the one handover slot; false when the registrator went away meanwhile.
  static Task<bool> acquireHandover(Lifetime::Token life, Registrator* self);
  void releaseHandover();
  RegistrationLink* link(uint64_t run, NodeAddress node);
  // The link of the run, or the ended run's handover link when it is that one.
  RegistrationLink* handoverLink(uint64_t run, NodeAddress node);
  bool finishing(uint64_t run, NodeAddress node) const;

  OnRegistered _onRegistered;
  Clock& _clock;
  Endpoint _offerDestination;
  size_t _maxLinks;
  SecureRandomFill _random;

  UDPRouter _router;
  ValueNotifier<bool> _registrationActive{false};
  std::unordered_map<NodeAddress, std::unique_ptr<RegistrationLink>> _transports;
  // Disposed links of ended runs; dropped later, never inside their own delivery.
  std::vector<std::unique_ptr<RegistrationLink>> _retired;
  RegistratorConfig _config = RegistratorConfig::builtIn();
  Subscription _packetSub;
  Timer _broadcastTimer;
  Timer _stopTimer;
  uint32_t _broadcastSequence = 0;
  std::string _pairingKey;
  std::shared_ptr<const ZEPacketEncryptor> _encryptor;
  std::optional<QuelmoProtocolMessage> _offer;

  uint64_t _run = 0;  // increases with every start and stop: a link belongs to one run
  bool _linkLimitLogged = false;
  bool _disposed = false;
  bool _handoverBusy = false;
  std::deque<Completer<Unit>> _handoverQueue;

  // The ended run's handover link (see the rules above) and what closes it.
  std::unique_ptr<RegistrationLink> _finishing;
  NodeAddress _finishingNode;
  uint64_t _finishingRun = 0;
  bool _finishingAnswerSent = false;
  Subscription _finishingSentSub;
  Timer _finishingTimer;
  std::vector<Completer<Unit>> _finishedWaiters;  // starts waiting for it to close
  Lifetime _life;
};
