#pragma once
// Records the messages exchanged with the active aircraft (the data it sends and the
// messages the station sends it) into one byte-bounded ring buffer, and writes the buffer
// out as a flight-data log file on demand.
//
// Owned by the state container, not the service manager: it is made with the configured
// buffer size, started on the active aircraft's two message streams, restarted when the
// aircraft changes, resized when the configuration changes and stopped on disposal.
// Everything runs on the one event loop, except the file an export writes: messages are
// recorded synchronously as their streams deliver them, each copied into the ring as
// the data record it becomes in the file.

#include <functional>
#include <optional>

#include <QString>

#include "common/async/completer.h"
#include "common/async/lifetime.h"
#include "common/async/stream.h"
#include "common/errors/result.h"
#include "common/message/message_info.h"
#include "common/time/monotonic_clock.h"
#include "ulg/topic_registry.h"
#include "ulg/ulg_logger.h"

inline constexpr size_t kBytesPerMiB = 1048576;

class UlgLogService {
 public:
  // The folder the log is exported to, or none when the platform has none.
  using ExportDirectoryResolver = std::function<std::optional<QString>()>;

  // The registry of the aircraft message table (one topic per message id), the system
  // clock and the platform's downloads-else-documents folder.
  explicit UlgLogService(int bufferSizeMb);
  // Everything injected: tests and tools pass their own registry, clock and folder.
  UlgLogService(int bufferSizeMb, TopicRegistry registry, Clock& clock, ExportDirectoryResolver exportDirectory = {});
  ~UlgLogService() = default;
  UlgLogService(const UlgLogService&) = delete;
  UlgLogService& operator=(const UlgLogService&) = delete;

  // Records every message of both streams from now on; earlier subscriptions are
  // cancelled first. The streams may end or be destroyed before stop(): recording of
  // that stream simply ends.
  void start(BroadcastStream<MessageInfo>& incoming, BroadcastStream<MessageInfo>& outgoing);
  // Stops recording; the entries held stay.
  void stop();
  bool isStarted() const { return _incomingSubscription.active() || _outgoingSubscription.active(); }

  void clear();
  // Changes the capacity (size in MiB; negative counts as 0), keeping the newest entries
  // that fit. The present capacity changes nothing; so does a size whose memory cannot
  // be had (logged as an error).
  void updateMaxBufferSize(int sizeMb);

  // The log file of the present buffer, started now.
  Result<Bytes> buildUlg() const;
  // Writes the log to "<folder>/rc_log_<ms since epoch>.ulg" atomically (a temporary
  // file renamed over the target on success) and gives its path; a missing folder, a
  // failed write or a text that cannot be written are returned as the error, and no
  // partial file is left behind. A file that cannot be written is a FileWriteError: on
  // a full disk its reason, which the pilot reads, is "the disk is full".
  Result<QString> exportToFile();
  // The same file, built, written and synced on a thread of its own while the event loop
  // goes on: the entries held at the call are written; those recorded meanwhile are kept
  // after them in the buffer, and clear() or a resize meanwhile apply to both. Answers on
  // the event loop. One export at a time: a second one asked for meanwhile fails at once.
  // Destroying the service meanwhile is allowed: the thread finishes the file by itself
  // (or the process exits under it) and the answer goes nowhere.
  Task<Result<QString>> exportInBackground();
  bool exporting() const { return _logger.frozen(); }

  size_t maxBufferBytes() const { return _logger.capacityBytes(); }
  size_t usedBytes() const { return _logger.usedBytes(); }
  size_t entryCount() const { return _logger.entryCount(); }
  const TopicRegistry& registry() const { return _logger.registry(); }
  std::vector<LogEntry> snapshot() const { return _logger.snapshot(); }

  // One topic per id of the aircraft message table, arrays expanded.
  static TopicRegistry buildRegistry();
  // The user's downloads folder, else the documents folder, else none.
  static std::optional<QString> resolveExportDirectory();

 private:
  void record(const MessageInfo& message);
  uint64_t nowUs() const;
  // The export's folder and file name, the folder made; or why there is none.
  Result<QString> exportPath(uint64_t startUs) const;
  static Task<Result<QString>> exportOn(UlgLogService* self, Lifetime::Token alive);

  Clock& _clock;
  ExportDirectoryResolver _exportDirectory;
  UlgLogger _logger;
  Subscription _incomingSubscription;
  Subscription _outgoingSubscription;
  Lifetime _life;
};
