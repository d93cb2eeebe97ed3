/*
 * Keeps the newest log records in a fixed block of memory, already laid out as records with a
 * head, and evicts the oldest to make room. Records lie end to end from _head over _usedBytes
 * bytes, and any of them may be cut in two at the buffer's end. There is no index: the length in a
 * record's head is what leads to the next, so eviction and walks must start at a record's first
 * byte. Each change to the contents also updates the used bytes, the entry count and the census,
 * which have to agree.
 */
#include "ulg/byte_capacity_ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ulg/ulg_builder.h"

namespace {

// The type byte of a record held but too long for the file's 16-bit length.
constexpr uint8_t kLongRecordType = 0x4C;  // 'L'
constexpr size_t kMaxLongBody = 0xFFFFFFFF;
// Head bytes: marker, type, body length (2), message id, 0, flags, capture time (8).
constexpr size_t kLengthAt = 2;
constexpr size_t kMsgIdAt = 4;
// In a long record this byte and the next hold the upper half of the length; in a short one they
// are 0 and the flags. A body of 70000 (0x11170) is held as 0x70, 0x11 at kLengthAt and 0x01, 0x00
// here. The type byte tells which reading applies.
constexpr size_t kLengthHighAt = 5;
constexpr size_t kTimestampAt = 7;

// The head of a record, as held.
void encodeHead(uint8_t* head, uint8_t msgId, uint64_t timestampUs, size_t body) {
  const bool isShort = body <= kUlgMaxRecordBody;
  head[0] = kUlgRecordMarker;
  head[1] = isShort ? kUlgDataRecord : kLongRecordType;
  head[kLengthAt] = uint8_t(body);
  head[kLengthAt + 1] = uint8_t(body >> 8);
  head[kMsgIdAt] = msgId;
  head[kLengthHighAt] = isShort ? 0 : uint8_t(body >> 16);
  head[kLengthHighAt + 1] = isShort ? kLogEntryFlags : uint8_t(body >> 24);
  for (int b = 0; b < 8; ++b) head[kTimestampAt + b] = uint8_t(timestampUs >> (8 * b));
}

}  // namespace

SharedBytes HeldRecord::payload() const {
  Bytes out;
  out.reserve(payloadSize);
  // The payload is the record's bytes after its head, which may be split at any byte.
  size_t skip = kDataRecordOverhead;
  for (const ByteView piece : {first, second}) {
    // With a head of 15 bytes and a first piece of 10, the first piece gives nothing and 5 bytes
    // are still skipped in the second.
    const size_t from = std::min(skip, piece.size());
    out.insert(out.end(), piece.begin() + ptrdiff_t(from), piece.end());
    skip -= from;
  }
  return SharedBytes(std::move(out));
}

Result<ByteCapacityRingBuffer> ByteCapacityRingBuffer::reserve(size_t capacityBytes) {
  // A ring of no capacity has no memory; a push to it ends in clear() and writes nothing.
  if (capacityBytes == 0) return ByteCapacityRingBuffer();
  // Left uninitialised on purpose: the pages are only taken once records are written.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[capacityBytes]);
  if (!bytes)
    return makeInternalError("Cannot reserve " + std::to_string(capacityBytes) +
                             " bytes for the flight-data log buffer");
  return ByteCapacityRingBuffer(std::move(bytes), capacityBytes);
}

ByteCapacityRingBuffer& ByteCapacityRingBuffer::operator=(ByteCapacityRingBuffer&& other) noexcept {
  _bytes = std::move(other._bytes);
  // The source is left with capacity 0 to match its lost memory, so a later push to it cannot
  // write through the null pointer.
  _capacityBytes = std::exchange(other._capacityBytes, 0);
  _head = std::exchange(other._head, 0);
  _usedBytes = std::exchange(other._usedBytes, 0);
  _entryCount = std::exchange(other._entryCount, 0);
  _census = std::exchange(other._census, RecordCensus());
  return *this;
}

