#pragma once
// Per-stream receive state of the video gate: the windows of recent fragments and frames
// over preallocated, reused slots, and the reassembly of one frame from its fragments.
// Event loop only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/async/stream.h"
#include "common/bytes/shared_bytes.h"
#include "common/time/monotonic_clock.h"
#include "varsk_transport/records/entities.h"
#include "varsk_transport/src/aes_cipher.h"
#include "kelvane/video_gate/fragment_opener.h"
#include "kelvane/video_gate/video_types.h"

// A window over the most recent `capacity` sequence numbers. Slot values are made once
// by the factory and reused: a slot handed out as new must be cleared or overwritten by
// the caller. Sequence numbers are compared as 64-bit signed values.
template <typename T>
class SeqRingBuffer {
 public:
  struct Put {
    T* value = nullptr;  // none when the number is older than the window
    bool isNew = false;
  };

  SeqRingBuffer(size_t capacity, const std::function<T()>& factory)
      : _capacity(capacity), _taken((capacity + 63) / 64, 0) {
    _values.reserve(capacity);
    for (size_t i = 0; i < capacity; ++i) _values.push_back(factory());
  }

  size_t capacity() const { return _capacity; }
  // Number of valid slots (0 to capacity).
  size_t validCount() const { return _count; }
  // One above the newest sequence number placed.
  int64_t next() const { return _next; }

  Put put(int64_t seq) {
    if (_count == 0) return first(seq);
    int64_t d = _next - 1 - seq;
    if (d < -int64_t(_capacity)) {
      clear();
      return first(seq);
    }
    if (d >= int64_t(_count)) return {};
    while (d < 0) {
      push(false);
      ++d;
    }
    const size_t i = index(d);
    const bool isNew = !taken(i);
    setTaken(i, true);
    return {&_values[i], isNew};
  }

  // The slot of a sequence number when it lies in the window and has been received.
  const T* find(int64_t seq) const {
    if (_count == 0) return nullptr;
    const int64_t d = _next - 1 - seq;
    if (d < 0 || d >= int64_t(_count)) return nullptr;
    const size_t i = index(d);
    return taken(i) ? &_values[i] : nullptr;
  }
  T* find(int64_t seq) { return const_cast<T*>(std::as_const(*this).find(seq)); }

  // Bit i - 1 set when seq - i lies in the window and has been received, for i from 1
  // to the smaller of `bits` (at most 32) and the number of valid slots.
  uint32_t receivedMaskBefore(int64_t seq, size_t bits) const {
    bits = std::min<size_t>({bits, size_t(32), _count});
    // seq - i is the newest for i = a; the window holds i from a to a + count - 1.
    const int64_t a = seq + 1 - _next;
    const int64_t lo = std::max<int64_t>(1, a);
    const int64_t hi = std::min<int64_t>(int64_t(bits), a + int64_t(_count) - 1);
    if (lo > hi) return 0;
    // Going back from seq - lo, the slots run backwards, so their bits run forwards.
    const size_t p = bitPosition(index(lo - a));
    return bitsFrom(p, size_t(hi - lo + 1)) << (lo - 1);
  }

  void clear() {
    _count = 0;
    _write = 0;
    _next = 0;
    std::fill(_taken.begin(), _taken.end(), uint64_t(0));
  }

 private:
  Put first(int64_t seq) {
    _next = seq;
    T* v = push(true);
    return {v, true};
  }
  T* push(bool isTaken) {
    const size_t i = _write;
    setTaken(i, isTaken);
    _write = i + 1 == _capacity ? 0 : i + 1;
    if (_count < _capacity) ++_count;
    ++_next;
    return &_values[i];
  }
  // The slot d places behind the newest, for d from 0 to capacity - 1 (no division: this
  // runs several times per datagram).
  size_t index(int64_t d) const {
    const size_t back = size_t(d) + 1;
    return _write >= back ? _write - back : _write + _capacity - back;
  }
  // Slot i's bit: slots in reverse, so that older numbers have higher bits.
  size_t bitPosition(size_t i) const { return _capacity - 1 - i; }
  bool taken(size_t i) const {
    const size_t p = bitPosition(i);
    return (_taken[p / 64] >> (p % 64)) & 1;
  }
  void setTaken(size_t i, bool on) {
    const size_t p = bitPosition(i);
    const uint64_t bit = uint64_t(1) << (p % 64);
    _taken[p / 64] = on ? (_taken[p / 64] | bit) : (_taken[p / 64] & ~bit);
  }
  // `n` (at most 32) bits from position p on, wrapping at the capacity.
  uint32_t bitsFrom(size_t p, size_t n) const {
    uint32_t out = 0;
    for (size_t done = 0; done < n; p = 0) {
      const size_t part = std::min(n - done, _capacity - p);  // up to the wrap
      const size_t word = p / 64, offset = p % 64;
      uint64_t v = _taken[word] >> offset;
      if (offset + part > 64) v |= _taken[word + 1] << (64 - offset);  // lies below the capacity
      out |= uint32_t(v & ((uint64_t(1) << part) - 1)) << done;
      done += part;
    }
    return out;
  }

  size_t _capacity;
  std::vector<T> _values;
  std::vector<uint64_t> _taken;  // bit capacity - 1 - i: slot i holds a received number
  size_t _count = 0;
  size_t _write = 0;
  int64_t _next = 0;
};

// One received fragment: its header and the data behind it. The slot keeps the whole
// decrypted datagram it was handed (no copy) and shows the bytes behind the header.
struct Fragment {
  StreamFragment header = StreamFragment::empty();

