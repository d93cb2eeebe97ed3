#pragma once
// A first-in first-out queue bounded by the bytes its items take, not by their count.
// Pushing evicts the oldest items until the new one fits; an item larger than the whole
// capacity leaves the queue empty and is not stored. usedBytes never exceeds
// capacityBytes after a push.

#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

template <typename T>
class ByteCapacityRingBuffer {
 public:
  using SizeOf = std::function<size_t(const T&)>;

  ByteCapacityRingBuffer(size_t capacityBytes, SizeOf sizeOf)
      : _capacityBytes(capacityBytes), _sizeOf(std::move(sizeOf)) {}

  void push(T item) {
    const size_t size = _sizeOf(item);
    // The size of each item is kept with it, so eviction subtracts exactly what was added.
    while (_usedBytes + size > _capacityBytes && !_items.empty()) {
      _usedBytes -= _items.front().second;
      _items.pop_front();
    }
    if (size <= _capacityBytes) {
      _items.emplace_back(std::move(item), size);
      _usedBytes += size;
    }
  }

  void clear() {
    _items.clear();
    _usedBytes = 0;
  }

  // The items, oldest first, as an independent copy.
  std::vector<T> snapshot() const {
    std::vector<T> out;
    out.reserve(_items.size());
    for (const auto& [item, size] : _items) out.push_back(item);
    return out;
  }

  // Visits the items oldest first without copying them. The buffer must not change
  // during the visit.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    for (const auto& entry : _items) fn(entry.first);
  }

  size_t entryCount() const { return _items.size(); }
  size_t usedBytes() const { return _usedBytes; }
  size_t capacityBytes() const { return _capacityBytes; }
  const SizeOf& sizeOf() const { return _sizeOf; }

 private:
  size_t _capacityBytes;
  SizeOf _sizeOf;
  std::deque<std::pair<T, size_t>> _items;
  size_t _usedBytes = 0;
};