// The offset must be the first byte of a held record. The views returned point into the ring, so
// they are good only until that part is overwritten or the ring's memory goes.
HeldRecord ByteCapacityRingBuffer::recordAt(size_t offset) const {
  uint8_t head[kDataRecordOverhead];
  const size_t toEnd = _capacityBytes - offset;
  if (toEnd >= sizeof head) {
    std::memcpy(head, _bytes.get() + offset, sizeof head);
  } else {
    std::memcpy(head, _bytes.get() + offset, toEnd);
    std::memcpy(head + toEnd, _bytes.get(), sizeof head - toEnd);
  }
  HeldRecord r;
  r.msgId = head[kMsgIdAt];
  r.writable = head[1] == kUlgDataRecord;
  size_t body = size_t(head[kLengthAt]) | size_t(head[kLengthAt + 1]) << 8;
  if (!r.writable) body |= size_t(head[kLengthHighAt]) << 16 | size_t(head[kLengthHighAt + 1]) << 24;
  for (int b = 0; b < 8; ++b) r.timestampUs |= uint64_t(head[kTimestampAt + b]) << (8 * b);
  r.payloadSize = body - (kDataRecordOverhead - 4);
  // The body length leaves out the first four bytes: marker, type and the two length bytes. With a
  // 15-byte head, a payload of 100 has a body of 111 and takes 115 bytes.
  const size_t size = body + 4;
  if (size <= toEnd) {
    r.first = ByteView(_bytes.get() + offset, size);
  } else {
    // With a capacity of 200, a record of 115 bytes at offset 150 gives a first piece of 50 and a
    // second of 65 from the buffer's start.
    r.first = ByteView(_bytes.get() + offset, toEnd);
    r.second = ByteView(_bytes.get(), size - toEnd);
  }
  return r;
}

void ByteCapacityRingBuffer::copyIn(size_t offset, const uint8_t* data, size_t n) {
  // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (n == 0) return;
  const size_t toEnd = _capacityBytes - offset;
  if (n <= toEnd) {
    std::memcpy(_bytes.get() + offset, data, n);
  } else {
    std::memcpy(_bytes.get() + offset, data, toEnd);
    std::memcpy(_bytes.get(), data + toEnd, n - toEnd);
  }
}

size_t ByteCapacityRingBuffer::recordSizeAt(size_t offset, uint8_t* msgId) const {
  // The head's first seven bytes hold the length; they may be cut at the buffer's end.
  uint8_t head[kTimestampAt];
  if (_capacityBytes - offset >= sizeof head) {
    std::memcpy(head, _bytes.get() + offset, sizeof head);
  } else {
    for (size_t i = 0; i < sizeof head; ++i) head[i] = _bytes[wrap(offset + i)];
  }
  if (msgId) *msgId = head[kMsgIdAt];
  size_t body = size_t(head[kLengthAt]) | size_t(head[kLengthAt + 1]) << 8;
  if (head[1] != kUlgDataRecord) body |= size_t(head[kLengthHighAt]) << 16 | size_t(head[kLengthHighAt + 1]) << 24;
  return body + 4;
}

// Needs at least one record. The census gets back the same payload size that was added for it,
// worked out from the head.
void ByteCapacityRingBuffer::evictOldest() {
  uint8_t msgId = 0;
  const size_t size = recordSizeAt(_head, &msgId);
  _census.remove(msgId, size - kDataRecordOverhead);
  _head = wrap(_head + size);
  _usedBytes -= size;
  // An emptied ring starts again at offset 0, so the next record lies in one piece.
  if (--_entryCount == 0) clear();
}

// Takes a whole record, head included, cut anywhere into pieces whose lengths must add up to size.
void ByteCapacityRingBuffer::append(uint8_t msgId, std::initializer_list<ByteView> pieces, size_t size) {
  // A record larger than the ring is not held, and the older ones go as well: what stays is never
  // a run of records with a newer one missing after it.
  if (size > _capacityBytes) {
    clear();
    return;
  }
  while (_usedBytes + size > _capacityBytes) evictOldest();
  // Worked out after the eviction, which moves _head and may set it back to 0.
  size_t at = wrap(_head + _usedBytes);
  for (const ByteView piece : pieces) {
    copyIn(at, piece.data(), piece.size());
    at = wrap(at + piece.size());
  }
  _usedBytes += size;
  ++_entryCount;
  _census.add(msgId, size - kDataRecordOverhead);
}

