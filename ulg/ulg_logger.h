#pragma once
// The recording half of the flight-data log: captured messages go into a ring buffer
// bounded by the memory the entries keep alive (logEntrySize), and the buffer is turned
// into a log file on demand. Runs on one thread; the buffer changes only through these
// calls.

#include <cstdint>
#include <memory>
#include <vector>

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

  // Drops every entry, the frozen ones included (they are let go at thaw()).
  void clear();
  // The entries held, frozen ones included; while frozen, the bytes may exceed the
  // capacity by what was recorded since, until thaw() evicts the oldest.
  size_t entryCount() const;
  size_t capacityBytes() const { return _buffer.capacityBytes(); }
  size_t usedBytes() const;
  std::vector<LogEntry> snapshot() const;
  const TopicRegistry& registry() const { return _registry; }

  // Writing the log on another thread while recording goes on. freeze() hands out the
  // entries held now with what is needed to write them; those entries do not change
  // until thaw(), so any thread may read them meanwhile. Entries recorded in between go
  // into a buffer of their own of the same capacity; clear() and replaceBuffer() apply
  // to both. thaw() puts the frozen entries back before the newer ones, keeping the
  // newest that fit. One freeze at a time: freeze() while frozen is a programming error.
  struct Frozen {
    std::shared_ptr<const LogEntryBuffer> entries;
    TopicRegistry registry;
    ULogBuilder builder;
    // writeUlg of the frozen entries; any thread.
    Status write(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const {
      return builder.write(*entries, registry, startTimestampUs, sink);
    }
  };
  Frozen freeze();
  void thaw();
  bool frozen() const { return _frozen != nullptr; }

 private:
  TopicRegistry _registry;
  LogEntryBuffer _buffer;
  ULogBuilder _builder;
  // Frozen entries that still count (not cleared meanwhile).
  bool holdsFrozen() const { return _frozen && !_frozenCleared; }

  std::shared_ptr<LogEntryBuffer> _frozen;  // read by other threads until thaw()
  bool _frozenCleared = false;
};
