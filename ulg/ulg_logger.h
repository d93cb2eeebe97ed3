#pragma once
// The recording half of the flight-data log: captured messages go into a ring buffer
// that holds their data records (logEntrySize bytes each), and the buffer is turned into
// a log file on demand. Runs on one thread; the buffer changes only through these calls.

#include <cstdint>
#include <memory>
#include <vector>

#include "ulg/byte_capacity_ring_buffer.h"
#include "ulg/entities.h"
#include "common/errors/result.h"
#include "ulg/topic_registry.h"
#include "ulg/ulg_builder.h"

class UlgLogger {
 public:
  UlgLogger(TopicRegistry registry, ByteCapacityRingBuffer buffer, ULogBuilder builder = {});

  // Copies one entry's record into the buffer.
  void record(uint8_t msgId, ByteView payload, uint64_t timestampUs);

  // The log file of the entries held now, with the given start timestamp.
  Result<Bytes> buildUlg(uint64_t startTimestampUs) const;
  // The same file handed to the sink piece by piece (see ULogBuilder::write).
  Status writeUlg(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const;

  // Moves the entries held, oldest first, into the new buffer (which is cleared first)
  // and records into it from now on. A smaller buffer keeps the newest entries that fit.
  void replaceBuffer(ByteCapacityRingBuffer buffer);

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
  // into a buffer of their own of the same capacity (freeze() fails when its memory
  // cannot be had, and nothing changes); clear() and replaceBuffer() apply to both.
  // thaw() puts the frozen entries back before the newer ones, keeping the newest that
  // fit. One freeze at a time: freeze() while frozen is a programming error.
  struct Frozen {
    std::shared_ptr<const ByteCapacityRingBuffer> entries;
    TopicRegistry registry;
    ULogBuilder builder;
    // writeUlg of the frozen entries; any thread.
    Status write(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const {
      return builder.write({entries.get()}, registry, startTimestampUs, sink);
    }
  };
  Result<Frozen> freeze();
  void thaw();
  bool frozen() const { return _frozen != nullptr; }

 private:
  TopicRegistry _registry;
  ByteCapacityRingBuffer _buffer;
  ULogBuilder _builder;
  // Frozen entries that still count (not cleared meanwhile).
  bool holdsFrozen() const { return _frozen && !_frozenCleared; }

  std::shared_ptr<ByteCapacityRingBuffer> _frozen;  // read by other threads until thaw()
  bool _frozenCleared = false;
};
