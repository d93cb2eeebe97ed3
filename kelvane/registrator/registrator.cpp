#include "kelvane/registrator/registrator.h"

#include <algorithm>
#include <cstring>

#include <QDateTime>
#include <QString>

#include "varsk_transport/src/aes_cipher.h"
#include "common/logger/logger.h"
#include "contracts/include/manet_protocol.h"
#include "zelkora/types/manet/node_config_gen.h"
#include "zelkora/types/manet/utm_registration_msg_gen.h"

namespace {
// Overwrites a secret text before it is dropped.
void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}
}  // namespace

Registrator::Registrator(OnRegistered onRegistered, Options options)
    : _onRegistered(std::move(onRegistered)),
      _clock(options.clock ? *options.clock : Clock::system()),
      _offerDestination(std::move(options.offerDestination)),
      _maxLinks(options.maxRegistrationLinks),
      _random(options.random ? std::move(options.random) : systemSecureRandom()),
      _router(true, _clock, std::move(options.socketFactory)) {}

Registrator::~Registrator() {
  stopNow();
  _disposed = true;
  // Queued registrations and waiting starts resume, find the registrator gone and end.
  _life.end();
  auto queue = std::move(_handoverQueue);
  for (auto& turn : queue) turn.fail(makeInternalError("Registrator disposed"));
  closeFinishing();
}

Task<> Registrator::applyConfig(RegistratorConfig config) {
  stopNow();
  _config = std::move(config);
  co_return;
}

Task<> Registrator::start() {
  if (_disposed) {
    logError("Pairing not started: the registrator is disposed");
    co_return;
  }
  // A run that is still on ends first, with its links.
  stopNow();
  // An ended run's handover holds the router until its aircraft is answered.
  const uint64_t ticket = _run;
  Lifetime::Token life = _life.token();
  while (_finishing) {
    Completer<Unit> closed;
    _finishedWaiters.push_back(closed);
    Result<Unit> r = co_await closed.wait();
    if (!r.ok() || life.expired()) co_return;
    // A stop or start called meanwhile has the last word.
    if (_run != ticket || _disposed) co_return;
  }
  _retired.clear();
  if (!_config.refused.empty()) {
    logError("Pairing not started: " + _config.refused);
    co_return;
  }

  Result<std::string> key = generateKey(_random);
  if (!key) {
    logZeError(key.error());
    co_return;
  }
  _pairingKey = std::move(key).value();

  Status bound = _router.start(_config.udpConfig);
  if (!bound) {
    logError(bound.error()->format());
    wipe(_pairingKey);
    co_return;
  }

  Result<std::shared_ptr<AesGcmCipher>> cipher = AesGcmCipher::fromHexKey(_pairingKey);
  if (!cipher || !*cipher) {
    if (!cipher) logError(cipher.error()->format());
    else logError("Failed to create registration cipher");
    _router.stop();
    wipe(_pairingKey);
    co_return;
  }
  _encryptor = std::make_shared<const ZEPacketEncryptor>(std::move(cipher).value());

  ++_run;
  _linkLimitLogged = false;
  _packetSub = _router.defaultStream().listen([this](const ZEPacketWithEndpoint& item) { onPacket(item); });
  startBroadcast();
}

Task<> Registrator::stop() {
  stopNow();
  co_return;
}

Task<> Registrator::dispose() {
  stopNow();
  _disposed = true;
  // The station is stopping: a handover under way is finished (its aircraft answered, or
  // its failure seen) before the owner goes on to close what the handover stores into.
  Lifetime::Token life = _life.token();
  while (_finishing) {
    Completer<Unit> closed;
    _finishedWaiters.push_back(closed);
    Result<Unit> r = co_await closed.wait();
    if (!r.ok() || life.expired()) co_return;
  }
}

void Registrator::stopNow() {
  stopBroadcast();
  _packetSub.cancel();
  keepHandoverLink();
  disposeLinks();
  if (!_finishing) _router.stop();
  ++_run;
  _encryptor.reset();
  _offer.reset();
  wipe(_pairingKey);
}

