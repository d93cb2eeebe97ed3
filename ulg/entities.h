#pragma once
// One captured message of the flight-data log. The payload is shared with the message
// that carried it, never copied.

#include <cstddef>
#include <cstdint>

#include "bytes/shared_bytes.h"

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

// The size an entry takes in the ring buffer: the size of its data record in the file.
inline size_t logEntrySize(const LogEntry& entry) { return entry.payload.size() + kDataRecordOverhead; }
