#pragma once
// The recording half of the flight-data log: captured messages go into a ring buffer
// bounded by the memory the entries keep alive (logEntrySize), and the buffer is turned
// into a log file on demand. Runs on one thread; the buffer changes only through these
// calls.

#include <cstdint>

#include "ulg/byte_capacity_ring_buffer.h"
#include "ulg/entities.h"
#include "common/errors/result.h"
#include "ulg/topic_registry.h"
#include "ulg/ulg_builder.h"

// An empty buffer of log entries of the given capacity, sized by logEntrySize.
LogEntryBuffer makeLogEntryBuffer(size_t capacityBytes);

class UlgLogger {
 public:
  UlgLogger(TopicRegistry registry, LogEntryBuffer buffer, ULogBuilder builder = {});

  // Pushes one entry; the payload is shared, or copied out when it uses less than half
  // of the storage it would keep alive.
  void record(uint8_t msgId, SharedBytes payload, uint64_t timestampUs);

  // The log file of the entries held now, with the given start timestamp.
  Result<Bytes> buildUlg(uint64_t startTimestampUs) const;
  // The same file handed to the sink piece by piece (see ULogBuilder::write).
  Status writeUlg(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const;

  // Moves the entries held, oldest first, into the new buffer (which is cleared first)
  // and records into it from now on. A smaller buffer keeps the newest entries that fit.
  void replaceBuffer(LogEntryBuffer buffer);

  void clear() { _buffer.clear(); }
  size_t entryCount() const { return _buffer.entryCount(); }
  size_t capacityBytes() const { return _buffer.capacityBytes(); }
  size_t usedBytes() const { return _buffer.usedBytes(); }
  std::vector<LogEntry> snapshot() const { return _buffer.snapshot(); }
  const TopicRegistry& registry() const { return _registry; }

 private:
  TopicRegistry _registry;
  LogEntryBuffer _buffer;
  ULogBuilder _builder;
};
