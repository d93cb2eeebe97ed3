#include "ulg/ulg_logger.h"

#include <span>
#include <stdexcept>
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
// is the snapshot without copying a million entries. While frozen, the entries are
// copied once into one list.
Result<Bytes> UlgLogger::buildUlg(uint64_t startTimestampUs) const {
  if (_frozen) {
    const std::vector<LogEntry> all = snapshot();
    return _builder.build(std::span<const LogEntry>(all), _registry, startTimestampUs);
  }
  return _builder.build(_buffer, _registry, startTimestampUs);
}

Status UlgLogger::writeUlg(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const {
  if (_frozen) {
    const std::vector<LogEntry> all = snapshot();
    return _builder.write(std::span<const LogEntry>(all), _registry, startTimestampUs, sink);
  }
  return _builder.write(_buffer, _registry, startTimestampUs, sink);
}

void UlgLogger::replaceBuffer(LogEntryBuffer buffer) {
  const std::vector<LogEntry> old = _buffer.snapshot();
  buffer.clear();
  for (const LogEntry& entry : old) buffer.push(entry);
  _buffer = std::move(buffer);
}

void UlgLogger::clear() {
  _buffer.clear();
  if (_frozen) _frozenCleared = true;
}

size_t UlgLogger::entryCount() const {
  return _buffer.entryCount() + (holdsFrozen() ? _frozen->entryCount() : 0);
}

size_t UlgLogger::usedBytes() const { return _buffer.usedBytes() + (holdsFrozen() ? _frozen->usedBytes() : 0); }

std::vector<LogEntry> UlgLogger::snapshot() const {
  if (!holdsFrozen()) return _buffer.snapshot();
  std::vector<LogEntry> out = _frozen->snapshot();
  out.reserve(out.size() + _buffer.entryCount());
  _buffer.forEach([&out](const LogEntry& entry) { out.push_back(entry); });
  return out;
}

UlgLogger::Frozen UlgLogger::freeze() {
  if (_frozen) throw std::logic_error("UlgLogger is frozen already");
  // Moving the queue hands over its storage: no entry is copied, however many there are.
  _frozen = std::make_shared<LogEntryBuffer>(std::move(_buffer));
  _buffer = LogEntryBuffer(_frozen->capacityBytes(), _frozen->sizeOf());
  _frozenCleared = false;
  return Frozen{_frozen, _registry, _builder};
}

void UlgLogger::thaw() {
  std::shared_ptr<LogEntryBuffer> frozen = std::exchange(_frozen, nullptr);
  if (!frozen || _frozenCleared) return;
  if (frozen.use_count() == 1 && frozen->capacityBytes() == _buffer.capacityBytes()) {
    // No reader is left: the newer entries go on top of the frozen ones in place.
    _buffer.forEach([&frozen](const LogEntry& entry) { frozen->push(entry); });
    _buffer = std::move(*frozen);
    return;
  }
  // Resized meanwhile, or still read elsewhere: both are copied into a buffer of the
  // present capacity.
  LogEntryBuffer merged(_buffer.capacityBytes(), _buffer.sizeOf());
  frozen->forEach([&merged](const LogEntry& entry) { merged.push(entry); });
  _buffer.forEach([&merged](const LogEntry& entry) { merged.push(entry); });
  _buffer = std::move(merged);
}
