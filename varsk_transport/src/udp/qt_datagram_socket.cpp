#include "varsk_transport/src/udp/qt_datagram_socket.h"

#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {
std::string addressText(const QHostAddress& a) {
  bool ok = false;
  quint32 v4 = a.toIPv4Address(&ok);
  if (ok) return QHostAddress(v4).toString().toStdString();
  return a.toString().toStdString();
}
}  // namespace

Result<std::unique_ptr<QtDatagramSocket>> QtDatagramSocket::bind(const std::string& address, uint16_t port,
                                                                 bool broadcast) {
  QHostAddress bindAddress(QHostAddress::AnyIPv4);
  if (!address.empty() && !bindAddress.setAddress(QString::fromStdString(address)))
    return makeInternalError("Invalid bind address: " + address);
  std::unique_ptr<QtDatagramSocket> s(new QtDatagramSocket());
  s->_socket = new QUdpSocket();
  if (!s->_socket->bind(bindAddress, port)) {
    std::string text = s->_socket->errorString().toStdString();
    return makeInternalError("Failed to bind UDP socket to " + address + ":" + std::to_string(port) + ": " + text);
  }
  const int fd = s->descriptor();
  int on = broadcast ? 1 : 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    return makeInternalError(std::string("Failed to set the broadcast option: ") + std::strerror(errno));

  sockaddr_storage local{};
  socklen_t localLen = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) == 0) s->_family = local.ss_family;
  s->_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write);
  s->_writeNotifier->setEnabled(false);
  QtDatagramSocket* self = s.get();
  s->_readConn = QObject::connect(s->_socket, &QUdpSocket::readyRead, [self] { self->emitEvent(Event::read); });
  s->_stateConn = QObject::connect(s->_socket, &QAbstractSocket::stateChanged, [self](QAbstractSocket::SocketState st) {
    if (st == QAbstractSocket::UnconnectedState) self->emitEvent(Event::closed);
  });
  s->_errorConn = QObject::connect(s->_socket, &QAbstractSocket::errorOccurred, [self](QAbstractSocket::SocketError) {
    self->_error = self->_socket->errorString().toStdString();
    self->emitEvent(Event::error);
  });
  s->_writeConn = QObject::connect(s->_writeNotifier, &QSocketNotifier::activated, [self] {
    self->emitEvent(Event::write);
  });
  return s;
}

QtDatagramSocket::~QtDatagramSocket() {
  QObject::disconnect(_readConn);
  QObject::disconnect(_stateConn);
  QObject::disconnect(_errorConn);
  QObject::disconnect(_writeConn);
  if (_writeNotifier) {
    _writeNotifier->setEnabled(false);
    _writeNotifier->deleteLater();  // may be inside its own signal
  }
  if (_socket) {
    _socket->close();
    _socket->deleteLater();
  }
}

void QtDatagramSocket::emitEvent(Event e) {
  // A copy keeps the handler alive should it destroy this socket.
  auto handler = _handler;
  if (handler && *handler) (*handler)(e);
}

int QtDatagramSocket::growReceiveBuffer(int bytes) {
  const int fd = descriptor();
  if (fd < 0) return 0;
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int got = 0;
  socklen_t len = sizeof got;
  return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0 ? got : 0;
}

int QtDatagramSocket::descriptor() const { return _socket ? int(_socket->socketDescriptor()) : -1; }

int64_t QtDatagramSocket::send(ByteView data, const std::string& address, uint16_t port) {
  if (_closed || !_socket) {
    _error = "Socket is closed";
    return -1;
  }
  if (address != _lastDestText || _lastDest.isNull()) {
    QHostAddress a;
    if (!a.setAddress(QString::fromStdString(address))) {
      _error = "Invalid destination address";
      return -1;
    }
    _lastDest = a;
    _lastDestText = address;
  }
  sockaddr_storage ss{};
  socklen_t len = 0;
  bool ok4 = false;
  quint32 v4 = _lastDest.toIPv4Address(&ok4);
  if (_family == AF_INET6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(port);
    Q_IPV6ADDR a6 = ok4 ? QHostAddress(QStringLiteral("::ffff:%1").arg(QHostAddress(v4).toString())).toIPv6Address()
                        : _lastDest.toIPv6Address();
    std::memcpy(&sa->sin6_addr, &a6, 16);
    len = sizeof(sockaddr_in6);
  } else {
    if (!ok4) {
      _error = "IPv6 destination on an IPv4 socket";
      return -1;
    }
    auto* sa = reinterpret_cast<sockaddr_in*>(&ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    sa->sin_addr.s_addr = htonl(v4);
    len = sizeof(sockaddr_in);
  }
  ssize_t n;
  do {
    n = ::sendto(descriptor(), data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&ss), len);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return int64_t(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
  _error = std::strerror(errno);
  return -1;
}

std::optional<ReceivedDatagram> QtDatagramSocket::receive() {
  if (_closed || !_socket || !_socket->hasPendingDatagrams()) return std::nullopt;
  qint64 size = _socket->pendingDatagramSize();
  if (size < 0) return std::nullopt;
  std::shared_ptr<Bytes> buffer = _receiveBuffer.take(static_cast<size_t>(size));
  QHostAddress sender;
  quint16 port = 0;
  qint64 n = _socket->readDatagram(reinterpret_cast<char*>(buffer->data()), size, &sender, &port);
  if (n < 0) return std::nullopt;
  buffer->resize(size_t(n));
  if (sender != _lastSender || _lastSenderText.empty()) {
    _lastSender = sender;
    _lastSenderText = addressText(sender);
  }
  // Made in its place: a datagram moved into the optional would cost a move of each part.
  return std::optional<ReceivedDatagram>(std::in_place, SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer))),
                                         Endpoint{_lastSenderText, port});
}

void QtDatagramSocket::setWriteEventsEnabled(bool on) {
  if (_writeNotifier) _writeNotifier->setEnabled(on);
}

bool QtDatagramSocket::writeEventsEnabled() const { return _writeNotifier && _writeNotifier->isEnabled(); }

void QtDatagramSocket::setEventHandler(EventHandler handler) {
  _handler = std::make_shared<EventHandler>(std::move(handler));
}

void QtDatagramSocket::close() {
  if (_closed) return;
  _closed = true;
  if (_writeNotifier) _writeNotifier->setEnabled(false);
  QObject::disconnect(_stateConn);  // a close we asked for is not reported back
  if (_socket) _socket->close();
}

Endpoint QtDatagramSocket::localEndpoint() const {
  if (!_socket) return {};
  return Endpoint{addressText(_socket->localAddress()), _socket->localPort()};
}

bool QtDatagramSocket::broadcastOption() const {
  int value = 0;
  socklen_t len = sizeof value;
  if (::getsockopt(descriptor(), SOL_SOCKET, SO_BROADCAST, &value, &len) != 0) return false;
  return value != 0;
}
