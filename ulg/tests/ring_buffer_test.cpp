#include <gtest/gtest.h>

#include <deque>

#include "ulg/byte_capacity_ring_buffer.h"
#include "ulg/tests/allocation_count.h"

namespace {

constexpr size_t kMiB = 1048576;

ByteCapacityRingBuffer ring(size_t capacityBytes) {
  Result<ByteCapacityRingBuffer> r = ByteCapacityRingBuffer::reserve(capacityBytes);
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::move(r.value()) : ByteCapacityRingBuffer();
}

// Bytes that differ from one position to the next, so a record cut or joined at the
// wrong byte shows.
Bytes payloadOf(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 31);
  return b;
}

LogEntry entryOf(uint64_t n, size_t payloadSize) {
  return LogEntry{uint8_t(n * 7), kLogEntryFlags, 1'000'000 + n, SharedBytes(payloadOf(payloadSize, uint8_t(n)))};
}

std::vector<uint64_t> timestamps(const std::vector<LogEntry>& entries) {
  std::vector<uint64_t> out;
  for (const auto& e : entries) out.push_back(e.timestampUs - 1'000'000);
  return out;
}

// The rule the ring keeps, on a plain queue of entries: evict the oldest while the new
// entry does not fit, store it when it fits the capacity at all.
struct QueueOfEntries {
  explicit QueueOfEntries(size_t capacity) : capacityBytes(capacity) {}
  size_t capacityBytes;
  std::deque<LogEntry> entries;
  size_t usedBytes = 0;

  void push(const LogEntry& e) {
    const size_t size = logEntrySize(e);
    while (usedBytes + size > capacityBytes && !entries.empty()) {
      usedBytes -= logEntrySize(entries.front());
      entries.pop_front();
    }
    if (size <= capacityBytes) {
      entries.push_back(e);
      usedBytes += size;
    }
  }
};

void expectHolds(const ByteCapacityRingBuffer& r, const QueueOfEntries& expected) {
  const std::vector<LogEntry> held = r.snapshot();
  ASSERT_EQ(held.size(), expected.entries.size());
  EXPECT_EQ(r.entryCount(), expected.entries.size());
  EXPECT_EQ(r.usedBytes(), expected.usedBytes);
  for (size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(held[i].msgId, expected.entries[i].msgId);
    EXPECT_EQ(held[i].flags, kLogEntryFlags);
    ASSERT_EQ(held[i].timestampUs, expected.entries[i].timestampUs);
    ASSERT_EQ(held[i].payload, expected.entries[i].payload);
  }
}

// An entry is counted at the size of its data record, 100 + 15 bytes here, and the ring
// holds them in its 1 MiB: 9118 of them, records cut at the buffer's end included.
TEST(ByteCapacityRingBuffer, OneMebibyteHolds9118EntriesOf100BytePayloads) {
  ByteCapacityRingBuffer buffer = ring(kMiB);
  EXPECT_EQ(logEntrySize(entryOf(0, 100)), 115u);
  for (uint64_t i = 0; i < 9118; ++i) buffer.push(entryOf(i, 100));
  EXPECT_EQ(buffer.entryCount(), 9118u);
  EXPECT_EQ(buffer.usedBytes(), 9118u * 115);
  // Every further entry evicts exactly the oldest one.
  QueueOfEntries expected{kMiB};
  for (uint64_t i = 0; i < 9118 + 10; ++i) expected.push(entryOf(i, 100));
  for (uint64_t i = 9118; i < 9118 + 10; ++i) {
    buffer.push(entryOf(i, 100));
    ASSERT_EQ(buffer.entryCount(), 9118u);
    ASSERT_LE(buffer.usedBytes(), buffer.capacityBytes());
  }
  EXPECT_EQ(timestamps(buffer.snapshot()).front(), 10u);
  expectHolds(buffer, expected);
}

// Records of many lengths wrap around the end of buffers of several sizes, cut in their
// head or in their payload: after every push the ring holds what the rule says.
TEST(ByteCapacityRingBuffer, KeepsTheNewestEntriesAcrossTheWrap) {
  for (const size_t capacity : {15u, 16u, 29u, 100u, 257u, 1000u}) {
    SCOPED_TRACE(capacity);
    ByteCapacityRingBuffer buffer = ring(capacity);
    QueueOfEntries expected{capacity};
    for (uint64_t i = 0; i < 400; ++i) {
      const LogEntry e = entryOf(i, (i * 7) % 53);
      buffer.push(e);
      expected.push(e);
      ASSERT_NO_FATAL_FAILURE(expectHolds(buffer, expected)) << "after push " << i;
    }
  }
}

