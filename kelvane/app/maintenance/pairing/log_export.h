#pragma once
// The flight-data log's export state, and the flight-data log page's pure decisions.
//
//   logExportStateProvider  LogExportStateProvider owning a LogExportNotifier: the export
//                           state, an asynchronous value of the written file's path:
//                           a value (none at the start), loading while an export runs,
//                           or the export's failure.
//
// LogExportNotifier::exportLog: the state becomes loading, the exporter writes the file;
// the state becomes the path, or, on failure, the failure, after the user error "Log
// export failed" caused by it was reported. An export asked for while one runs is
// refused (nothing happens): two writers of one buffer would only race. A failed export
// leaves the buffer untouched and can be repeated. reset(): back to a value of none.
//
// The exporter is injected; ulgFileExporter writes the service's ring buffer off the
// event loop (UlgLogService::exportInBackground). An exception thrown by an exporter is taken as an
// InternalError with its text.

#include <cstddef>
#include <functional>
#include <optional>

#include <QString>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/providers/error_providers.h"
#include "common/errors/result.h"
#include "kelvane/providers/state_holder.h"
#include "kelvane/ulg/ulg_log_service.h"

using LogExportState = AsyncValue<std::optional<QString>>;
using LogExporter = std::function<Task<Result<QString>>()>;

// Writes the service's buffer to its export folder; the service must outlive the exporter.
LogExporter ulgFileExporter(UlgLogService& service);

class LogExportNotifier : public StateNotifier<LogExportState> {
 public:
  static constexpr const char* kExportFailedText = "Log export failed";

  // The reporter must outlive the notifier.
  LogExportNotifier(LogExporter exporter, UserReporter& reporter);

  Task<> exportLog();
  const LogExportState& reset();
  bool exporting() const { return state().isLoading(); }

 private:
  static Task<> run(Lifetime::Token alive, LogExportNotifier* self);

  LogExporter _exporter;
  UserReporter& _reporter;
};

class LogExportStateProvider : public NotifierHolder<LogExportNotifier> {
  Q_OBJECT
  Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
  Q_PROPERTY(bool hasPath READ hasPath NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

 public:
  using NotifierHolder<LogExportNotifier>::NotifierHolder;
  bool exporting() const { return value().isLoading(); }
  bool hasPath() const { return value().isData() && value().value()->has_value(); }
  QString path() const { return hasPath() ? **value().value() : QString(); }
  bool failed() const { return !value().isLoading() && value().hasError(); }
  QString failureText() const;
};

// The usage tile's figures for a ring buffer (sizes in MiB of 1,048,576 bytes).
struct BufferUsage {
  double fraction = 0;     // used / capacity in 0..1; 0 for a capacity below 1 byte
  bool nearlyFull = false;  // fraction above 0.85: drawn orange, else blue
  QString usedText;        // one decimal: "12.3"
  QString capacityText;    // no decimals: "64"
  QString entryCountText;  // "1234"

  // "12.3 / 64 MiB"
  QString sizeText() const { return usedText + " / " + capacityText + " MiB"; }
};
BufferUsage bufferUsageOf(size_t usedBytes, size_t capacityBytes, size_t entryCount);

inline constexpr int kMinLogBufferSizeMb = 1;
inline constexpr int kMaxLogBufferSizeMb = 4096;
// The buffer size field's text, trimmed, as a whole decimal number of 1..4096; none
// otherwise (signs, blanks inside, fractions and empty text included).
std::optional<int> parseLogBufferSizeMb(const QString& text);