void Registrator::startBroadcast() {
  stopBroadcast();
  _registrationActive.set(true);

  UtmRegistrationMsg offer;
  offer.utm_manet_addr = _config.manetAddress.value();
  Result<Bytes> keyBytes = decodeHexStrict(_pairingKey);
  if (keyBytes && keyBytes->size() == offer.manet_key.size())
    std::memcpy(offer.manet_key.data(), keyBytes->data(), offer.manet_key.size());
  // The port actually bound: the configured one, or the one the system chose for 0.
  std::optional<Endpoint> bound = _router.localEndpoint();
  const uint16_t port = bound ? bound->port : _config.udpConfig.port;
  offer.manet_endpoint = _config.host + ":" + std::to_string(port);
  _offer = QuelmoProtocolMessage::of(UtmRegistrationMsg::messageId, std::move(offer));
  if (keyBytes) std::fill(keyBytes->begin(), keyBytes->end(), uint8_t(0));

  Status first = broadcast();
  if (!first) logError(first.error()->format());

  _broadcastTimer = _clock.periodic(kOfferPeriod, [this] {
    Status s = broadcast();
    if (!s) logError(s.error()->toString());
  });
  _stopTimer = _clock.singleShot(Millis(int64_t(_config.timeoutSeconds) * 1000), [this] { stop(); });
}

void Registrator::stopBroadcast() {
  _registrationActive.set(false);
  _broadcastTimer.reset();
  _stopTimer.reset();
}

Status Registrator::broadcast() {
  if (!_offer) return makeInternalError("No pairing offer to send");
  const uint32_t sequence = _broadcastSequence++;
  ZEPacket packet;
  packet.src = _config.manetAddress.value();
  packet.dst = kRegistrationAddress;
  packet.proto = ZEPacket::kProto;
  packet.reserved = 0;
  packet.encrypted = false;
  packet.payload = Guarantor::Header::pack(MessageClass::data, sequence, *_offer);
  return _router.writeTo(_offerDestination.address, _offerDestination.port, packet);
}

void Registrator::onPacket(const ZEPacketWithEndpoint& item) {
  // Offers coming back, and anything else sent in the clear.
  if (!item.packet.encrypted || !_encryptor) return;
  const NodeAddress node(item.packet.src);
  // A node with a link gets its packets through the router's stream of the node.
  if (_transports.count(node)) return;
  if (_transports.size() >= _maxLinks) {
    if (!_linkLimitLogged) {
      logError("Registration link limit of " + std::to_string(_maxLinks) +
               " reached: further nodes are ignored until pairing ends");
      _linkLimitLogged = true;
    }
    return;
  }
  // The source address is only trusted once the packet opens under the pairing key:
  // no link is made for anything else.
  Result<ZEPacket> plain = _encryptor->decrypt(item.packet);
  if (!plain) {
    logError("Failed to decrypt registration packet", plain.error());
    return;
  }
  createRegistrationTransport(node);
  auto it = _transports.find(node);
  if (it == _transports.end()) return;
  // The link learns the node's endpoint from its next packet; the guarantor keeps the
  // answer to this one and sends it when the node repeats the request. (No datagram tag:
  // the link has not seen this datagram.)
  it->second->transport->guarantor().processIncomingMessage(plain->payload, 0, _clock.now());
}

void Registrator::createRegistrationTransport(NodeAddress node) {
  auto link = std::make_unique<RegistrationLink>();
  link->transport = std::make_unique<Transport>(_encryptor, std::make_unique<Guarantor>(), _config.manetAddress,
                                                node, _router, _clock);
  link->requestSub =
      link->transport->requestStream().listen([this, node](const IncomingRequest& r) { onRequest(node, r); });
  _transports.emplace(node, std::move(link));
}

void Registrator::onRequest(NodeAddress node, const IncomingRequest& request) {
  auto it = _transports.find(node);
  if (it == _transports.end()) return;
  RegistrationLink& link = *it->second;
  // Unanswered: the guarantor lets the request expire.
  if (link.busy || request.messageInfo.id != RegistrationRequest::messageId) return;
  link.busy = true;
  DecodedMessage decoded = ManetProtocol::decode(RegistrationRequest::messageId, request.messageInfo.payload.view());
  std::shared_ptr<const RegistrationRequest> message =
      decoded.ok() ? messageAs<RegistrationRequest>(*decoded.message) : nullptr;
  if (!message) {
    // The link stays busy: this node's further requests are ignored until the run ends.
    if (decoded.error) logError(decoded.error->format());
    else logError("Failed to decode registration request");
    return;
  }
  handleRegistration(_life.token(), this, _run, node, request, *message);
}

