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

// What the manager may read ahead of the event loop.
constexpr qint64 kReadAheadBytes = 64 * 1024;

// The mark of the server's silence, on errors that keep their own kind.
struct Unanswered {
  virtual ~Unanswered() = default;
};
struct UnansweredError : InternalError, Unanswered {
  using InternalError::InternalError;
};
struct UnansweredTimeout : TimeoutError, Unanswered {
  using TimeoutError::TimeoutError;
};

}  // namespace

TileHttpClient::TileHttpClient(Clock& clock, qint64 maxBodyBytes, QNetworkAccessManager* shared)
    : _clock(clock), _maxBodyBytes(maxBodyBytes) {
  if (shared) {
    _manager = shared;
  } else {
    _own = std::make_unique<QNetworkAccessManager>();
    _manager = _own.get();
  }
}

TileHttpClient::~TileHttpClient() { close(); }

bool TileHttpClient::isUnanswered(const ZeError& error) { return dynamic_cast<const Unanswered*>(&error) != nullptr; }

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
  // The body as the server has it: one the manager unpacked by itself could inflate far
  // past the bound before a byte of it reached the check below.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
#if QT_CONFIG(ssl)
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
#endif
  QNetworkReply* reply = client->_manager->get(request);
  // The manager reads no further ahead of this loop than this: the body is taken from
  // the connection only as fast as it is collected here, so the reading stops at the
  // bound instead of after whatever the server sent.
  reply->setReadBufferSize(kReadAheadBytes);
  client->_running.insert(reply);

  struct Download {
    bool answered = false;  // the headers of an answer came
    bool timedOut = false;
    bool tooLarge = false;
    QByteArray body;
  };
  auto download = std::make_shared<Download>();
  QPointer<QNetworkReply> guard(reply);
  const qint64 cap = client->_maxBodyBytes;
  auto refuse = [guard, download] {
    download->tooLarge = true;
    download->body.clear();
    guard->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [guard, download, cap, refuse] {
    download->answered = true;
    bool hasLength = false;
    const qint64 announced = guard ? guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength) : 0;
    if (guard && !download->tooLarge && hasLength && announced > cap) refuse();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [guard, download, cap, refuse] {
    if (!guard || download->tooLarge || !guard->isOpen()) return;
    download->body += guard->read(cap + 1 - download->body.size());
    if (download->body.size() > cap) refuse();
  });
  Timer timer = client->_clock.singleShot(timeout, [guard, download] {
    if (guard && guard->isRunning()) {
      download->timedOut = true;
      guard->abort();
    }
  });

  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
  timer.reset();
  client->_running.erase(reply);
  reply->deleteLater();

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const bool answered = download->answered || statusAttribute.isValid();
  if (download->timedOut) {
    std::string text = "HTTP request timed out after " + std::to_string(timeout.count()) + " ms";
    if (answered) co_return makeTimeoutError(std::move(text));
    co_return ErrorPtr(std::make_shared<UnansweredTimeout>(std::move(text)));
  }
  if (!download->tooLarge && reply->isOpen()) download->body += reply->read(cap + 1 - download->body.size());
  if (download->tooLarge || download->body.size() > cap) {
    co_return makeInternalError("HTTP body larger than " + std::to_string(cap) + " bytes");
  }
  const QNetworkReply::NetworkError error = reply->error();
  if (!answered && error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError) {
    co_return ErrorPtr(std::make_shared<UnansweredError>(reply->errorString().toStdString()));
  }
  if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && !isHttpStatusError(error))) {
    co_return makeInternalError(reply->errorString().toStdString());
  }
  TileHttpAnswer answer;
  answer.status = statusAttribute.toInt();
  answer.body = std::move(download->body);
  bool hasLength = false;
  const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
  if (hasLength && answer.body.size() < announced) {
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