  ByteView data() const { return ByteView(_bytes).subspan(std::min(_dataOffset, _bytes.size())); }
  void setData(Bytes bytes, size_t dataOffset) {
    _bytes = std::move(bytes);
    _dataOffset = dataOffset;
  }
  // Takes the buffer over and hands the slot's old one back for reuse.
  void swapData(Bytes& bytes, size_t dataOffset) {
    _bytes.swap(bytes);
    _dataOffset = dataOffset;
  }

 private:
  Bytes _bytes;
  size_t _dataOffset = 0;
};

// The data of a complete frame where its fragments hold it, in order, not joined.
class FrameBytes {
 public:
  void clear() {
    _pieces.clear();
    _size = 0;
  }
  void append(ByteView piece) {
    _pieces.push_back(piece);
    _size += piece.size();
  }
  size_t size() const { return _size; }
  // Bytes pos to pos + out.size(), which lie inside, into `out`.
  void copyTo(size_t pos, std::span<uint8_t> out) const;

 private:
  std::vector<ByteView> _pieces;  // storage reused from frame to frame
  size_t _size = 0;
};

// Which fragments of one frame have arrived; joins their data once all are there.
class VideoFrame {
 public:
  static constexpr size_t maxFragments = 4096;

  // Records the fragment. A fragment index of maxFragments or more is not recorded (the
  // gate refuses such datagrams before they get here).
  void receive(const Fragment& fragment);
  void clear();
  // The frame's bytes: none unless complete, every fragment still in the window, and the
  // data lengths adding up to exactly the frame size.
  std::optional<Bytes> getData(const SeqRingBuffer<Fragment>& fragments) const;
  // As getData, into `out` (its storage reused); false where getData gives none.
  bool getDataInto(const SeqRingBuffer<Fragment>& fragments, Bytes& out) const;
  // As getData, as views of the fragments' data (valid while the window keeps them).
  bool piecesInto(const SeqRingBuffer<Fragment>& fragments, FrameBytes& out) const;

  bool isComplete() const { return _complete; }
  // A complete frame that waits for its predecessors until the time given (cleared with
  // the frame).
  void hold(TimePoint until) { _heldUntil = until; }
  void releaseHold() { _heldUntil.reset(); }
  const std::optional<TimePoint>& heldUntil() const { return _heldUntil; }
  // The stream time of its fragments (of the last one received).
  int64_t streamTime() const { return _streamTime; }
  uint32_t frameSeq() const { return _frameSeq; }
  int64_t firstFragSeq() const { return _firstFragSeq; }
  uint32_t fragCount() const { return _fragCount; }
  uint64_t frameSize() const { return _frameSize; }

 private:
  std::array<uint64_t, maxFragments / 64> _mask{};
  uint32_t _frameSeq = 0;
  int64_t _firstFragSeq = 0;
  uint32_t _fragCount = 0;
  uint64_t _frameSize = 0;
  int64_t _streamTime = 0;
  std::optional<TimePoint> _heldUntil;
  bool _complete = false;
};

// Receive state of one registered stream (node address and stream id). Made shared, so
// that the gate can hold it through a delivery.
class VideoStream : public std::enable_shared_from_this<VideoStream> {
 public:
  static constexpr size_t fragmentWindow = 4096;
  static constexpr size_t frameWindow = 60;

  VideoStream(uint32_t nodeAddress, uint8_t streamId, std::shared_ptr<const AesGcmCipher> cipher);

  // Back to "nothing received": windows emptied, last delivered frame -1, activity and
  // sender address forgotten. Port, counters, cipher, the followed stream's clock and
  // stats stay.
  void reset();

  uint32_t nodeAddress;
  uint8_t streamId;
  std::shared_ptr<const AesGcmCipher> cipher;
  // Opens this stream's datagrams in place, under the same key (none: use the cipher).
  std::shared_ptr<const FragmentOpener> opener;
  BroadcastStream<VideoData> videoData;

  // Where the newest fresh fragment of the followed stream came from (acks go there).
  std::optional<std::string> senderAddress;  // numeric text
  std::optional<uint16_t> senderPort;
  std::optional<TimePoint> activityStart;  // the activity stopwatch: the last new fresh fragment
  uint64_t lostFrames = 0;
  uint64_t duplicateFragments = 0;
  int64_t lastDeliveredFrame = -1;
  int64_t lastDeliveredStreamTime = 0;  // of the last delivered frame

  // The followed stream (docs/link-freshness.md, and VideoGateService::handleDatagram):
  // its clock, the arrival less the stream time (us) of its fresher first fragment; none
  // while no stream is followed.
  std::optional<int64_t> clockOffset;
  TimePoint startedAt{};  // when it started
  int64_t newestStreamTime = 0;  // of its fresh fragments
  // The clock of the fragment that last moved it on: the live reading, which a fragment
  // filling a place behind it keeps.
  int64_t newestClock = 0;
  // The newest stream time and the clock of the stream that the followed one replaced, if
  // one did.
  std::optional<int64_t> endedNewestTime;
  std::optional<int64_t> endedClock;
  // A fragment of another stream, waiting for a second one that agrees with it.
  struct Candidate {
    int64_t clockOffset;
    StreamFragment header;
    Endpoint from;
    TimePoint arrival;
  };
  std::optional<Candidate> candidate;
  Bytes candidatePlain;  // the candidate's decrypted datagram (the buffer is reused)

  SeqRingBuffer<Fragment> fragments;
  SeqRingBuffer<VideoFrame> frames;
  StreamStats latestStats;
};
