/*
 * Runs the log export as a coroutine that moves one asynchronous state from loading to a path or a
 * failure, and turns that state and the buffer's figures into texts for the page. The loading
 * state itself serves as the lock against a second export.
 */
#include "kelvane/app/maintenance/pairing/log_export.h"

#include "common/text/decimal_text.h"

#include <algorithm>
#include <exception>

#include "kelvane/app/maintenance/pairing/pairing_texts.h"

LogExporter ulgFileExporter(UlgLogService& service) {
  UlgLogService* s = &service;
  return [s] { return s->exportInBackground(); };
}

LogExportNotifier::LogExportNotifier(LogExporter exporter, UserReporter& reporter)
    : StateNotifier<LogExportState>(LogExportState::data(std::nullopt)),
      _exporter(std::move(exporter)),
      _reporter(reporter) {}

Task<> LogExportNotifier::exportLog() { return run(aliveToken(), this); }

const LogExportState& LogExportNotifier::reset() {
  setState(LogExportState::data(std::nullopt));
  return state();
}

// A static coroutine that gets the lifetime token as a parameter: the token lives in the
// coroutine's frame and can be tested even when the notifier has been destroyed.
Task<> LogExportNotifier::run(Lifetime::Token alive, LogExportNotifier* self) {
  // No await lies between this check and the change to loading, so a second call cannot slip in
  // between.
  if (self->exporting()) co_return;
  self->setState(LogExportState::loading());
  // Starting from a failure lets an empty exporter take the same reporting path as a failed
  // export.
  Result<QString> written = Result<QString>(makeInternalError("No log exporter"));
  if (self->_exporter) {
    try {
      auto exporting = self->_exporter();
      written = co_await std::move(exporting);
    } catch (const std::exception& e) {
      written = Result<QString>(makeInternalError(e.what()));
    } catch (...) {
      written = Result<QString>(makeInternalError("Unknown exception during log export"));
    }
  }
  // The notifier may have gone during the await, so self must not be touched before this test.
  if (alive.expired()) co_return;
  if (written.ok()) {
    self->setState(LogExportState::data(written.value()));
    co_return;
  }
  self->_reporter.reportUserError(
      makeUserError(pairingText("LogExportNotifier", kExportFailedText).toStdString(), written.error()));
  self->setState(LogExportState::failure(written.error()));
}

QString LogExportStateProvider::failureText() const {
  // Past this check an error is present, so the dereference below is valid.
  if (!failed()) return {};
  return errorText(*value().error());
}

BufferUsage bufferUsageOf(size_t usedBytes, size_t capacityBytes, size_t entryCount) {
  BufferUsage u;
  // A capacity of 0 skips the division and leaves the fraction at 0. 900 of 1000 bytes gives 0.9,
  // which is nearly full; exactly 0.85 is not.
  if (capacityBytes >= 1) u.fraction = std::clamp(double(usedBytes) / double(capacityBytes), 0.0, 1.0);
  u.nearlyFull = u.fraction > 0.85;
  u.usedText = QString::number(double(usedBytes) / double(kBytesPerMiB), 'f', 1);
  u.capacityText = QString::number(double(capacityBytes) / double(kBytesPerMiB), 'f', 0);
  u.entryCountText = QString::number(qulonglong(entryCount));
  return u;
}

std::optional<int> parseLogBufferSizeMb(const QString& text) {
  const std::optional<int64_t> value = decimal_text::readWhole(text.toStdString());
  // The range is checked on the 64-bit value, before narrowing: 4294967297 is refused here,
  // whereas a cast to int first could turn it into 1.
  if (!value || *value < kMinLogBufferSizeMb || *value > kMaxLogBufferSizeMb) return std::nullopt;
  return int(*value);
}
