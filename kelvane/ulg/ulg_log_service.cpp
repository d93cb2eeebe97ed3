#include "kelvane/ulg/ulg_log_service.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include "common/logger/logger.h"

namespace {

size_t bytesOfMiB(int sizeMb) { return sizeMb <= 0 ? 0 : size_t(sizeMb) * kBytesPerMiB; }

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
      _logger(std::move(registry), makeLogEntryBuffer(bytesOfMiB(bufferSizeMb))) {}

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
  _logger.replaceBuffer(makeLogEntryBuffer(capacity));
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

Result<QString> UlgLogService::exportToFile() {
  const std::optional<QString> folder = _exportDirectory();
  if (!folder || folder->isEmpty())
    return makeInternalError("No downloads or documents folder to export the flight-data log to");
  // The platform names the downloads folder even where it was never made.
  if (!QDir().mkpath(*folder))
    return makeInternalError("Cannot create the export folder " + folder->toStdString());

  const uint64_t now = nowUs();
  const QString path = *folder + "/rc_log_" + QString::number(qint64(now / 1000)) + ".ulg";

  QSaveFile file(path);
  // Unbuffered: each piece reaches the file when written, so its writeback can start.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return makeInternalError("Cannot write the flight-data log " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  // Streamed into the temporary file; only commit() makes it the target, so a failure
  // anywhere leaves no partial log and keeps an earlier file of that name.
  size_t written = 0;
  const int fd = file.handle();
  size_t writtenBack = 0;
  const Status status = _logger.writeUlg(now, [&file, &written, &writtenBack, fd](ByteView piece) -> Status {
    const qint64 n = file.write(reinterpret_cast<const char*>(piece.data()), qint64(piece.size()));
    if (n != qint64(piece.size())) return makeInternalError(file.errorString().toStdString());
    written += piece.size();
    if (written - writtenBack >= kWritebackBytes) {
      startWriteback(fd, qint64(writtenBack), qint64(written - writtenBack));
      writtenBack = written;
    }
    return {};
  });
  if (!status.ok()) {
    file.cancelWriting();
    return makeInternalError("Cannot write the flight-data log " + path.toStdString() + ": " +
                             status.error()->format());
  }
  if (!file.commit())
    return makeInternalError("Cannot write the flight-data log " + path.toStdString() + ": " +
                             file.errorString().toStdString());

  logInfo("UlgLogService: exported " + std::to_string(entryCount()) + " entries \u2192 " + path.toStdString() + " (" +
          std::to_string(written) + " bytes)");
  return path;
}
