#include "kelvane/terrain/tile_http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <qcoro/qcoronetworkreply.h>

#include "kelvane/terrain/tile_image_end.h"
#include "kelvane/terrain/tile_servers.h"

namespace {

// Status errors of the HTTP layer (4xx, 5xx and the like) still carry an answer; the
// rest are failures of the transport.
bool isHttpStatusError(QNetworkReply::NetworkError e) {
  return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
         (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

}  // namespace

TileHttpClient::TileHttpClient(Clock& clock, QNetworkAccessManager* shared, qint64 maxBodyBytes)
    : _clock(clock), _maxBodyBytes(maxBodyBytes > 0 ? maxBodyBytes : kMaxTileBodyBytes) {
  if (shared) {
    _manager = shared;
  } else {
    _own = std::make_unique<QNetworkAccessManager>();
    _manager = _own.get();
  }
}

TileHttpClient::~TileHttpClient() { close(); }

void TileHttpClient::close() {
  _closed = true;
  // abort() finishes the reply at once; its coroutine resumes inside this loop and
  // removes it from the set, hence the copy.
  auto running = _running;
  for (QNetworkReply* reply : running) reply->abort();
}

Task<Result<TileHttpAnswer>> TileHttpClient::get(std::shared_ptr<TileHttpClient> client, QUrl url, Millis timeout) {
  if (client->_closed || !client->_manager) co_return makeInternalError("HTTP client closed");

  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kTileClientUserAgent));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
#if QT_CONFIG(ssl)
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
#endif
  QNetworkReply* reply = client->_manager->get(request);
  client->_running.insert(reply);

  struct Flags {
    bool timedOut = false;
    bool tooLarge = false;
  };
  auto flags = std::make_shared<Flags>();
  QPointer<QNetworkReply> guard(reply);
  const qint64 cap = client->_maxBodyBytes;
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [guard, flags, cap](qint64 received, qint64 total) {
    if ((received > cap || total > cap) && guard && !flags->tooLarge) {
      flags->tooLarge = true;
      guard->abort();
    }
  });
  Timer timer = client->_clock.singleShot(timeout, [guard, flags] {
    if (guard && guard->isRunning()) {
      flags->timedOut = true;
      guard->abort();
    }
  });

  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
  timer.reset();
  client->_running.erase(reply);
  reply->deleteLater();

  if (flags->timedOut) {
    co_return makeTimeoutError("HTTP request timed out after " + std::to_string(timeout.count()) + " ms");
  }
  if (flags->tooLarge) co_return makeInternalError("HTTP body larger than " + std::to_string(cap) + " bytes");
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && !isHttpStatusError(error))) {
    co_return makeInternalError(reply->errorString().toStdString());
  }
  TileHttpAnswer answer;
  answer.status = statusAttribute.toInt();
  answer.body = reply->readAll();
  if (answer.body.size() > cap) co_return makeInternalError("HTTP body larger than " + std::to_string(cap) + " bytes");
  bool hasLength = false;
  const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
  // A compressed body is unpacked by the manager and no longer matches the length.
  const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
  if (hasLength && !encoded && answer.body.size() < announced) {
    co_return makeInternalError("HTTP body truncated: " + std::to_string(answer.body.size()) + " of " +
                                std::to_string(announced) + " bytes");
  }
  // Without a length the close ends the body, early or not; the image itself tells.
  if (imageEndsEarly(answer.body)) {
    co_return makeInternalError("HTTP body truncated: the image ends early, after " +
                                std::to_string(answer.body.size()) + " bytes");
  }
  co_return answer;
}
