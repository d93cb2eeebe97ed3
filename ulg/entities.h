#pragma once
// One captured message of the flight-data log, and the size it is counted at: the size
// of its data record in the file, which is also what the ring holds for it.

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
  SharedBytes payload;
};

// The bytes an entry takes in the ring buffer and in the file: its payload and the 15
// bytes of its data record.
inline size_t logEntrySize(const LogEntry& entry) { return entry.payload.size() + kDataRecordOverhead; }