TEST(ByteCapacityRingBuffer, EvictsAsManyOldEntriesAsTheNewOneNeeds) {
  ByteCapacityRingBuffer buffer = ring(100);
  for (uint64_t i = 0; i < 3; ++i) buffer.push(entryOf(i, 15));  // 30 bytes each
  buffer.push(entryOf(3, 55));                                     // 70 bytes: two must go
  EXPECT_EQ(timestamps(buffer.snapshot()), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(buffer.usedBytes(), 100u);
}

TEST(ByteCapacityRingBuffer, EntryLargerThanTheCapacityEmptiesAndIsNotStored) {
  ByteCapacityRingBuffer buffer = ring(100);
  buffer.push(entryOf(0, 10));
  buffer.push(entryOf(1, 86));  // 101 bytes
  EXPECT_EQ(buffer.entryCount(), 0u);
  EXPECT_EQ(buffer.usedBytes(), 0u);
  buffer.push(entryOf(2, 85));  // exactly the capacity fits
  EXPECT_EQ(timestamps(buffer.snapshot()), std::vector<uint64_t>{2});
  EXPECT_EQ(buffer.usedBytes(), 100u);
}

TEST(ByteCapacityRingBuffer, ZeroCapacityStoresNothingNotEvenAnEmptyPayload) {
  ByteCapacityRingBuffer reserved = ring(0);
  ByteCapacityRingBuffer none;
  for (ByteCapacityRingBuffer* buffer : {&reserved, &none}) {
    buffer->push(entryOf(0, 0));
    EXPECT_EQ(buffer->entryCount(), 0u);
    EXPECT_EQ(buffer->usedBytes(), 0u);
  }
}

// The file cannot carry a data record whose body is longer than its 16-bit length, but
// the ring holds the entry all the same, at its size, wrapped or not.
TEST(ByteCapacityRingBuffer, EntriesTooLongForTheFilesLengthAreHeldAtTheirSize) {
  ByteCapacityRingBuffer buffer = ring(300'000);
  QueueOfEntries expected{300'000};
  for (const auto& [n, size] : std::vector<std::pair<uint64_t, size_t>>{
           {0, 10}, {1, 70'000}, {2, 65'524}, {3, 65'525}, {4, 200'000}, {5, 3}, {6, 90'000}}) {
    buffer.push(entryOf(n, size));
    expected.push(entryOf(n, size));
    ASSERT_NO_FATAL_FAILURE(expectHolds(buffer, expected)) << "after push " << n;
  }
  std::vector<bool> writable;
  buffer.forEach([&](const HeldRecord& r) { writable.push_back(r.writable); });
  EXPECT_EQ(writable, (std::vector<bool>{false, true, false}));
}

// Recording copies into memory reserved once: a full ring that keeps evicting asks the
// heap for nothing.
TEST(ByteCapacityRingBuffer, PushingAllocatesNothing) {
  ByteCapacityRingBuffer buffer = ring(kMiB);
  std::vector<Bytes> payloads;
  for (size_t size : {0u, 8u, 16u, 60u, 66u, 100u, 1400u}) payloads.push_back(payloadOf(size, uint8_t(size)));
  AllocationCount count;
  for (uint64_t i = 0; i < 100'000; ++i) buffer.push(uint8_t(i), i, payloads[i % payloads.size()]);
  EXPECT_EQ(count.allocations(), 0u);
  EXPECT_LT(buffer.entryCount(), 100'000u);
}

struct MergeCase {
  const char* name;
  size_t olderCapacity;
  size_t olderEntries;
  size_t newerCapacity;
  size_t newerEntries;
};

class RingMergeTest : public ::testing::TestWithParam<MergeCase> {};

// Both ways of joining two rings give the newest entries of the two, older ring first,
// that fit the receiving ring: the same as pushing them all into it in order.
TEST_P(RingMergeTest, KeepsTheNewestOfBothInOrder) {
  const MergeCase& c = GetParam();
  ByteCapacityRingBuffer older = ring(c.olderCapacity);
  ByteCapacityRingBuffer newer = ring(c.newerCapacity);
  QueueOfEntries expected{c.newerCapacity};
  uint64_t n = 0;
  for (size_t i = 0; i < c.olderEntries; ++i, ++n) older.push(entryOf(n, (n * 11) % 40));
  for (const LogEntry& e : older.snapshot()) expected.push(e);
  for (size_t i = 0; i < c.newerEntries; ++i, ++n) {
    newer.push(entryOf(n, (n * 11) % 40));
    expected.push(entryOf(n, (n * 11) % 40));
  }
  const std::vector<LogEntry> olderBefore = older.snapshot();

  {
    SCOPED_TRACE("prependNewestOf");
    ByteCapacityRingBuffer joined = ring(c.newerCapacity);
    joined.pushAll(newer);
    joined.prependNewestOf(older);
    expectHolds(joined, expected);
    // The ring keeps working from there.
    QueueOfEntries next = expected;
    for (uint64_t i = 0; i < 30; ++i) {
      joined.push(entryOf(1000 + i, i));
      next.push(entryOf(1000 + i, i));
    }
    expectHolds(joined, next);
  }
  if (c.olderCapacity == c.newerCapacity) {
    SCOPED_TRACE("pushAll");
    ByteCapacityRingBuffer joined = ring(c.olderCapacity);
    joined.pushAll(older);
    joined.pushAll(newer);
    expectHolds(joined, expected);
  }
  EXPECT_EQ(timestamps(older.snapshot()), timestamps(olderBefore));  // read, not changed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingMergeTest,
    ::testing::Values(MergeCase{"same_size_both_wrapped", 500, 60, 500, 25},
                      MergeCase{"same_size_newer_full", 500, 60, 500, 60},
                      MergeCase{"same_size_newer_empty", 500, 60, 500, 0},
                      MergeCase{"older_empty", 500, 0, 500, 10},
                      MergeCase{"into_a_smaller_ring", 500, 60, 170, 3},
                      MergeCase{"into_a_larger_ring", 500, 60, 5000, 7},
                      MergeCase{"into_an_empty_capacity", 500, 60, 0, 0}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(ByteCapacityRingBuffer, MovingHandsTheEntriesOverAndLeavesAnEmptyRing) {
  ByteCapacityRingBuffer a = ring(1000);
  for (uint64_t i = 0; i < 5; ++i) a.push(entryOf(i, 20));
  ByteCapacityRingBuffer b = std::move(a);
  EXPECT_EQ(timestamps(b.snapshot()), (std::vector<uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(a.entryCount(), 0u);  // NOLINT: the moved-from state is the point
  EXPECT_EQ(a.capacityBytes(), 0u);
  a.push(entryOf(9, 1));
  EXPECT_EQ(a.entryCount(), 0u);
}

}  // namespace
