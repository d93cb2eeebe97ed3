/*
 * Plays the aircraft's half of pairing, moving from listening through registering to paired.
 * Datagrams on the offer socket become offers; the latest one supplies the key, station address
 * and endpoint for a registration peer, which sends one encoded request and repeats it on the
 * clock's timer. A usable answer to the current request opens a second peer on the new key and
 * ends the repeats. A further round reuses the registration peer, and the link in use stays until
 * its answer replaces it.
 */
#include "testkit/pairing/pairing_peer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "zelkora/types/manet/node_config_gen.h"
#include "zelkora/types/manet/registration_request_gen.h"
#include "zelkora/types/manet/utm_registration_msg_gen.h"

namespace {
constexpr uint32_t kRegistrationAddress = 0xFFFFFFFF;

std::string hexUpper(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Takes 1 to 8 digits, so the shifts cannot push a digit out of 32 bits. Letters must be lower
// case: "a0000f2" gives 0x0A0000F2, while "A0000F2" gives nothing.
std::optional<uint32_t> parseHexAddress(const std::string& text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = (v << 4) | uint32_t(d);
  }
  return v;
}
}  // namespace

Result<std::unique_ptr<PairingPeer>> PairingPeer::start(Config config) {
  auto socket = config.openSocket ? config.openSocket(config.offerAddress, config.offerPort, false)
                                  : QtDatagramSocket::bind(config.offerAddress, config.offerPort, false);
  if (!socket) return socket.error();
  std::unique_ptr<PairingPeer> peer(new PairingPeer(std::move(config), std::move(*socket)));
  return peer;
}

// `_clock` reads `_config`, not the parameter, which has been moved from by then; this relies on
// `_config` being declared before `_clock`.
PairingPeer::PairingPeer(Config config, std::unique_ptr<QtDatagramSocket> socket)
    : _config(std::move(config)), _clock(_config.clock ? *_config.clock : Clock::system()), _offerSocket(std::move(socket)) {
  _offerSocket->setEventHandler([this](DatagramSocket::Event e) { onOfferEvent(e); });
}

// The handler and the timer's callback capture `this`, so they are detached before the members go.
PairingPeer::~PairingPeer() {
  _offerSocket->setEventHandler({});
  _repeatTimer.reset();
  _registrationSub.cancel();
}

// Splits at the last colon and leaves the host part unchecked. At most five digits reach stoul, so
// it cannot throw; "host:70000" gets that far and fails the range check, as does port 0.
std::optional<Endpoint> PairingPeer::parseEndpoint(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long p = std::stoul(port);
  if (p == 0 || p > 65535) return std::nullopt;
  return Endpoint{text.substr(0, colon), uint16_t(p)};
}

void PairingPeer::onOfferEvent(DatagramSocket::Event e) {
  if (e != DatagramSocket::Event::read) return;
  // Handling a datagram notifies listeners, and one of them may destroy this peer. The token is
  // therefore checked before the socket is touched again.
  Lifetime::Token life = _life.token();
  while (!life.expired()) {
    std::optional<ReceivedDatagram> d = _offerSocket->receive();
    if (!d) break;
    onOfferDatagram(*d);
  }
}

void PairingPeer::onOfferDatagram(const ReceivedDatagram& d) {
  Result<ZEPacket> packet = unpackDatagram(d.data);
  // An offer must come unencrypted, since it carries the very key that later traffic is sealed
  // under. Each datagram refused here or below counts once as malformed.
  if (!packet || packet->encrypted || packet->dst != kRegistrationAddress) {
    ++_malformed;
    return;
  }
  Guarantor::Unpacked u = Guarantor::unpack(packet->payload);
  // The message must fill the payload exactly: bytes left over make the offer malformed, and the
  // same holds for the registration message inside it.
  if (!u.message || u.message->header.messageClass != MessageClass::data ||
      u.message->messageInfo.id != UtmRegistrationMsg::messageId || u.consumed != packet->payload.size()) {
    ++_malformed;
    return;
  }
  Decoded<UtmRegistrationMsg> msg = UtmRegistrationMsg::deserialize(u.message->messageInfo.payload.view());
  if (!msg.ok() || msg.consumed != u.message->messageInfo.payload.size()) {
    ++_malformed;
    return;
  }
  Offer offer;
  offer.sequence = u.message->header.sequence;
  offer.station = NodeAddress(msg.message->utm_manet_addr);
  offer.pairingKeyHex = hexUpper(msg.message->manet_key);
  offer.manetEndpoint = msg.message->manet_endpoint;
  offer.from = d.from;
  offer.datagramSize = d.data.size();
  takeOffer(offer);
}

void PairingPeer::adoptOffer(const Offer& offer) { takeOffer(offer); }

void PairingPeer::takeOffer(const Offer& offer) {
  _offers.push_back(offer);
  Lifetime::Token life = _life.token();
  _changed.notifyListeners();
  if (life.expired()) return;
  // A listener may already have begun the registration, which the phase shows. If beginning fails,
  // the phase stays listening, so the next offer tries again with its own data; once registering
  // or paired, further offers are only recorded.
  if (_config.autoRegister && _phase == Phase::listening) (void)beginRegistration();
}

