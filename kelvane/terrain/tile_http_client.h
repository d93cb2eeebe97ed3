#pragma once
// TileHttpClient: GET requests for tiles over QNetworkAccessManager, awaited as
// coroutine tasks. Every request has its own time-out on the injected clock, TLS peer
// verification stays on, the User-Agent names the station, and the body is bounded: an
// answer that announces more than the client's bound is aborted at its headers, and one
// that sends more stops being read at the bound (the connection is not read ahead of it
// by more than a small buffer, and no body is unpacked on its way in). A body shorter
// than its announced Content-Length, or a PNG or JPEG body that stops before the image's
// end (a close without Content-Length), is an error rather than a tile.
//
// An answer with an HTTP status (200, 404, 500...) is a value; only transport failures
// (time-out, refused connection, TLS failure, truncated or oversized body) are errors.
// Among these, isUnanswered() tells the server's silence (no answer began: the host not
// found, the connection refused or unreachable, a TLS handshake that fails, the time-out
// before any header) from a failure of an answer that began.
// close() aborts every running request (their tasks finish with an error) and refuses
// new ones. Holders share the client through a shared_ptr so that a coroutine still
// waiting on a reply keeps it alive.

#include <memory>
#include <unordered_set>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "common/time/monotonic_clock.h"

class QNetworkReply;

struct TileHttpAnswer {
  int status = 0;
  QByteArray body;
};

class TileHttpClient {
 public:
  // maxBodyBytes: the largest body of the tiles it fetches (kMaxMapTileBodyBytes,
  // kMaxElevationTileBodyBytes). Uses the given manager (e.g. the process-wide one),
  // else makes its own.
  TileHttpClient(Clock& clock, qint64 maxBodyBytes, QNetworkAccessManager* shared = nullptr);
  ~TileHttpClient();
  TileHttpClient(const TileHttpClient&) = delete;
  TileHttpClient& operator=(const TileHttpClient&) = delete;

  // Errors: TimeoutError "HTTP request timed out after <ms> ms", InternalError with the
  // transport's text, "HTTP body larger than <cap> bytes", "HTTP body truncated: ...",
  // "HTTP client closed".
  static Task<Result<TileHttpAnswer>> get(std::shared_ptr<TileHttpClient> client, QUrl url, Millis timeout);
  // Whether an error of get() is the server's silence (see above); a time-out of it stays
  // a TimeoutError. Not for a closed client's errors.
  static bool isUnanswered(const ZeError& error);

  void close();
  bool isClosed() const { return _closed; }
  size_t runningRequests() const { return _running.size(); }

 private:
  Clock& _clock;
  std::unique_ptr<QNetworkAccessManager> _own;
  QPointer<QNetworkAccessManager> _manager;
  qint64 _maxBodyBytes;
  bool _closed = false;
  std::unordered_set<QNetworkReply*> _running;
};
