/*
 * Gathers small little-endian writes in a scratch buffer and closes it into a chunk before a byte
 * chunk is added or the result is built, so the output keeps the order of the calls.
 */
#include "varsk_transport/src/binwriter.h"

#include <cstring>

void BinWriter::u8(uint32_t value) {
  _scratch.push_back(uint8_t(value));
  _length += 1;
}

void BinWriter::u16(uint32_t value) {
  _scratch.push_back(uint8_t(value));
  _scratch.push_back(uint8_t(value >> 8));
  _length += 2;
}

void BinWriter::u32(uint32_t value) {
  for (int i = 0; i < 4; ++i) _scratch.push_back(uint8_t(value >> (8 * i)));
  _length += 4;
}

void BinWriter::bytes(SharedBytes chunk) {
  flushScratch();
  _length += chunk.size();
  _chunks.push_back(std::move(chunk));
}

void BinWriter::flushScratch() {
  if (_scratch.empty()) return;
  _chunks.emplace_back(std::move(_scratch));
  // A fresh buffer replaces the moved-from one, so later small writes start a new chunk.
  _scratch = Bytes();
}

SharedBytes BinWriter::build() {
  flushScratch();
  if (_chunks.empty()) return SharedBytes(Bytes());
  if (_chunks.size() == 1) return _chunks.front();
  Bytes out(_length);
  size_t at = 0;
  for (const SharedBytes& c : _chunks) {
    if (!c.empty()) std::memcpy(out.data() + at, c.data(), c.size());
    at += c.size();
  }
  return SharedBytes(std::move(out));
}