// Succeeds in creating the registration peer only once in this object's life; later rounds go
// through registerAgain() on the same peer, still under the key of the offer used here.
Status PairingPeer::beginRegistration() {
  if (_offers.empty()) return makeInternalError("No offer received");
  if (_registration) return makeInternalError("Registration already begun");
  const Offer& offer = _offers.back();
  std::optional<Endpoint> registrator = parseEndpoint(offer.manetEndpoint);
  if (!registrator) return makeInternalError("Offer names no endpoint");
  AircraftPeer::Config c;
  c.self = _config.self;
  c.station = offer.station;
  c.keyHex = offer.pairingKeyHex;
  c.clock = &_clock;
  c.bindAddress = _config.linkAddress;
  c.openSocket = _config.openSocket;
  Result<std::unique_ptr<AircraftPeer>> peer = AircraftPeer::start(c);
  if (!peer) return peer.error();
  _registration = std::move(*peer);
  _registration->setStation(*registrator);
  // Subscribed before the first request goes out, so that its answer finds a listener.
  _registrationSub = _registration->receivedStream().listen(
      [this](const AircraftPeer::Received& r) { onRegistrationReceived(r); });
  return registerAgain();
}

Status PairingPeer::registerAgain() {
  if (!_registration) return makeInternalError("Registration not begun");
  ++_requestNumber;
  // Encoded once per round, so every repeat carries the same sequence number and an answer to any
  // copy matches `_requestNumber`. The first round is number 1.
  _requestBytes = AircraftCodec::guarantorMessage(_requestNumber, MessageClass::request, RegistrationRequest::messageId,
                                                  serializeToBytes(RegistrationRequest(_config.serial)));
  _phase = Phase::registering;
  sendRequest();
  // The first copy has gone out above; the timer sends the further ones, every 500 ms by default.
  // Assigning it also replaces the timer of a round still unanswered.
  _repeatTimer = _clock.periodic(_config.repeatEvery, [this] { sendRequest(); });
  _changed.notifyListeners();
  return {};
}

void PairingPeer::sendRequest() {
  if (!_registration) return;
  ++_requestsSent;
  _registration->sendGuarantorBytes(_requestBytes);
}

void PairingPeer::onRegistrationReceived(const AircraftPeer::Received& r) {
  if (r.messageClass != MessageClass::response || r.messageInfo.id != NodeConfig::messageId) return;
  ++_nodeConfigsReceived;
  // Answers to an earlier round and further copies after pairing are counted above but change
  // nothing. With request 2 pending, an answer numbered 1 stops here.
  if (r.sequence != _requestNumber || _phase != Phase::registering) return;
  Decoded<NodeConfig> config = NodeConfig::deserialize(r.messageInfo.payload.view());
  if (!config.ok()) return;
  const std::string& json = config.message->json_config_str;
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
  QJsonObject o = doc.object();
  // A missing key, or a value that is not a string, yields an empty text and no error. Only the
  // two addresses and the station's endpoint are parsed below, and an empty one fails there.
  auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString().toStdString(); };
  NodeConfigText t;
  t.json = json;
  t.nodeManetAddr = text("node_manet_addr");
  t.nodeManetKey = text("node_manet_key");
  t.nodePublicKey = text("node_public_key");
  t.nodePrivateKey = text("node_private_key");
  t.utmPublicKey = text("utm_public_key");
  t.utmInetAddr = text("utm_inet_addr");
  t.utmManetAddr = text("utm_manet_addr");
  t.firmwareUpdaterUrl = text("firmware_updater_url");

  std::optional<uint32_t> self = parseHexAddress(t.nodeManetAddr);
  std::optional<uint32_t> station = parseHexAddress(t.utmManetAddr);
  std::optional<Endpoint> stationEndpoint = parseEndpoint(t.utmInetAddr);
  // Returning here, or when the link cannot be opened, leaves the phase at registering and the
  // timer running, so the request is repeated and a later answer can still complete the pairing.
  if (!self || !station || !stationEndpoint) return;
  AircraftPeer::Config c;
  c.self = NodeAddress(*self);
  c.station = NodeAddress(*station);
  c.keyHex = t.nodeManetKey;
  c.clock = &_clock;
  c.bindAddress = _config.linkAddress;
  c.openSocket = _config.openSocket;
  Result<std::unique_ptr<AircraftPeer>> link = AircraftPeer::start(c);
  if (!link) return;
  (*link)->setStation(*stationEndpoint);
  _repeatTimer.reset();
  // The previous link may be delivering right now; it is kept, silent, until the end.
  if (_link) _oldLinks.push_back(std::move(_link));
  _link = std::move(*link);
  _nodeConfig = std::move(t);
  _phase = Phase::paired;
  // Told last, so that listeners find the new link, the configuration and the phase already in
  // agreement.
  _changed.notifyListeners();
}
