#pragma once
// One captured message of the flight-data log. The payload is shared with the message
// that carried it; UlgLogger::record copies it out only when it is a small slice of a
// larger buffer (see there).

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/bytes/shared_bytes.h"

// The flags byte every data record of the log carries.
inline constexpr uint8_t kLogEntryFlags = 0x80;
// Bytes a data record adds around its payload: frame head (4), topic number (2),
// flags (1) and capture time (8).
inline constexpr size_t kDataRecordOverhead = 15;

struct LogEntry {
  uint8_t msgId = 0;
  uint8_t flags = kLogEntryFlags;
  uint64_t timestampUs = 0;  // capture time, microseconds since the epoch
  SharedBytes payload;       // the envelope's payload as it travelled
};

// What one entry costs in memory beyond the storage its payload keeps alive: its slot in
// the queue (the entry and its counted size), the shared storage's control block (two
// reference counts, a table pointer and the vector) and the heap headers of the two
// blocks. An estimate of the allocator's cost, close on 64-bit platforms.
inline constexpr size_t kLogEntryBookkeepingBytes =
    sizeof(LogEntry) + sizeof(size_t) + 2 * sizeof(int) + sizeof(void*) + sizeof(Bytes) + 2 * 16;

// The size an entry takes in the ring buffer: the memory it keeps alive, so that the
// buffer's capacity bounds the memory actually held. That is the whole storage its
// payload shares (not just the payload's bytes) plus the bookkeeping; it is never less
// than the size of the entry's data record in the file.
inline size_t logEntrySize(const LogEntry& entry) {
  return std::max(entry.payload.storageBytes() + kLogEntryBookkeepingBytes, entry.payload.size() + kDataRecordOverhead);
}
