#include "varsk_transport/src/transport.h"

#include <algorithm>

#include "common/logger/logger.h"

namespace {
// Tells one datagram from another: 4 of the 12 random bytes of its nonce (0 when the
// sealed payload has none, which then fails to open anyway). Two datagrams share it by
// chance once in 2^32: a restarted peer's message then passes for the old one's copy.
uint32_t datagramTag(const SharedBytes& sealedPayload) {
  if (sealedPayload.size() < 4) return 0;
  return uint32_t(sealedPayload[0]) | uint32_t(sealedPayload[1]) << 8 | uint32_t(sealedPayload[2]) << 16 |
         uint32_t(sealedPayload[3]) << 24;
}
}  // namespace

Transport::Transport(std::shared_ptr<const ZEPacketEncryptor> encryptor, std::unique_ptr<Guarantor> guarantor,
                     NodeAddress localAddress, NodeAddress remoteAddress, UDPRouter& router, Clock& clock)
    : _encryptor(std::move(encryptor)),
      _guarantor(guarantor ? std::move(guarantor) : std::make_unique<Guarantor>()),
      _local(localAddress),
      _remote(remoteAddress),
      _router(router),
      _routerLife(router.lifetime()),
      _clock(clock) {
  _zePacketSub = _router.getCreateStream(_remote).listen([this](const ZEPacketWithEndpoint& p) { onPacket(p); });
  _guarantorSub = _guarantor->outgoingBytes().listen([this](const SharedBytes& b) { onOutgoingBytes(b); });
  _guarantorUpdateTimer = _clock.periodic(kUpdatePeriod, [this] {
    _guarantor->update(_clock.now());
    if (!_disposed) forgetRestartSourcesUnlessSuspected();
  });
}

Transport::~Transport() { dispose(); }

void Transport::sendData(const QuelmoProtocolMessage& message) {
  if (_disposed) {
    logDebug("Transport: data message dropped, transport is disposed");
    return;
  }
  _guarantor->prepareOutgoingData(message);
}

Completer<MessageInfo> Transport::sendRequest(const QuelmoProtocolMessage& message) {
  // A disposed guarantor fails the request at once with "Guarantor terminated".
  return _guarantor->prepareOutgoingRequest(message, _clock.now());
}

void Transport::onPacket(const ZEPacketWithEndpoint& item) {
  if (_disposed) return;
  if (!item.packet.encrypted) {
    logDebug("Failed to decrypt message");
    return;
  }
  Result<SharedBytes> plain = _encryptor->decryptPayload(item.packet);
  if (!plain) {
    logDebug("Failed to decrypt message", plain.error());
    return;
  }
  const TimePoint now = _clock.now();
  // Learned once judged, before processing, so that an answer given while processing
  // already goes to the new path as well.
  const Guarantor::Judgement judged = _guarantor->processIncomingMessage(
      std::move(*plain), datagramTag(item.packet.payload), now, [&](const Guarantor::Judgement& j) {
        if (j.fresh || (_endpoints.empty() && j.repeatsHeldRequest)) heardFrom(item.endpoint, now);
      });
  if (_disposed) return;  // a listener disposed the transport
  // Kept only once the packet has made (or kept) the suspicion.
  if (judged.otherNumbering && !judged.fresh && _guarantor->restartSuspected()) heardOtherNumbering(item.endpoint);
  if (!_restartSources.empty()) forgetRestartSourcesUnlessSuspected();
}

void Transport::heardOtherNumbering(const Endpoint& endpoint) {
  if (std::find(_endpoints.begin(), _endpoints.end(), endpoint) != _endpoints.end()) return;
  const uint64_t now = ++_packetsHeard;
  auto known = std::find(_restartSources.begin(), _restartSources.end(), endpoint);
  if (known != _restartSources.end()) {
    _restartSourceHeard[size_t(known - _restartSources.begin())] = now;
    return;
  }
  if (_restartSources.size() >= kMaxEndpoints) {
    size_t oldest =
        size_t(std::min_element(_restartSourceHeard.begin(), _restartSourceHeard.end()) - _restartSourceHeard.begin());
    _restartSources.erase(_restartSources.begin() + std::ptrdiff_t(oldest));
    _restartSourceHeard.erase(_restartSourceHeard.begin() + std::ptrdiff_t(oldest));
  }
  _restartSources.push_back(endpoint);
  _restartSourceHeard.push_back(now);
}

void Transport::forgetRestartSourcesUnlessSuspected() {
  if (_restartSources.empty() || _guarantor->restartSuspected()) return;
  _restartSources.clear();
  _restartSourceHeard.clear();
}

