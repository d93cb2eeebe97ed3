#pragma once
// The flight-data log's ring: captured messages held as the bytes of their data records,
// back to back in one buffer of the capacity's size, the oldest dropped to make room.
//
// An entry costs exactly what it is counted: its payload's length plus the 15 bytes of
// its data record, so usedBytes is the memory the records take and never exceeds
// capacityBytes after a push. A record may wrap around the end of the buffer. Pushing
// evicts the oldest records until the new one fits; a record larger than the whole
// capacity leaves the ring empty and is not stored.
//
// In the buffer, a record is its data record in the file with two differences: the
// topic number's two bytes hold the message id and a zero (topics are numbered only
// when a file is written, over the records held then), and a record whose body does not
// fit the file's 16-bit length (the file leaves it out) carries a type byte of its own
// and keeps the upper half of its 32-bit length where the topic's high byte and the
// flags would be. The buffer's memory is reserved whole at the start; the system hands
// its pages over only as records first reach them.
//
// The ring keeps a census of the kinds of records it holds (record_census.h), so that a
// file's topics are known without reading every record.
//
// Not thread-safe; a ring that no one changes may be read from any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"
#include "ulg/entities.h"
#include "ulg/record_census.h"

// One record as the ring holds it, handed out by ByteCapacityRingBuffer::forEach. Its
// bytes are one piece, or two when it wraps around the end of the buffer; they stay
// valid until the ring changes.
struct HeldRecord {
  uint8_t msgId = 0;
  uint64_t timestampUs = 0;
  size_t payloadSize = 0;
  // The body fits the file's 16-bit length; a record that does not is left out of files.
  bool writable = true;
  ByteView first;
  ByteView second;

  size_t size() const { return first.size() + second.size(); }
  // The payload's bytes, copied out.
  SharedBytes payload() const;
};

class ByteCapacityRingBuffer {
 public:
  // An empty ring that holds nothing (capacity 0).
  ByteCapacityRingBuffer() = default;
  // Reserves a ring of that many bytes; fails, and nothing changes, when the memory
  // cannot be had.
  static Result<ByteCapacityRingBuffer> reserve(size_t capacityBytes);

  // The moved-from ring is empty, of capacity 0.
  ByteCapacityRingBuffer(ByteCapacityRingBuffer&& other) noexcept { *this = std::move(other); }
  ByteCapacityRingBuffer& operator=(ByteCapacityRingBuffer&& other) noexcept;
  ByteCapacityRingBuffer(const ByteCapacityRingBuffer&) = delete;
  ByteCapacityRingBuffer& operator=(const ByteCapacityRingBuffer&) = delete;

  // Copies the entry's record into the ring (its flags are always those of a data
  // record), evicting the oldest records until it fits.
  void push(uint8_t msgId, uint64_t timestampUs, ByteView payload);
  void push(const LogEntry& entry) { push(entry.msgId, entry.timestampUs, entry.payload.view()); }
  // Copies every record of the other ring in, oldest first, as push does.
  void pushAll(const ByteCapacityRingBuffer& newer);
  // Puts as many of the other ring's newest records as fit in the free room before the
  // records held, keeping their order: the ring then holds the newest records of the
  // two, older ring first, that fit.
  void prependNewestOf(const ByteCapacityRingBuffer& older);

  void clear();

  // Visits the records oldest first. The ring must not change during the visit.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    forEachWhile([&fn](const HeldRecord& record) {
      fn(record);
      return true;
    });
  }
  // The same, until fn returns false; false when it did.
  template <typename Fn>
  bool forEachWhile(Fn&& fn) const {
    size_t at = _head;
    for (size_t i = 0; i < _entryCount; ++i) {
      const HeldRecord record = recordAt(at);
      if (!fn(record)) return false;
      at = wrap(at + record.size());
    }
    return true;
  }
  // The kinds of the records held and how many of each.
  const RecordCensus& census() const { return _census; }
  // The entries, oldest first, as an independent copy (one allocation per payload; for
  // inspection, not for writing files).
  std::vector<LogEntry> snapshot() const;

  size_t entryCount() const { return _entryCount; }
  size_t usedBytes() const { return _usedBytes; }
  size_t capacityBytes() const { return _capacityBytes; }

 private:
  explicit ByteCapacityRingBuffer(std::unique_ptr<uint8_t[]> bytes, size_t capacityBytes)
      : _bytes(std::move(bytes)), _capacityBytes(capacityBytes), _census(RecordCensus::reserve()) {}

  size_t wrap(size_t offset) const { return offset >= _capacityBytes ? offset - _capacityBytes : offset; }
  HeldRecord recordAt(size_t offset) const;
  // The bytes of the record at offset, head and payload, and its message id.
  size_t recordSizeAt(size_t offset, uint8_t* msgId = nullptr) const;
  // Copies n bytes in at offset, wrapping around the end.
  void copyIn(size_t offset, const uint8_t* data, size_t n);
  void evictOldest();
  // Appends one record of that id made of these pieces, evicting the oldest until it
  // fits; one larger than the capacity empties the ring and is not stored.
  void append(uint8_t msgId, std::initializer_list<ByteView> pieces, size_t size);

  std::unique_ptr<uint8_t[]> _bytes;
  size_t _capacityBytes = 0;
  size_t _head = 0;  // offset of the oldest record
  size_t _usedBytes = 0;
  size_t _entryCount = 0;
  RecordCensus _census;
};
