#include "ulg/ulg_logger.h"

#include <stdexcept>
#include <utility>

UlgLogger::UlgLogger(TopicRegistry registry, ByteCapacityRingBuffer buffer, ULogBuilder builder)
    : _registry(std::move(registry)), _buffer(std::move(buffer)), _builder(builder) {}

void UlgLogger::record(uint8_t msgId, ByteView payload, uint64_t timestampUs) {
  _buffer.push(msgId, timestampUs, payload);
}

// The builder reads the rings in place: nothing can change them during the call. While
// frozen, the frozen records come first.
Result<Bytes> UlgLogger::buildUlg(uint64_t startTimestampUs) const {
  if (holdsFrozen()) return _builder.build({_frozen.get(), &_buffer}, _registry, startTimestampUs);
  return _builder.build({&_buffer}, _registry, startTimestampUs);
}

Status UlgLogger::writeUlg(uint64_t startTimestampUs, const ULogBuilder::Sink& sink) const {
  if (holdsFrozen()) return _builder.write({_frozen.get(), &_buffer}, _registry, startTimestampUs, sink);
  return _builder.write({&_buffer}, _registry, startTimestampUs, sink);
}

void UlgLogger::replaceBuffer(ByteCapacityRingBuffer buffer) {
  buffer.clear();
  buffer.prependNewestOf(_buffer);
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
  std::vector<LogEntry> newer = _buffer.snapshot();
  out.insert(out.end(), std::make_move_iterator(newer.begin()), std::make_move_iterator(newer.end()));
  return out;
}

Result<UlgLogger::Frozen> UlgLogger::freeze() {
  if (_frozen) throw std::logic_error("UlgLogger is frozen already");
  Result<ByteCapacityRingBuffer> beside = ByteCapacityRingBuffer::reserve(_buffer.capacityBytes());
  if (!beside.ok()) return beside.error();
  // Moving the ring hands over its memory: no record is copied, however many there are.
  _frozen = std::make_shared<ByteCapacityRingBuffer>(std::move(_buffer));
  _buffer = std::move(beside.value());
  _frozenCleared = false;
  return Frozen{_frozen, _registry, _builder};
}

void UlgLogger::thaw() {
  std::shared_ptr<ByteCapacityRingBuffer> frozen = std::exchange(_frozen, nullptr);
  if (!frozen || _frozenCleared) return;
  if (frozen.use_count() == 1 && frozen->capacityBytes() == _buffer.capacityBytes()) {
    // No reader is left: the few records made meanwhile go on top of the frozen ones, in
    // place.
    frozen->pushAll(_buffer);
    _buffer = std::move(*frozen);
    return;
  }
  // Resized meanwhile, or still read elsewhere: the newest frozen records that fit go
  // before the newer ones in the present buffer.
  _buffer.prependNewestOf(*frozen);
}
