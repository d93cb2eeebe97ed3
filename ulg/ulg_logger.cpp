#include "ulg_logger.h"

#include <utility>

LogEntryBuffer makeLogEntryBuffer(size_t capacityBytes) { return LogEntryBuffer(capacityBytes, &logEntrySize); }

UlgLogger::UlgLogger(TopicRegistry registry, LogEntryBuffer buffer, ULogBuilder builder)
    : _registry(std::move(registry)), _buffer(std::move(buffer)), _builder(builder) {}

void UlgLogger::record(uint8_t msgId, SharedBytes payload, uint64_t timestampUs) {
  _buffer.push(LogEntry{msgId, kLogEntryFlags, timestampUs, std::move(payload)});
}

Result<Bytes> UlgLogger::buildUlg(uint64_t startTimestampUs) const {
  const std::vector<LogEntry> entries = _buffer.snapshot();
  return _builder.build(entries, _registry, startTimestampUs);
}

void UlgLogger::replaceBuffer(LogEntryBuffer buffer) {
  const std::vector<LogEntry> old = _buffer.snapshot();
  buffer.clear();
  for (const LogEntry& entry : old) buffer.push(entry);
  _buffer = std::move(buffer);
}