Registrator::RegistrationLink* Registrator::link(uint64_t run, NodeAddress node) {
  if (run != _run) return nullptr;
  auto it = _transports.find(node);
  return it == _transports.end() ? nullptr : it->second.get();
}

bool Registrator::finishing(uint64_t run, NodeAddress node) const {
  return _finishing && _finishingRun == run && _finishingNode == node;
}

Registrator::RegistrationLink* Registrator::handoverLink(uint64_t run, NodeAddress node) {
  if (finishing(run, node)) return _finishing.get();
  return link(run, node);
}

Task<> Registrator::handleRegistration(Lifetime::Token life, Registrator* self, uint64_t run, NodeAddress node,
                                       IncomingRequest request, RegistrationRequest decoded) {
  RegistrationWithConnectionInfo registration{decoded.node_serial, node};
  auto task = registerNode(life, self, run, std::move(registration));
  Result<QuelmoProtocolMessage> answer = co_await std::move(task);
  if (life.expired()) co_return;
  const bool ended = self->finishing(run, node);
  if (!answer) {
    // Unanswered, and the link stays busy: the aircraft gets no key it cannot use.
    logError("Registration of node " + node.toString() + " failed; the node is not answered", answer.error());
    if (ended) self->closeFinishingAfter(Millis(0));
    co_return;
  }
  if (!self->handoverLink(run, node)) {
    logInfo("Pairing ended before node " + node.toString() + " could be answered");
    co_return;
  }
  // The station now holds this aircraft: it is answered even when the run has ended.
  if (ended) self->watchFinishingAnswer();
  // The guarantor sends the answer, and sends it again when the node repeats the request.
  const bool given = request.completer.complete(std::move(answer).value());
  if (life.expired()) co_return;
  if (!given) logError("The registration request of node " + node.toString() + " expired before it was answered");
  if (ended) {
    // The link stays busy: an ended run registers nothing more. It closes a moment after
    // the answer went out, or once the guarantor would have dropped the kept answer.
    const bool sent = self->_finishingAnswerSent;
    self->closeFinishingAfter(!given ? Millis(0)
                              : sent ? kAnswerLinger
                                     : std::chrono::duration_cast<Millis>(Guarantor::kIncomingKeep));
    co_return;
  }
  if (RegistrationLink* l = self->link(run, node)) l->busy = false;
}

Task<Result<QuelmoProtocolMessage>> Registrator::registerNode(Lifetime::Token life, Registrator* self,
                                                              uint64_t run,
                                                              RegistrationWithConnectionInfo registration) {
  Result<std::string> key = generateKey(self->_random);
  if (!key) co_return key.error();
  Result<NodeKeyTexts> keyTexts = NodeKeyTexts::generate(self->_random);
  if (!keyTexts) co_return keyTexts.error();

  // The serial is untrusted: it is logged bounded and printable, and checked by length
  // before anything else looks at it.
  logInfo("Registering node with serial number: " + serialForLog(registration.nodeSerial));
  if (!modelFromSerial(registration.nodeSerial)) co_return makeInternalError("Invalid serial number");

  RegisteredDrone drone;
  drone.encryptionKey = QString::fromStdString(*key);
  drone.nodeAddress = registration.nodeAddress;
  drone.createdAt = QDateTime::currentDateTime();

  // One handover at a time, across links and runs.
  auto turn = acquireHandover(life, self);
  const bool acquired = co_await std::move(turn);
  if (!acquired || life.expired()) co_return makeInternalError("Registrator disposed");
  RegistrationLink* handing = self->link(run, registration.nodeAddress);
  if (!handing) {
    self->releaseHandover();
    co_return makeInternalError("Pairing ended before the registration was handed over");
  }

  // From here on the run may end; this link then stays until the handover is finished.
  handing->handingOver = true;
  OnRegistered onRegistered = self->_onRegistered;
  Status handedOver = makeInternalError("No registration handler");
  if (onRegistered) {
    auto handover = onRegistered(drone);
    handedOver = co_await std::move(handover);
  }
  if (life.expired()) co_return makeInternalError("Registrator disposed");
  // The caller answers (or not) before anything else runs on the loop.
  if (RegistrationLink* l = self->handoverLink(run, registration.nodeAddress)) l->handingOver = false;
  self->releaseHandover();
  if (!handedOver) co_return handedOver.error();
  logInfo("Triggered onDroneRegistered callback");

  const RegistratorConfig& config = self->_config;
  NodeRegistrationFinishResponse response;
  response.nodeManetAddr = registration.nodeAddress.toString();
  response.nodeManetKey = *key;
  response.nodePublicKey = keyTexts->publicKey;
  response.nodePrivateKey = keyTexts->privateKey;
  response.utmPublicKey = "";
  response.utmInetAddr = config.host + ":" + std::to_string(config.telemetryPort);
  response.utmManetAddr = config.manetAddress.toString();
  response.firmwareUpdaterUrl = config.firmwareUpdaterUrl;
  QuelmoProtocolMessage answer = QuelmoProtocolMessage::of(NodeConfig::messageId, NodeConfig(response.toJson()));
  wipe(response.nodeManetKey);
  wipe(response.nodePrivateKey);
  wipe(*key);
  co_return answer;
}

