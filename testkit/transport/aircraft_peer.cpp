/*
 * Acts as the far end of a UDP link, driven by the event loop. Incoming datagrams pass from
 * onEvent() to onDatagram(), which opens them with the codec, records their messages and answers
 * requests. Data, requests and responses leave through sendWithFaults() and then sendNow(), while
 * sendDatagram() goes straight to sendNow(). Nothing can be sent until the station's endpoint is
 * known.
 */
#include "testkit/transport/aircraft_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

bool pumpEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  // Events are handled at least once after every false done(), however long it took.
  while (!done()) {
    // The deadline is read before the events are handled, so whatever the last pass delivers still
    // counts; with ms 0 there is exactly one pass if done() starts out false.
    const bool last = t.elapsed() >= ms;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (last) return done();
  }
  return true;
}

Result<std::unique_ptr<AircraftPeer>> AircraftPeer::start(Config config) {
  auto cipher = AesGcmCipher::fromHexKey(config.keyHex);
  if (!cipher) return cipher.error();
  auto socket = config.openSocket ? config.openSocket(config.bindAddress, 0, false)
                                  : QtDatagramSocket::bind(config.bindAddress, 0, false);
  if (!socket) return socket.error();
  std::unique_ptr<AircraftPeer> peer(new AircraftPeer(std::move(config), *cipher, std::move(*socket)));
  return peer;
}

AircraftPeer::AircraftPeer(Config config, std::shared_ptr<AesGcmCipher> cipher, std::unique_ptr<QtDatagramSocket> socket)
    : _config(config),
      _clock(config.clock ? *config.clock : Clock::system()),
      _socket(std::move(socket)),
      _codec(config.self, config.station, std::move(cipher)) {
  _socket->setEventHandler([this](DatagramSocket::Event e) { onEvent(e); });
}

AircraftPeer::~AircraftPeer() {
  // The handler captures this, so it is detached before the members it uses are destroyed.
  _socket->setEventHandler({});
  _delayed.clear();
}

void AircraftPeer::setOutboundFaults(FaultSchedule f) {
  _out = f;
  // Reseeding restarts the draws, so setting the same schedule again replays the same faults.
  _outRng.seed(f.seed);
}

void AircraftPeer::setInboundFaults(FaultSchedule f) {
  _in = f;
  _inRng.seed(f.seed);
}

void AircraftPeer::sendData(const QuelmoProtocolMessage& message) {
  sendData(message.id(), serializeToBytes(message.message()));
}

void AircraftPeer::sendData(uint8_t id, Bytes payload) { sendWithFaults(_codec.dataDatagram(id, payload)); }

uint32_t AircraftPeer::sendRequest(uint8_t id, Bytes payload) {
  uint32_t number = 0;
  Bytes d = _codec.requestDatagram(id, payload, &number);
  sendWithFaults(std::move(d));
  return number;
}

void AircraftPeer::sendGuarantorBytes(ByteView bytes, bool encrypted) {
  sendWithFaults(_codec.seal(bytes, encrypted));
}

void AircraftPeer::sendDatagram(ByteView datagram) { sendNow(datagram); }

void AircraftPeer::flushHeld() {
  if (!_held) return;
  Bytes d = std::move(*_held);
  _held.reset();
  sendNow(d);
}

void AircraftPeer::sendWithFaults(Bytes datagram) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Four draws per datagram, always, so that one schedule gives the same faults for the
  // same sequence of sends whatever the probabilities.
  const double drop = u(_outRng), dup = u(_outRng), delay = u(_outRng), reorder = u(_outRng);
  // A drop outranks the other faults, and a delay outranks reordering. The comparison is strict,
  // so a probability of 0 never triggers.
  if (drop < _out.drop) return;
  const int copies = dup < _out.duplicate ? 2 : 1;
  if (delay < _out.delay) {
    Lifetime::Token life = _life.token();
    for (int i = 0; i < copies; ++i) {
      _delayed.push_back(_clock.singleShot(_out.delayBy, [this, life, datagram] {
        if (!life.expired()) sendNow(datagram);
      }));
    }
    // Timers that have fired are removed here, which keeps the list from growing with every
    // delayed datagram.
    std::erase_if(_delayed, [](const Timer& t) { return !t->active(); });
    return;
  }
  // Only one datagram is held at a time. If A is held and B comes next, B is sent even when its
  // own reorder draw hits, and A follows it. A held datagram goes out once, whatever its duplicate
  // draw said.
  if (reorder < _out.reorder && !_held) {
    _held = datagram;
    return;
  }
  for (int i = 0; i < copies; ++i) sendNow(datagram);
  flushHeld();
}

void AircraftPeer::sendNow(ByteView datagram) {
  // Without an endpoint the datagram is discarded, not queued, and is not counted as sent.
  if (!_station) return;
  if (_socket->send(datagram, _station->address, _station->port) > 0) ++_datagramsSent;
}

void AircraftPeer::onEvent(DatagramSocket::Event e) {
  if (e != DatagramSocket::Event::read) return;
  Lifetime::Token life = _life.token();
  // One read event drains all waiting datagrams. The token is tested on each round because
  // handling a datagram may destroy the peer.
  while (!life.expired()) {
    std::optional<ReceivedDatagram> d = _socket->receive();
    if (!d) break;
    onDatagram(*d);
  }
}

void AircraftPeer::onDatagram(const ReceivedDatagram& d) {
  ++_datagramsReceived;
  // Learned before any drop is applied, so even a dropped first datagram tells the peer where to
  // send. Later senders do not replace it.
  if (!_station) _station = d.from;
  // Counted drops come before the random draw and leave _inRng untouched, so they do not shift the
  // seeded schedule.
  if (_dropInbound > 0) {
    --_dropInbound;
    ++_droppedInbound;
    return;
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  if (u(_inRng) < _in.drop) {
    ++_droppedInbound;
    return;
  }
  Result<AircraftCodec::Opened> opened = _codec.open(d.data);
  if (!opened) {
    ++_undecryptable;
    return;
  }
  Lifetime::Token life = _life.token();
  for (auto& m : opened->messages) {
    Received r{m.header.messageClass, m.header.sequence, m.messageInfo, d.from};
    _received.push_back(r);
    _receivedStream.add(r);
    // A listener on the stream may have destroyed the peer, so no member may be touched before
    // this check.
    if (life.expired()) return;
    if (r.messageClass != MessageClass::request) continue;
    // A repeated request gets the same sealed bytes without a second call to the handler, though
    // the resend takes its own fault draws.
    if (auto it = _responses.find(r.sequence); it != _responses.end()) {
      sendWithFaults(it->second);
      continue;
    }
    if (!_handler) continue;
    std::optional<QuelmoProtocolMessage> response = _handler(r.messageInfo);
    // An unanswered request is not stored, so a repeat of it reaches the handler again.
    if (!response) continue;
    Bytes sealed = _codec.responseDatagram(r.sequence, response->id(), serializeToBytes(response->message()));
    _responses[r.sequence] = sealed;
    sendWithFaults(std::move(sealed));
  }
}

size_t AircraftPeer::count(MessageClass c) const {
  return size_t(std::count_if(_received.begin(), _received.end(), [c](const Received& r) { return r.messageClass == c; }));
}
