/*
 * Tracks which fragments of a video frame have arrived and puts their data together in order.
 * VideoFrame keeps only a bit mask and sizes; the bytes stay in the stream's fragment window,
 * which is passed in for each read. A frame must therefore be read before the window moves past
 * its fragments, even once it is complete.
 */
#include "kelvane/video_gate/stream.h"

#include <algorithm>
#include <cstring>

void VideoFrame::receive(const Fragment& fragment) {
  const StreamFragment& h = fragment.header;
  _frameSeq = h.frame_seq;
  // Any fragment gives the start of its frame: number 103 at index 3 means that the frame begins
  // at 100. Signed 64-bit arithmetic keeps the result from wrapping below zero.
  _firstFragSeq = int64_t(h.frag_seq) - int64_t(h.frag_idx);
  _fragCount = h.frags_total;
  _streamTime = h.stream_timestamp;
  // Only the last fragment reveals the frame size, as its offset plus its length. A complete mask
  // includes that fragment.
  if (uint32_t(h.frag_idx) + 1 == uint32_t(h.frags_total))
    _frameSize = uint64_t(h.offset) + fragment.data().size();
  if (h.frag_idx >= maxFragments) return;
  _mask[h.frag_idx / 64] |= uint64_t(1) << (h.frag_idx % 64);

  const uint32_t count = std::min<uint32_t>(_fragCount, maxFragments);
  bool complete = _fragCount <= maxFragments;
  for (uint32_t w = 0; complete && w * 64 < count; ++w) {
    const uint32_t bits = std::min<uint32_t>(64, count - w * 64);
    // For 70 fragments, word 0 must be full and word 1 needs its low 6 bits (0x3f). A full word is
    // a case apart because shifting by 64 is undefined.
    const uint64_t want = bits == 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1);
    complete = (_mask[w] & want) == want;
  }
  _complete = complete;
}

void VideoFrame::clear() {
  _mask.fill(0);
  _complete = false;
  _heldUntil.reset();
}

std::optional<Bytes> VideoFrame::getData(const SeqRingBuffer<Fragment>& fragments) const {
  Bytes out;
  if (!getDataInto(fragments, out)) return std::nullopt;
  return out;
}

bool VideoFrame::getDataInto(const SeqRingBuffer<Fragment>& fragments, Bytes& out) const {
  if (!_complete) return false;
  // Sizes first, so that nothing is allocated from a size that the pieces do not back.
  uint64_t total = 0;
  for (uint32_t i = 0; i < _fragCount; ++i) {
    const Fragment* f = fragments.find(_firstFragSeq + i);
    if (!f) return false;
    total += f->data().size();
    if (total > _frameSize) return false;
  }
  if (total != _frameSize) return false;
  out.resize(total);
  size_t pos = 0;
  for (uint32_t i = 0; i < _fragCount; ++i) {
    const Fragment* f = fragments.find(_firstFragSeq + i);
    if (!f->data().empty()) std::memcpy(out.data() + pos, f->data().data(), f->data().size());
    pos += f->data().size();
  }
  return true;
}

bool VideoFrame::piecesInto(const SeqRingBuffer<Fragment>& fragments, FrameBytes& out) const {
  // Unlike getDataInto, which leaves `out` alone on failure, this may leave some pieces in it.
  out.clear();
  if (!_complete) return false;
  for (uint32_t i = 0; i < _fragCount; ++i) {
    const Fragment* f = fragments.find(_firstFragSeq + i);
    if (!f) return false;
    out.append(f->data());
    if (out.size() > _frameSize) return false;
  }
  return out.size() == _frameSize;
}

void FrameBytes::copyTo(size_t pos, std::span<uint8_t> out) const {
  size_t done = 0;
  for (const ByteView& piece : _pieces) {
    if (done == out.size()) return;
    // With pieces of 10 and 20 bytes, pos 12 skips the first and starts at offset 2 of the second;
    // later pieces start at 0.
    if (pos >= piece.size()) {
      pos -= piece.size();
      continue;
    }
    const size_t n = std::min(piece.size() - pos, out.size() - done);
    std::memcpy(out.data() + done, piece.data() + pos, n);
    done += n;
    pos = 0;
  }
}

VideoStream::VideoStream(uint32_t nodeAddress_, uint8_t streamId_, std::shared_ptr<const AesGcmCipher> cipher_)
    : nodeAddress(nodeAddress_),
      streamId(streamId_),
      cipher(std::move(cipher_)),
      fragments(fragmentWindow, [] { return Fragment{}; }),
      frames(frameWindow, [] { return VideoFrame{}; }) {}

void VideoStream::reset() {
  lastDeliveredFrame = -1;
  fragments.clear();
  frames.clear();
  activityStart.reset();
  senderAddress.reset();
}
