/*
 * Answers HTTP requests on the loopback address with scripted responses and records what was
 * asked. Each connection gets a buffer that collects bytes until the header block is complete; the
 * request is then recorded and a response chosen by its path. The response is written and the
 * connection closed, unless it is a held one, which waits in _held until releaseHeld. start must
 * come first, since origin and listenAgain rely on the port it stored.
 */
#include "testkit/http/local_http_server.h"

#include <QHostAddress>

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

LocalHttpServer::~LocalHttpServer() {
  for (auto& [socket, response] : _held) {
    if (socket) socket->abort();
  }
}

bool LocalHttpServer::start() {
  if (!_server.listen(QHostAddress::LocalHost, 0)) return false;
  _port = _server.serverPort();
  return true;
}

quint16 LocalHttpServer::port() const { return _port; }

// Only the listener closes: connections already accepted go on, and _port stays, so origin() keeps
// naming the same address.
void LocalHttpServer::refuseConnections() { _server.close(); }

bool LocalHttpServer::listenAgain() { return _server.listen(QHostAddress::LocalHost, _port); }

QString LocalHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void LocalHttpServer::route(const QByteArray& path, HttpTestResponse response) { _routes.insert(path, std::move(response)); }

void LocalHttpServer::clearRoutes() { _routes.clear(); }

void LocalHttpServer::setFallback(Handler handler) { _fallback = std::move(handler); }

int LocalHttpServer::requestCount(const QByteArray& path) const {
  int n = 0;
  for (const auto& r : _requests) n += r.path == path ? 1 : 0;
  return n;
}

int LocalHttpServer::heldCount() const {
  int n = 0;
  for (const auto& [socket, response] : _held) n += socket ? 1 : 0;
  return n;
}

void LocalHttpServer::releaseHeld(std::optional<HttpTestResponse> with) {
  // Taken out first, so the list is empty before any answer goes out.
  auto held = std::move(_held);
  _held.clear();
  for (auto& [socket, response] : held) {
    if (!socket) continue;
    HttpTestResponse r = with ? *with : response;
    // A stored response still says hold here; it goes out as a normal one, with its whole body.
    if (r.mode == HttpTestResponse::Mode::hold) r.mode = HttpTestResponse::Mode::normal;
    answer(socket, r);
  }
}

void LocalHttpServer::onConnection() {
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    _buffers[socket];
    connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 written) { _bytesSent += written; });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      _buffers.remove(socket);
      socket->deleteLater();
    });
  }
}

void LocalHttpServer::onReadable(QTcpSocket* socket) {
  QByteArray& buffer = _buffers[socket];
  buffer += socket->readAll();
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  // A request may arrive in pieces; nothing is parsed before the blank line that ends the headers.
  if (end < 0) return;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  buffer.clear();
  HttpTestRequest request;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  // For /a?b=1 the path is /a, which the routes match, and the query is b=1.
  const qsizetype q = request.target.indexOf('?');
  request.path = q < 0 ? request.target : request.target.left(q);
  request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  _requests.push_back(request);

  // An exact route wins over the fallback; 404 remains when there is neither.
  HttpTestResponse response = HttpTestResponse::withStatus(404);
  if (auto it = _routes.constFind(request.path); it != _routes.constEnd()) {
    response = *it;
  } else if (_fallback) {
    response = _fallback(request);
  }
  if (response.mode == HttpTestResponse::Mode::hold) {
    _held.emplace_back(socket, response);
    return;
  }
  answer(socket, response);
}

void LocalHttpServer::answer(QTcpSocket* socket, const HttpTestResponse& response) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
  head += "Content-Type: " + response.contentType + "\r\n";
  // Without a length, the client can tell the end of the body only by the close.
  if (response.mode != HttpTestResponse::Mode::closeDelimited)
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  if (response.mode == HttpTestResponse::Mode::truncate || response.mode == HttpTestResponse::Mode::closeDelimited) {
    // In truncate mode a body of 10 bytes with truncateAt 4 is announced as 10, but 4 are sent.
    socket->write(response.body.left(response.truncateAt));
    socket->flush();
    socket->disconnectFromHost();
    return;
  }
  socket->write(response.body);
  // The socket closes only after its pending bytes are written.
  socket->disconnectFromHost();
}