void ByteCapacityRingBuffer::push(uint8_t msgId, uint64_t timestampUs, ByteView payload) {
  const size_t body = payload.size() + (kDataRecordOverhead - 4);
  // A record no 32-bit length can describe is larger than any ring may hold.
  if (body > kMaxLongBody) {
    clear();
    return;
  }
  const size_t size = body + 4;
  if (size <= _capacityBytes) {
    while (_usedBytes + size > _capacityBytes) evictOldest();
    const size_t tail = wrap(_head + _usedBytes);
    if (_capacityBytes - tail >= size) {
      // The common case: the record lies in one piece.
      uint8_t* at = _bytes.get() + tail;
      encodeHead(at, msgId, timestampUs, body);
      if (!payload.empty()) std::memcpy(at + kDataRecordOverhead, payload.data(), payload.size());
      _usedBytes += size;
      ++_entryCount;
      _census.add(msgId, payload.size());
      return;
    }
  }
  // Reached when the record would cross the buffer's end or exceeds the capacity. append() then
  // splits it or clears the ring.
  uint8_t head[kDataRecordOverhead];
  encodeHead(head, msgId, timestampUs, body);
  append(msgId, {ByteView(head, sizeof head), payload}, size);
}

// The records are copied as held, heads included, without encoding them again. The other ring must
// not be this one, since append() may evict and overwrite what is being read.
void ByteCapacityRingBuffer::pushAll(const ByteCapacityRingBuffer& newer) {
  newer.forEach(
      [this](const HeldRecord& record) { append(record.msgId, {record.first, record.second}, record.size()); });
}

void ByteCapacityRingBuffer::prependNewestOf(const ByteCapacityRingBuffer& older) {
  // The older ring's oldest records are skipped until the rest fits the free room; the
  // rest is one run of bytes (two pieces when it wraps), copied in before the head.
  const size_t room = _capacityBytes - _usedBytes;
  size_t from = older._head;
  size_t bytes = older._usedBytes;
  size_t count = older._entryCount;
  // Nothing held here is evicted. With 30 bytes free and three older records of 20, two are
  // skipped and the newest is taken. The loop ends at the latest when no bytes are left.
  while (bytes > room) {
    const size_t size = older.recordSizeAt(from);
    from = older.wrap(from + size);
    bytes -= size;
    --count;
  }
  if (count == 0) return;
  // The run must end right where the present head begins. With a capacity of 100, a head at 10 and
  // 20 bytes to add, it starts at 90 and wraps to end at 10.
  const size_t start = _head >= bytes ? _head - bytes : _head + _capacityBytes - bytes;
  const size_t toEnd = older._capacityBytes - from;
  if (bytes <= toEnd) {
    // copyIn() may split each part again, as the two rings can wrap at different places.
    copyIn(start, older._bytes.get() + from, bytes);
  } else {
    copyIn(start, older._bytes.get() + from, toEnd);
    copyIn(wrap(start + toEnd), older._bytes.get(), bytes - toEnd);
  }
  _head = start;
  _usedBytes += bytes;
  _entryCount += count;
  // The bytes were copied as one run, so the records are walked once more to enter each in the
  // census.
  for (size_t at = from, i = 0; i < count; ++i) {
    uint8_t msgId = 0;
    const size_t size = older.recordSizeAt(at, &msgId);
    _census.add(msgId, size - kDataRecordOverhead);
    at = older.wrap(at + size);
  }
}

// The bytes stay where they are; with no records counted, nothing reads them before they are
// overwritten.
void ByteCapacityRingBuffer::clear() {
  _head = 0;
  _usedBytes = 0;
  _entryCount = 0;
  _census.clear();
}

std::vector<LogEntry> ByteCapacityRingBuffer::snapshot() const {
  std::vector<LogEntry> out;
  out.reserve(_entryCount);
  // Each payload is copied out of the ring, so the entries remain valid when it changes later.
  forEach([&out](const HeldRecord& r) { out.push_back(LogEntry{r.msgId, kLogEntryFlags, r.timestampUs, r.payload()}); });
  return out;
}
