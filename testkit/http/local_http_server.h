#pragma once
// LocalHttpServer: an HTTP/1.1 server on 127.0.0.1 (any free port) for tests. Every
// connection carries one request and is closed after the answer. Answers come from exact
// path routes (the path without the query), else from the fallback handler, else 404.
//
// Answer modes:
//  - normal: status, headers and the whole body;
//  - hold: nothing is sent until releaseHeld() or the server goes away, so a client's
//    time-out fires first;
//  - truncate: headers announce the whole body, only truncateAt bytes follow, then the
//    connection is closed;
//  - closeDelimited: no Content-Length; truncateAt bytes of the body (all of it when
//    negative) follow, and the close ends the body.

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

struct HttpTestRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QByteArray path;    // without the query
  QByteArray query;   // without the "?"
  QHash<QByteArray, QByteArray> headers;  // names in lower case
};

struct HttpTestResponse {
  enum class Mode { normal, hold, truncate, closeDelimited };
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/octet-stream";
  Mode mode = Mode::normal;
  qsizetype truncateAt = 0;

  static HttpTestResponse ok(QByteArray body) { return {200, std::move(body)}; }
  static HttpTestResponse withStatus(int code, QByteArray body = {}) { return {code, std::move(body)}; }
  static HttpTestResponse held() {
    HttpTestResponse r;
    r.mode = Mode::hold;
    return r;
  }
  static HttpTestResponse truncated(QByteArray body, qsizetype sendBytes) {
    HttpTestResponse r{200, std::move(body)};
    r.mode = Mode::truncate;
    r.truncateAt = sendBytes;
    return r;
  }
  static HttpTestResponse closeDelimited(QByteArray body, qsizetype sendBytes = -1) {
    HttpTestResponse r{200, std::move(body)};
    r.mode = Mode::closeDelimited;
    r.truncateAt = sendBytes < 0 ? r.body.size() : sendBytes;
    return r;
  }
};

class LocalHttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;

  explicit LocalHttpServer(QObject* parent = nullptr);
  ~LocalHttpServer() override;

  // Listens on 127.0.0.1; false when no port could be had.
  bool start();
  quint16 port() const;
  // Stops listening, so that connections to the port are refused, until listenAgain()
  // takes the same port again (false when it cannot be had). Open connections stay.
  void refuseConnections();
  bool listenAgain();
  // "http://127.0.0.1:<port>"
  QString origin() const;

  void route(const QByteArray& path, HttpTestResponse response);
  void clearRoutes();
  void setFallback(Handler handler);

  // Every request received so far, in arrival order.
  const std::vector<HttpTestRequest>& requests() const { return _requests; }
  int requestCount(const QByteArray& path) const;
  // Requests waiting in hold mode.
  int heldCount() const;
  // Bytes of answers (heads and bodies) that the connections have taken so far. Each
  // connection's send buffer is kept small, so this follows what clients have read: a
  // client that stops reading a long body leaves most of it unsent.
  qint64 bytesSent() const { return _bytesSent; }
  // Connections still open.
  int openConnections() const { return int(_buffers.size()); }
  // Answers every held request: with the given answer, else with status 200 and the
  // held response's own body.
  void releaseHeld(std::optional<HttpTestResponse> answer = std::nullopt);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const HttpTestResponse& response);

  QTcpServer _server;
  quint16 _port = 0;
  QHash<QByteArray, HttpTestResponse> _routes;
  Handler _fallback;
  std::vector<HttpTestRequest> _requests;
  QHash<QTcpSocket*, QByteArray> _buffers;
  std::vector<std::pair<QPointer<QTcpSocket>, HttpTestResponse>> _held;
  qint64 _bytesSent = 0;
};
