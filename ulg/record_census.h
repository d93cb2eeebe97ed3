#pragma once
// How many records of each kind a ring holds, a kind being a (message id, payload length)
// pair: a file's topics are its kinds, so with the census a file's plan need not read
// every record to know them (ulg_builder.cpp reads only until each kind has been met).
//
// Counting costs a record a few nanoseconds: each message id has a slot of its own for one
// payload length (almost every message has one), the other kinds go into a table. The
// table is reserved whole when the census is made, so counting allocates nothing and
// recording stays free of the heap. Beyond the ids' slots the table follows kMaxKinds
// kinds held at once; one more and the census gives up (exact() turns false, and
// counting stops) until it is cleared, which its ring does whenever it empties. A census
// whose table could not be had is never exact. Readers fall back to reading every record
// then.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class RecordCensus {
 public:
  static constexpr size_t kMaxKinds = 4096;

  // No table: never exact.
  RecordCensus() = default;
  // With its table, or none where the memory cannot be had.
  static RecordCensus reserve();

  void add(uint8_t msgId, size_t payloadSize) {
    IdSlot& own = _byId[msgId];
    if (own.count != 0 && own.payloadSize == payloadSize && _exact) ++own.count;
    else addElsewhere(msgId, payloadSize);
  }
  // Of a record the census counted: one fewer of its kind; the kind goes at none.
  void remove(uint8_t msgId, size_t payloadSize) {
    IdSlot& own = _byId[msgId];
    if (own.count != 0 && own.payloadSize == payloadSize && _exact) {
      if (--own.count == 0) --_idKinds;
    } else {
      removeElsewhere(msgId, payloadSize);
    }
  }
  // No records; exact again (with a table).
  void clear();

  bool exact() const { return _exact && _slots; }
  // Only while exact.
  size_t kinds() const { return _kinds + _idKinds; }
  uint64_t count(uint8_t msgId, size_t payloadSize) const;
  // Visits every kind held with its count, in no particular order; only while exact.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    if (!exact()) return;
    for (size_t id = 0; id < _byId.size(); ++id)
      if (_byId[id].count != 0) fn(uint8_t(id), _byId[id].payloadSize, _byId[id].count);
    for (size_t i = 0; i < kSlots; ++i)
      if (_slots[i].key != 0) fn(msgIdOf(_slots[i].key), payloadSizeOf(_slots[i].key), _slots[i].count);
  }

 private:
  // Open addressing with linear probing, at most half full; a key is never 0.
  static constexpr size_t kSlots = 2 * kMaxKinds;
  struct Slot {
    uint64_t key = 0;
    uint64_t count = 0;
  };
  static uint64_t keyOf(uint8_t msgId, size_t payloadSize) { return (uint64_t(payloadSize) << 8 | msgId) + 1; }
  static uint8_t msgIdOf(uint64_t key) { return uint8_t(key - 1); }
  static size_t payloadSizeOf(uint64_t key) { return size_t((key - 1) >> 8); }
  static_assert(kSlots == size_t(1) << 13, "home() takes the hash's top 13 bits");
  static size_t home(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 51); }
  // The slot holding the key, or the empty slot where it would go.
  size_t find(uint64_t key) const;
  void erase(size_t slot);

  // The kind of each id that has its slot (none while count is 0); a kind is counted in
  // its id's slot or in the table, never in both.
  struct IdSlot {
    size_t payloadSize = 0;
    uint64_t count = 0;
  };
  // A kind not in its id's slot now (or a census that gave up).
  void addElsewhere(uint8_t msgId, size_t payloadSize);
  void removeElsewhere(uint8_t msgId, size_t payloadSize);
  void addToTable(uint64_t key);

  std::array<IdSlot, 256> _byId{};
  size_t _idKinds = 0;  // ids whose slot holds a kind
  std::unique_ptr<Slot[]> _slots;
  size_t _kinds = 0;  // kinds in the table
  bool _exact = true;
};
