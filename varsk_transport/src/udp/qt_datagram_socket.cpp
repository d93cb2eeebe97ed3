#include "varsk_transport/src/udp/qt_datagram_socket.h"

#include <QSocketNotifier>

#include <array>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Room for the largest datagram the system delivers (an IPv4 UDP payload is at most 65507
// bytes). The slots are allocated once and never cleared: the system backs only the pages
// that datagrams have filled.
constexpr size_t kMaxDatagram = 65536;
constexpr size_t kBatchSize = 8;
// Errors read from the error queue in one read event at most; the rest keep the socket
// readable and are read in the next.
constexpr size_t kMaxErrorsPerEvent = 64;

uint16_t portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}
void clearPort(sockaddr_storage& a) {
  if (a.ss_family == AF_INET) reinterpret_cast<sockaddr_in&>(a).sin_port = 0;
  if (a.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6&>(a).sin6_port = 0;
}

// The address as QHostAddress prints it: an IPv4 address mapped into IPv6 as IPv4, a
// scoped IPv6 address with its interface's name (its number where it has none).
std::string addressText(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = {};
  if (a.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    return text;
  }
  if (a.ss_family != AF_INET6) return {};
  const sockaddr_in6& a6 = reinterpret_cast<const sockaddr_in6&>(a);
  if (IN6_IS_ADDR_V4MAPPED(&a6.sin6_addr)) {
    ::inet_ntop(AF_INET, a6.sin6_addr.s6_addr + 12, text, sizeof text);
    return text;
  }
  ::inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
  std::string out = text;
  if (a6.sin6_scope_id != 0) {
    char name[IF_NAMESIZE] = {};
    out += "%";
    out += ::if_indextoname(a6.sin6_scope_id, name) ? std::string(name) : std::to_string(a6.sin6_scope_id);
  }
  return out;
}
}  // namespace

struct QtDatagramSocket::Batch {
  std::unique_ptr<uint8_t[]> bytes{new uint8_t[kBatchSize * kMaxDatagram]};
  std::array<mmsghdr, kBatchSize> messages{};
  std::array<iovec, kBatchSize> parts{};
  std::array<sockaddr_storage, kBatchSize> from{};
  size_t count = 0;  // read by the last system call
  size_t next = 0;   // the next to hand out

  bool waiting() const { return next < count; }
  // Reads what waits, up to a batch; false when nothing does (or the read failed: `error`).
  bool fill(int fd, std::string& error) {
    for (size_t i = 0; i < kBatchSize; ++i) {
      parts[i] = iovec{bytes.get() + i * kMaxDatagram, kMaxDatagram};
      msghdr& m = messages[i].msg_hdr;
      m = msghdr{};
      m.msg_name = &from[i];
      m.msg_namelen = sizeof from[i];
      m.msg_iov = &parts[i];
      m.msg_iovlen = 1;
      messages[i].msg_len = 0;
    }
    int n;
    do {
      n = ::recvmmsg(fd, messages.data(), unsigned(kBatchSize), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    count = next = 0;
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) error = std::strerror(errno);
      return false;
    }
    count = size_t(n);
    return true;
  }
};

