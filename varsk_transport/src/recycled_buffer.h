#pragma once
// One heap buffer that the link fills again for every datagram once nothing else holds
// it. What it hands out is shared: while any SharedBytes of it lives (a listener keeps a
// payload, a datagram waits in the send queue) the next take() makes a new buffer
// instead, so bytes already handed out never change. Single-threaded, like the link.

#include <memory>

#include "common/bytes/shared_bytes.h"

class RecycledBuffer {
 public:
  // A buffer of exactly n bytes (contents unspecified) that no one else holds.
  std::shared_ptr<Bytes> take(size_t n) {
    if (!_buffer || _buffer.use_count() != 1) _buffer = std::make_shared<Bytes>();
    _buffer->resize(n);
    return _buffer;
  }

 private:
  std::shared_ptr<Bytes> _buffer;
};
