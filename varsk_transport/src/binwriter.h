#pragma once
// Little-endian writer of the transport's own headers. Byte chunks handed to bytes() are
// kept as they are (shared, not copied); build() joins the chunks only when there are
// several.

#include <cstdint>
#include <vector>

#include "common/bytes/shared_bytes.h"

class BinWriter {
 public:
  void u8(uint32_t value);
  void u16(uint32_t value);
  void u32(uint32_t value);
  void bytes(SharedBytes chunk);
  void bytes(ByteView chunk) { bytes(SharedBytes::copyOf(chunk)); }

  size_t length() const { return _length; }
  // Empty when nothing was written; the single chunk itself when there is one.
  SharedBytes build();

 private:
  void flushScratch();

  std::vector<SharedBytes> _chunks;
  Bytes _scratch;  // small writes gathered into one chunk
  size_t _length = 0;
};
