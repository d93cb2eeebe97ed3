#include "ulg/ulg_logger.h"

#include <utility>

LogEntryBuffer makeLogEntryBuffer(size_t capacityBytes) { return LogEntryBuffer(capacityBytes, &logEntrySize); }

UlgLogger::UlgLogger(TopicRegistry registry, LogEntryBuffer buffer, ULogBuilder builder)
    : _registry(std::move(registry)), _buffer(std::move(buffer)), _builder(builder) {}

void UlgLogger::record(uint8_t msgId, SharedBytes payload, uint64_t timestampUs) {
  // A message's payload is a slice of the datagram it was decrypted from. Kept shared, an
  // 8-byte heartbeat would keep its whole datagram (up to 64 kB) alive and fill the buffer
  // with dead bytes; a slice that uses less than half of its storage is copied out.
  if (payload.storageBytes() > 2 * payload.size()) payload = SharedBytes::copyOf(payload);
  _buffer.push(LogEntry{msgId, kLogEntryFlags, timestampUs, std::move(payload)});
}

// The builder walks the buffer in place: nothing can change it during the call, so this
// is the snapshot without copying a million entries.
Result<Bytes> UlgLogger::buildUlg(uint64_t startTimestampUs) const {
  return _builder.build(_buffer, _registry, startTimestampUs);
}

Status UlgLogger::writeUlg(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const {
  return _builder.write(_buffer, _registry, startTimestampUs, sink);
}

void UlgLogger::replaceBuffer(LogEntryBuffer buffer) {
  const std::vector<LogEntry> old = _buffer.snapshot();
  buffer.clear();
  for (const LogEntry& entry : old) buffer.push(entry);
  _buffer = std::move(buffer);
}
