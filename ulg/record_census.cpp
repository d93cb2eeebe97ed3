/*
 * Counts records per kind, first in the message id's own slot and otherwise in a probed hash
 * table. The inline add and remove settle the common case and pass the rest here, where exact() is
 * checked before the table is touched, since find() dereferences it.
 */
#include "ulg/record_census.h"

#include <new>

RecordCensus RecordCensus::reserve() {
  RecordCensus c;
  c._slots.reset(new (std::nothrow) Slot[kSlots]);
  return c;
}

// Ends because at most 4096 of the 8192 slots are ever taken, so a probe meets an empty one.
size_t RecordCensus::find(uint64_t key) const {
  size_t i = home(key);
  while (_slots[i].key != 0 && _slots[i].key != key) i = (i + 1) & (kSlots - 1);
  return i;
}

void RecordCensus::addElsewhere(uint8_t msgId, size_t payloadSize) {
  if (!exact()) return;
  IdSlot& own = _byId[msgId];
  const uint64_t key = keyOf(msgId, payloadSize);
  // The id's slot may be free while this kind is still in the table: with lengths 8 then 66, 66
  // stays there after the last 8 goes. Taking the slot then would split its count.
  if (own.count == 0 && _slots[find(key)].key != key) {
    own = IdSlot{payloadSize, 1};
    ++_idKinds;
    return;
  }
  addToTable(key);
}

void RecordCensus::addToTable(uint64_t key) {
  Slot& slot = _slots[find(key)];
  if (slot.key == key) {
    ++slot.count;
    return;
  }
  if (_kinds == kMaxKinds) {
    _exact = false;
    return;
  }
  slot = Slot{key, 1};
  ++_kinds;
}

void RecordCensus::removeElsewhere(uint8_t msgId, size_t payloadSize) {
  if (!exact()) return;
  const uint64_t key = keyOf(msgId, payloadSize);
  const size_t i = find(key);
  if (_slots[i].key != key) {
    _exact = false;  // not a record it counted: what it holds can no longer be told
    return;
  }
  if (--_slots[i].count == 0) erase(i);
}

void RecordCensus::erase(size_t slot) {
  // Backward shift: each later key of the run moves into the hole unless its home lies
  // cyclically after the hole, up to itself; no tombstones are left.
  size_t hole = slot;
  for (size_t j = (hole + 1) & (kSlots - 1); _slots[j].key != 0; j = (j + 1) & (kSlots - 1)) {
    const size_t h = home(_slots[j].key);
    // With the hole at 8190 and j at 1, home 8191 stays, while home 8190 moves back.
    const bool staysPut = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (staysPut) continue;
    _slots[hole] = _slots[j];
    hole = j;
  }
  _slots[hole] = Slot{};
  --_kinds;
}

void RecordCensus::clear() {
  _exact = true;
  if (_idKinds != 0) _byId.fill(IdSlot{});
  _idKinds = 0;
  if (!_slots || _kinds == 0) return;
  for (size_t i = 0; i < kSlots; ++i) _slots[i] = Slot{};
  _kinds = 0;
}

uint64_t RecordCensus::count(uint8_t msgId, size_t payloadSize) const {
  if (!exact()) return 0;
  const IdSlot& own = _byId[msgId];
  if (own.count != 0 && own.payloadSize == payloadSize) return own.count;
  const uint64_t key = keyOf(msgId, payloadSize);
  const Slot& slot = _slots[find(key)];
  return slot.key == key ? slot.count : 0;
}