Task<bool> Registrator::acquireHandover(Lifetime::Token life, Registrator* self) {
  if (!self->_handoverBusy) {
    self->_handoverBusy = true;
    co_return true;
  }
  Completer<Unit> turn;
  self->_handoverQueue.push_back(turn);
  Result<Unit> r = co_await turn.wait();
  co_return r.ok() && !life.expired();
}

void Registrator::releaseHandover() {
  while (!_handoverQueue.empty()) {
    Completer<Unit> next = _handoverQueue.front();
    _handoverQueue.pop_front();
    // The slot passes on; the waiter runs until its next suspension.
    if (next.complete(Unit{})) return;
  }
  _handoverBusy = false;
}

void Registrator::disposeLinks() {
  auto links = std::move(_transports);
  _transports.clear();
  for (auto& [node, link] : links) {
    link->requestSub.cancel();
    link->transport->dispose();
    _retired.push_back(std::move(link));
  }
}

void Registrator::keepHandoverLink() {
  for (auto it = _transports.begin(); it != _transports.end(); ++it) {
    if (!it->second->handingOver) continue;
    // Handovers never overlap, and no run starts while one is kept: at most one link.
    logInfo("Pairing ended during the handover of node " + it->first.toString() +
            "; its link stays until the handover has finished");
    _finishingRun = _run;
    _finishingNode = it->first;
    _finishingAnswerSent = false;
    _finishing = std::move(it->second);
    _transports.erase(it);
    return;
  }
}

void Registrator::watchFinishingAnswer() {
  if (!_finishing) return;
  Transport* transport = _finishing->transport.get();
  // The answer is sealed in every case but leaves only once the link knows the node's
  // endpoint, which it learns from the node's next packet (a repeat of the request).
  _finishingSentSub = transport->outgoingMessages().listen([this, transport](const MessageInfo& m) {
    if (m.id != NodeConfig::messageId || transport->endpoints().empty() || _finishingAnswerSent) return;
    _finishingAnswerSent = true;
    logInfo("Node " + _finishingNode.toString() + " answered after its pairing run ended");
    // Not from inside the transport's own delivery: the send is still to come.
    closeFinishingAfter(kAnswerLinger);
  });
}

void Registrator::closeFinishingAfter(Millis delay) {
  if (!_finishing) return;
  _finishingTimer = _clock.singleShot(delay, [this] { closeFinishing(); });
}

void Registrator::closeFinishing() {
  if (!_finishing) return;
  _finishingSentSub.cancel();
  // Possibly the call running now: cancelled, not destroyed.
  if (_finishingTimer) _finishingTimer->cancel();
  std::unique_ptr<RegistrationLink> link = std::move(_finishing);
  link->requestSub.cancel();
  link->transport->dispose();
  _retired.push_back(std::move(link));
  _router.stop();
  // Starts that waited for the router go on.
  auto waiters = std::move(_finishedWaiters);
  _finishedWaiters.clear();
  for (auto& w : waiters) w.complete(Unit{});
}
