#pragma once
// SharedBytes: an owned, immutable, cheaply copied slice of bytes. Views handed out by
// parsers (message payloads, packet payloads) are SharedBytes, so they never dangle
// when the receive buffer they came from is gone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the bytes over.
  explicit SharedBytes(Bytes bytes)
      : _data(std::make_shared<const Bytes>(std::move(bytes))), _offset(0), _size(_data->size()) {}
  // Shares storage made elsewhere (a buffer pool that hands it out again once this and
  // every slice of it are gone); the whole buffer is the slice.
  explicit SharedBytes(std::shared_ptr<const Bytes> storage)
      : _data(std::move(storage)), _offset(0), _size(_data ? _data->size() : 0) {}
  static SharedBytes copyOf(ByteView view) { return SharedBytes(Bytes(view.begin(), view.end())); }

  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const uint8_t* data() const { return _data ? _data->data() + _offset : nullptr; }
  ByteView view() const { return {data(), _size}; }
  operator ByteView() const { return view(); }  // NOLINT: implicit on purpose
  uint8_t operator[](size_t i) const { return data()[i]; }

  // A slice sharing the same storage; offsets past the end are clamped.
  SharedBytes slice(size_t offset, size_t length) const& {
    SharedBytes s;
    if (offset > _size) offset = _size;
    if (length > _size - offset) length = _size - offset;
    s._data = _data;
    s._offset = _offset + offset;
    s._size = length;
    return s;
  }
  // The same, taking over this one's share of the storage, which leaves it empty: in a
  // process with threads, a share copied and released costs two atomic operations.
  SharedBytes slice(size_t offset, size_t length) && {
    if (offset > _size) offset = _size;
    if (length > _size - offset) length = _size - offset;
    SharedBytes s;
    s._data = std::move(_data);
    s._offset = _offset + offset;
    s._size = length;
    _offset = 0;
    _size = 0;
    return s;
  }
  SharedBytes slice(size_t offset) const& { return slice(offset, _size); }
  SharedBytes slice(size_t offset) && { return std::move(*this).slice(offset, _size); }

  Bytes toBytes() const { return Bytes(view().begin(), view().end()); }

  // The bytes of the storage this slice keeps alive: the whole buffer it was cut from
  // (its allocated capacity), however small the slice. 0 for an empty default.
  size_t storageBytes() const { return _data ? _data->capacity() : 0; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a._size == b._size && std::equal(a.view().begin(), a.view().end(), b.view().begin());
  }

 private:
  std::shared_ptr<const Bytes> _data;
  size_t _offset = 0;
  size_t _size = 0;
};

// Lower-case hexadecimal text of bytes, for log lines and test messages.
std::string toHex(ByteView bytes);
