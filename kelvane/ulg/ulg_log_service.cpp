#include "kelvane/ulg/ulg_log_service.h"

#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include "common/files/file_write.h"
#include "common/logger/logger.h"

namespace {

size_t bytesOfMiB(int sizeMb) { return sizeMb <= 0 ? 0 : size_t(sizeMb) * kBytesPerMiB; }

// A ring of that many bytes; where the memory cannot be had, the error is logged and
// the ring holds nothing.
ByteCapacityRingBuffer reserveOrEmpty(size_t capacityBytes) {
  Result<ByteCapacityRingBuffer> ring = ByteCapacityRingBuffer::reserve(capacityBytes);
  if (ring.ok()) return std::move(ring.value());
  logError("UlgLogService: the buffer holds nothing", ring.error());
  return ByteCapacityRingBuffer();
}

// Writeback is started for this many bytes at a time: each start costs a system call
// and a submission to the disk, so it is not done for every piece.
constexpr size_t kWritebackBytes = size_t(4) << 20;

// Asks the kernel to start putting [offset, offset + length) of the file on disk now,
// without waiting for it. The export syncs the file before committing it; started piece
// by piece, the disk writes the earlier pieces while the later ones are being built, and
// the final sync only waits for the tail. Only a hint: where it is missing or fails, the
// final sync still does all the work.
void startWriteback([[maybe_unused]] int fd, [[maybe_unused]] qint64 offset, [[maybe_unused]] qint64 length) {
#ifdef Q_OS_LINUX
  if (fd >= 0) ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace

UlgLogService::UlgLogService(int bufferSizeMb) : UlgLogService(bufferSizeMb, buildRegistry(), Clock::system()) {}

UlgLogService::UlgLogService(int bufferSizeMb, TopicRegistry registry, Clock& clock,
                             ExportDirectoryResolver exportDirectory)
    : _clock(clock),
      _exportDirectory(exportDirectory ? std::move(exportDirectory) : ExportDirectoryResolver(&resolveExportDirectory)),
      _logger(std::move(registry), reserveOrEmpty(bytesOfMiB(bufferSizeMb))) {}

uint64_t UlgLogService::nowUs() const { return uint64_t(_clock.now().time_since_epoch().count()); }

void UlgLogService::start(BroadcastStream<MessageInfo>& incoming, BroadcastStream<MessageInfo>& outgoing) {
  _incomingSubscription.cancel();
  _outgoingSubscription.cancel();
  // The subscriptions are members: destroying or stopping the service cancels them, so
  // `this` outlives every delivery.
  _incomingSubscription = incoming.listen([this](const MessageInfo& m) { record(m); });
  _outgoingSubscription = outgoing.listen([this](const MessageInfo& m) { record(m); });
  logInfo("UlgLogService started (buffer: " + std::to_string(maxBufferBytes() / kBytesPerMiB) + " MiB)");
}

void UlgLogService::stop() {
  _incomingSubscription.cancel();
  _outgoingSubscription.cancel();
  logInfo(std::string("UlgLogService stopped"));
}

void UlgLogService::clear() { _logger.clear(); }

void UlgLogService::updateMaxBufferSize(int sizeMb) {
  const size_t capacity = bytesOfMiB(sizeMb);
  if (capacity == _logger.capacityBytes()) return;
  // Where the new size cannot be had, the present buffer and its entries stay.
  Result<ByteCapacityRingBuffer> ring = ByteCapacityRingBuffer::reserve(capacity);
  if (!ring.ok()) {
    logError("UlgLogService: the buffer keeps its size", ring.error());
    return;
  }
  _logger.replaceBuffer(std::move(ring.value()));
}

void UlgLogService::record(const MessageInfo& message) { _logger.record(message.id, message.payload, nowUs()); }

Result<Bytes> UlgLogService::buildUlg() const { return _logger.buildUlg(nowUs()); }

std::optional<QString> UlgLogService::resolveExportDirectory() {
  for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    if (!path.isEmpty()) return path;
  }
  return std::nullopt;
}

Result<QString> UlgLogService::exportPath(uint64_t startUs) const {
  const std::optional<QString> folder = _exportDirectory();
  if (!folder || folder->isEmpty())
    return makeInternalError("No downloads or documents folder to export the flight-data log to");
  // The platform names the downloads folder even where it was never made.
  if (!QDir().mkpath(*folder))
    return makeInternalError("Cannot create the export folder " + folder->toStdString());
  return *folder + "/rc_log_" + QString::number(qint64(startUs / 1000)) + ".ulg";
}

namespace {

struct Written {
  QString path;
  size_t bytes = 0;
};

// Writes the log that write hands out to path, atomically: streamed into a temporary file
// that only commit() (which syncs it) makes the target, so a failure anywhere leaves no
// partial log and keeps an earlier file of that name. A file that cannot be written is a
// FileWriteError, whose reason reads "the disk is full" on a full disk. Any thread.
Result<Written> writeLogFile(const QString& path, const std::function<Status(const ULogBuilder::Sink&)>& write) {
  const std::string what = "Cannot write the flight-data log " + path.toStdString();
  QSaveFile file(path);
  // Unbuffered: each piece reaches the file when written, so its writeback can start.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return makeFileWriteError(what, file);
  size_t written = 0;
  const int fd = file.handle();
  size_t writtenBack = 0;
  ErrorPtr fileError;
  const Status status = write([&](ByteView piece) -> Status {
    const qint64 n = writeToFile(file, reinterpret_cast<const char*>(piece.data()), qint64(piece.size()));
    if (n != qint64(piece.size())) {
      fileError = makeFileWriteError(what, file);
      return fileError;
    }
    written += piece.size();
    if (written - writtenBack >= kWritebackBytes) {
      startWriteback(fd, qint64(writtenBack), qint64(written - writtenBack));
      writtenBack = written;
    }
    return {};
  });
  if (!status.ok()) {
    file.cancelWriting();
    if (fileError) return fileError;
    return makeInternalError(what + ": " + status.error()->format());
  }
  if (!file.commit()) return makeFileWriteError(what, file);
  return Written{path, written};
}

void logExported(size_t entries, const Written& w) {
  logInfo("UlgLogService: exported " + std::to_string(entries) + " entries \u2192 " + w.path.toStdString() + " (" +
          std::to_string(w.bytes) + " bytes)");
}

}  // namespace

Result<QString> UlgLogService::exportToFile() {
  const uint64_t now = nowUs();
  const Result<QString> path = exportPath(now);
  if (!path.ok()) return path.error();
  const Result<Written> written =
      writeLogFile(*path, [this, now](const ULogBuilder::Sink& sink) { return _logger.writeUlg(now, sink); });
  if (!written.ok()) return written.error();
  logExported(entryCount(), *written);
  return written->path;
}

Task<Result<QString>> UlgLogService::exportInBackground() { return exportOn(this, _life.token()); }

Task<Result<QString>> UlgLogService::exportOn(UlgLogService* self, Lifetime::Token alive) {
  if (self->_logger.frozen()) co_return makeInternalError("A flight-data log export is running already");
  const uint64_t now = self->nowUs();
  const Result<QString> path = self->exportPath(now);
  if (!path.ok()) co_return path.error();
  if (!QCoreApplication::instance()) co_return makeInternalError("The flight-data log export needs an event loop to answer on");

  Result<UlgLogger::Frozen> freezing = self->_logger.freeze();
  if (!freezing.ok()) co_return freezing.error();
  UlgLogger::Frozen frozen = std::move(freezing.value());
  const size_t entries = frozen.entries->entryCount();
  Completer<Written> done;
  // The thread owns what it reads (the frozen entries, shared) and lets them go before it
  // answers, so that thaw() finds itself their only holder and merges in place.
  std::thread([frozen = std::move(frozen), target = *path, now, done]() mutable {
    Result<Written> written =
        writeLogFile(target, [&frozen, now](const ULogBuilder::Sink& sink) { return frozen.write(now, sink); });
    frozen = {};
    // Gone at exit, when the thread was left to finish alone: the answer goes nowhere.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [done, written = std::move(written)]() mutable {
          if (written.ok()) done.complete(std::move(written.value()));
          else done.fail(written.error());
        },
        Qt::QueuedConnection);
  }).detach();

  Result<Written> written = co_await done.wait();
  if (alive.expired()) co_return makeInternalError("The flight-data log service went during the export");
  self->_logger.thaw();
  if (!written.ok()) co_return written.error();
  logExported(entries, *written);
  co_return std::move(written->path);
}
