/*
 * Carries datagrams between a UDP socket and callbacks, and holds back an outgoing one that the
 * socket cannot take yet. Incoming data goes from readyRead through readPending to onDatagram.
 * Outgoing data goes from enqueue through flush to writeDatagram, whose 0 makes flush switch write
 * events on and return. The owner's onWritable handler then has to call flush again; nothing here
 * joins the two.
 */
#include "gate_socket.h"

#include <QNetworkDatagram>

#include "logger/logger.h"

Result<std::unique_ptr<UdpGateSocket>> UdpGateSocket::bindAnyIPv4(uint16_t port) {
  std::unique_ptr<UdpGateSocket> s(new UdpGateSocket());
  if (!s->_socket.bind(QHostAddress::AnyIPv4, port)) {
    return makeInternalError("Failed to bind video socket on port " + std::to_string(port) + ": " +
                             s->_socket.errorString().toStdString());
  }
  QObject::connect(&s->_socket, &QUdpSocket::readyRead, s.get(), [p = s.get()] { p->readPending(); });
  QObject::connect(&s->_socket, &QUdpSocket::errorOccurred, s.get(), [p = s.get()](QAbstractSocket::SocketError) {
    if (p->onError) p->onError(p->_socket.errorString().toStdString());
  });
  // The descriptor exists only once bind has succeeded. The notifier starts disabled, because a
  // UDP socket is writable nearly all the time and would fire without pause.
  s->_writeNotifier = std::make_unique<QSocketNotifier>(s->_socket.socketDescriptor(), QSocketNotifier::Write);
  s->_writeNotifier->setEnabled(false);
  QObject::connect(s->_writeNotifier.get(), &QSocketNotifier::activated, s.get(), [p = s.get()] {
    if (p->onWritable) p->onWritable();
  });
  return s;
}

UdpGateSocket::~UdpGateSocket() { close(); }

void UdpGateSocket::close() {
  // The notifier watches the socket's descriptor, so it goes first; from then on
  // setWriteEventsEnabled does nothing.
  _writeNotifier.reset();
  _socket.close();
}

void UdpGateSocket::readPending() {
  while (_socket.hasPendingDatagrams()) {
    const qint64 size = _socket.pendingDatagramSize();
    if (size < 0) break;
    _buffer.resize(size_t(size));
    QHostAddress from;
    quint16 port = 0;
    const qint64 got = _socket.readDatagram(reinterpret_cast<char*>(_buffer.data()), size, &from, &port);
    if (got < 0) break;
    // The view points into _buffer, which the next round overwrites, so a handler must copy what
    // it keeps.
    if (onDatagram) onDatagram(ByteView(_buffer.data(), size_t(got)), from, port);
  }
}

int64_t UdpGateSocket::writeDatagram(ByteView bytes, const QHostAddress& address, uint16_t port) {
  const qint64 n = _socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()), address, port);
  if (n >= 0) return n;
  const auto err = _socket.error();
  if (err == QAbstractSocket::TemporaryError || err == QAbstractSocket::DatagramTooLargeError) return 0;
  return -1;
}

void UdpGateSocket::setWriteEventsEnabled(bool enabled) {
  if (_writeNotifier) _writeNotifier->setEnabled(enabled);
}

bool AckSendQueue::enqueue(Bytes bytes, const QHostAddress& address, uint16_t port) {
  if (!_pending.empty()) {
    logDebug("UDP send queue overflow, dropping datagram");
    return false;
  }
  _pending.push_back(Pending{std::move(bytes), address, port, _clock.now()});
  flush();
  // True means accepted, not sent: flush may already have dropped the datagram on an error.
  return true;
}

void AckSendQueue::flush() {
  while (!_pending.empty()) {
    Pending& p = _pending.front();
    if (_clock.now() - p.queuedAt >= sendTimeout) {
      _pending.pop_front();
      logDebug("UDP datagram dropped: exceeded send timeout of 50 ms");
      continue;
    }
    const int64_t n = _socket.writeDatagram(p.bytes, p.address, p.port);
    // Tested before the 0 case, so that an empty datagram, whose result is also 0, leaves the
    // queue.
    if (n == int64_t(p.bytes.size())) {
      _pending.pop_front();
      continue;
    }
    if (n == 0) {
      if (!_socket.writeEventsEnabled()) _socket.setWriteEventsEnabled(true);
      return;
    }
    // Neither sent nor "later": resending at once would spin until the time-out, so the
    // datagram is dropped with one line.
    logError("Unexpected error in socket send");
    _pending.pop_front();
  }
  if (_socket.writeEventsEnabled()) _socket.setWriteEventsEnabled(false);
}