Result<std::unique_ptr<QtDatagramSocket>> QtDatagramSocket::bind(const std::string& address, uint16_t port,
                                                                 bool broadcast) {
  QHostAddress bindAddress(QHostAddress::AnyIPv4);
  if (!address.empty() && !bindAddress.setAddress(QString::fromStdString(address)))
    return makeInternalError("Invalid bind address: " + address);
  sockaddr_storage local{};
  socklen_t localLen = 0;
  bool isV4 = false;
  const quint32 v4 = bindAddress.toIPv4Address(&isV4);
  if (isV4 && bindAddress.protocol() == QAbstractSocket::IPv4Protocol) {
    auto& sa = reinterpret_cast<sockaddr_in&>(local);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(v4);
    localLen = sizeof(sockaddr_in);
  } else {
    auto& sa = reinterpret_cast<sockaddr_in6&>(local);
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    const Q_IPV6ADDR a6 = bindAddress.toIPv6Address();
    std::memcpy(&sa.sin6_addr, &a6, 16);
    localLen = sizeof(sockaddr_in6);
  }
  const std::string where = address + ":" + std::to_string(port);
  std::unique_ptr<QtDatagramSocket> s(new QtDatagramSocket());
  s->_fd = ::socket(local.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s->_fd < 0) return makeInternalError("Failed to open a UDP socket for " + where + ": " + std::strerror(errno));
  if (local.ss_family == AF_INET6) {
    int only = 1;  // a bound IPv6 address takes IPv6 alone
    (void)::setsockopt(s->_fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  if (::bind(s->_fd, reinterpret_cast<sockaddr*>(&local), localLen) != 0)
    return makeInternalError("Failed to bind UDP socket to " + where + ": " + std::strerror(errno));
  const int fd = s->_fd;
  int on = broadcast ? 1 : 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    return makeInternalError(std::string("Failed to set the broadcast option: ") + std::strerror(errno));
  s->_family = local.ss_family;

  s->_readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
  s->_writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write);
  s->_writeNotifier->setEnabled(false);
  QtDatagramSocket* self = s.get();
  s->_readConn = QObject::connect(s->_readNotifier, &QSocketNotifier::activated, [self] { self->onReadable(); });
  s->_writeConn = QObject::connect(s->_writeNotifier, &QSocketNotifier::activated, [self] {
    self->emitEvent(Event::write);
  });
  return s;
}

QtDatagramSocket::~QtDatagramSocket() {
  QObject::disconnect(_readConn);
  QObject::disconnect(_writeConn);
  // Off before the descriptor closes; deleted later, as they may be inside their own signal.
  for (QSocketNotifier* n : {_readNotifier, _writeNotifier}) {
    if (!n) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  if (_fd >= 0) ::close(_fd);
}

void QtDatagramSocket::emitEvent(Event e) {
  // A copy keeps the handler alive should it destroy this socket.
  auto handler = _handler;
  if (handler && *handler) (*handler)(e);
}

void QtDatagramSocket::onReadable() {
  const Lifetime::Token alive = _life.token();
  const uint64_t before = _handedOut;
  emitEvent(Event::read);
  if (alive.expired()) return;
  const bool tookNone = _handedOut == before;
  // A read event that gave nothing, or failed, may be the system's word of a queued error.
  if ((tookNone || _readFailed) && !_closed) readErrorQueue();
  if (_readFailed) {
    _readFailed = false;
    emitEvent(Event::error);
    if (alive.expired()) return;
  }
  // The system tells of what waits in its queue only: what waits in the batch is told in
  // a later turn of the loop, for as long as the reader goes on taking it.
  if (!_closed && _batch && _batch->waiting() && !tookNone) postReadEvent();
}

void QtDatagramSocket::postReadEvent() {
  if (_readPosted || !_readNotifier) return;
  _readPosted = true;
  QMetaObject::invokeMethod(
      _readNotifier,
      [this, alive = _life.token()] {
        if (alive.expired()) return;
        _readPosted = false;
        if (!_closed) onReadable();
      },
      Qt::QueuedConnection);
}

void QtDatagramSocket::readErrorQueue() {
  size_t read = 0;
  std::string last;
  for (; read < kMaxErrorsPerEvent; ++read) {
    uint8_t data[64];  // the start of the datagram the error is about; not kept
    iovec part{data, sizeof data};
    sockaddr_storage to{};
    alignas(cmsghdr) char control[256];
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n;
    do {
      n = ::recvmsg(_fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) break;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      const bool ipv4 = c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR;
      const bool ipv6 = c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR;
      if (!ipv4 && !ipv6) continue;
      sock_extended_err e{};
      std::memcpy(&e, CMSG_DATA(c), sizeof e);
      last = std::string(std::strerror(int(e.ee_errno))) + " (a datagram to " + addressText(to) + ":" +
             std::to_string(portOf(to)) + ")";
    }
  }
  if (read == 0) return;
  _queuedErrors += read;
  _error = last.empty() ? std::string("Socket error") : last;
  _readFailed = true;
}

int QtDatagramSocket::growReceiveBuffer(int bytes) {
  const int fd = descriptor();
  if (fd < 0) return 0;
  (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int got = 0;
  socklen_t len = sizeof got;
  return ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0 ? got : 0;
}

int QtDatagramSocket::descriptor() const { return _fd; }

int64_t QtDatagramSocket::send(ByteView data, const std::string& address, uint16_t port) {
  if (_closed || _fd < 0) {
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
  if (_closed || _fd < 0) return std::nullopt;
  if (!_batch) _batch = std::make_unique<Batch>();
  Batch& b = *_batch;
  for (;;) {
    if (!b.waiting()) {
      std::string error;
      if (!b.fill(_fd, error)) {
        if (!error.empty()) {
          _error = std::move(error);
          _readFailed = true;  // reported once the read event is over
        }
        return std::nullopt;
      }
    }
    const size_t i = b.next++;
    const msghdr& message = b.messages[i].msg_hdr;
    if (message.msg_flags & MSG_TRUNC) continue;  // larger than any datagram: not whole
    const size_t n = b.messages[i].msg_len;
    std::shared_ptr<Bytes> buffer = _receiveBuffer.take(n);
    if (n > 0) std::memcpy(buffer->data(), b.bytes.get() + i * kMaxDatagram, n);
    sockaddr_storage& from = b.from[i];
    const uint16_t port = portOf(from);
    clearPort(from);
    if (_lastSenderText.empty() || message.msg_namelen != _lastSenderLength ||
        std::memcmp(&from, &_lastSender, message.msg_namelen) != 0) {
      _lastSender = from;
      _lastSenderLength = message.msg_namelen;
      _lastSenderText = addressText(from);
    }
    ++_handedOut;
    // Made in its place: a datagram moved into the optional would cost a move of each part.
    return std::optional<ReceivedDatagram>(std::in_place, SharedBytes(std::shared_ptr<const Bytes>(std::move(buffer))),
                                           Endpoint{_lastSenderText, port});
  }
}

void QtDatagramSocket::setWriteEventsEnabled(bool on) {
  if (_writeNotifier && !_closed) _writeNotifier->setEnabled(on);
}

bool QtDatagramSocket::writeEventsEnabled() const { return _writeNotifier && _writeNotifier->isEnabled(); }

void QtDatagramSocket::setEventHandler(EventHandler handler) {
  _handler = std::make_shared<EventHandler>(std::move(handler));
}

void QtDatagramSocket::close() {
  if (_closed) return;
  _closed = true;  // a close we asked for is not reported back
  if (_readNotifier) _readNotifier->setEnabled(false);
  if (_writeNotifier) _writeNotifier->setEnabled(false);
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
}

Endpoint QtDatagramSocket::localEndpoint() const {
  if (_fd < 0) return {};
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
  const uint16_t port = portOf(local);
  return Endpoint{addressText(local), port};
}

bool QtDatagramSocket::broadcastOption() const {
  int value = 0;
  socklen_t len = sizeof value;
  if (::getsockopt(descriptor(), SOL_SOCKET, SO_BROADCAST, &value, &len) != 0) return false;
  return value != 0;
}