void Transport::heardFrom(const Endpoint& endpoint, TimePoint now) {
  const uint64_t count = ++_packetsHeard;
  _latestFreshAt = now;
  // The port first: it differs between most endpoints, and compares in one instruction.
  auto known = std::find_if(_endpoints.begin(), _endpoints.end(), [&](const Endpoint& e) {
    return e.port == endpoint.port && e.address == endpoint.address;
  });
  if (known != _endpoints.end()) {
    const size_t i = size_t(known - _endpoints.begin());
    _lastHeard[i] = count;
    _lastFreshAt[i] = now;
    return;
  }
  if (_endpoints.size() >= kMaxEndpoints) {
    size_t oldest = size_t(std::min_element(_lastHeard.begin(), _lastHeard.end()) - _lastHeard.begin());
    logDebug("Transport: endpoint limit reached, forgetting " + _endpoints[oldest].toString() + " for " +
             endpoint.toString());
    _endpoints.erase(_endpoints.begin() + std::ptrdiff_t(oldest));
    _lastHeard.erase(_lastHeard.begin() + std::ptrdiff_t(oldest));
    _lastFreshAt.erase(_lastFreshAt.begin() + std::ptrdiff_t(oldest));
  }
  _endpoints.push_back(endpoint);
  _lastHeard.push_back(count);
  _lastFreshAt.push_back(now);
}

void Transport::onOutgoingBytes(const SharedBytes& bytes) {
  // Parsed only for someone who listens: the stream keeps nothing for later listeners.
  if (!_outgoingMessages.closed() && _outgoingMessages.hasListeners() && bytes.size() >= 6) {
    ParsedMessage parsed = MessageInfoParser::parse(bytes.slice(Guarantor::Header::kSize));
    if (parsed.info) _outgoingMessages.add(*parsed.info);
    else logDebug("Transport: failed to parse outgoing MessageInfo from guarantor bytes");
    if (_disposed) return;  // a listener disposed the transport
  }
  Status s = send(bytes, _guarantor->isRestartProbe(bytes));
  if (!s) logDebug("Error sending message: " + s.error()->format());
}

Status Transport::send(const SharedBytes& bytes, bool restartProbe) {
  ZEPacket packet;
  packet.src = _local.value();
  packet.dst = _remote.value();
  packet.proto = ZEPacket::kProto;
  packet.reserved = 0;
  packet.encrypted = true;
  Result<SharedBytes> datagram = _encryptor->sealDatagram(packet, bytes.view());
  if (!datagram) return datagram.error();
  // A copy: sending may run listeners that change the endpoints. A restart probe also
  // goes to the sources heard below the window (at most kMaxEndpoints more). The copy
  // reuses the storage of the previous send; a send made while one runs has its own.
  std::vector<Endpoint> nested;
  std::vector<Endpoint>& targets = _sending ? nested : _sendTargets;
  targets.clear();
  for (size_t i = 0; i < _endpoints.size(); ++i)
    if (*_latestFreshAt - _lastFreshAt[i] <= kEndpointFresh) targets.push_back(_endpoints[i]);
  if (restartProbe) {
    for (const Endpoint& e : _restartSources) {
      if (targets.size() == 2 * kMaxEndpoints) break;
      if (std::find(targets.begin(), targets.end(), e) == targets.end()) targets.push_back(e);
    }
  }
  if (targets.empty() || _routerLife.expired()) return {};
  struct SendingMark {
    bool& sending;
    const bool outermost = !sending;
    ~SendingMark() {
      if (outermost) sending = false;
    }
  } mark{_sending};
  _sending = true;
  std::string failed;
  for (const Endpoint& e : targets) {
    Status s = _router.writeDatagram(e.address, e.port, *datagram, _remote);
    if (!s) {
      logDebug(s.error()->format());
      if (failed.empty()) failed = "Error sending to: ";
      failed += e.address + ":" + std::to_string(e.port) + " ";
    }
  }
  if (!failed.empty()) return makeInternalError(failed);
  return {};
}

void Transport::dispose() {
  if (_disposed) return;
  _disposed = true;
  _outgoingMessages.close();
  if (_guarantorUpdateTimer) _guarantorUpdateTimer->cancel();
  _guarantorUpdateTimer.reset();
  _zePacketSub.cancel();
  _guarantorSub.cancel();
  _guarantor->dispose();
  _restartSources.clear();
  _restartSourceHeard.clear();
  if (!_routerLife.expired()) _router.removeStream(_remote);
}
