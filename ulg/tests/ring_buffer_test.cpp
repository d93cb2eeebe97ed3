#include <gtest/gtest.h>

#include "ulg/byte_capacity_ring_buffer.h"
#include "ulg/ulg_logger.h"

namespace {

constexpr size_t kMiB = 1048576;

std::vector<uint64_t> timestamps(const std::vector<LogEntry>& entries) {
  std::vector<uint64_t> out;
  for (const auto& e : entries) out.push_back(e.timestampUs);
  return out;
}

// An entry counts the memory it keeps: its payload's storage and its bookkeeping, never
// less than its data record in the file (100 + 15 bytes here).
TEST(ByteCapacityRingBuffer, OneMebibyteHoldsAsManyEntriesOf100BytePayloadsAsTheirMemoryAllows) {
  LogEntryBuffer buffer = makeLogEntryBuffer(kMiB);
  const SharedBytes payload(Bytes(100, 7));
  const size_t perEntry = 100 + kLogEntryBookkeepingBytes;
  EXPECT_EQ(logEntrySize(LogEntry{1, kLogEntryFlags, 0, payload}), perEntry);
  EXPECT_GT(perEntry, 100u + kDataRecordOverhead);
  const size_t fits = kMiB / perEntry;
  for (uint64_t i = 0; i < fits; ++i) buffer.push(LogEntry{1, kLogEntryFlags, i, payload});
  EXPECT_EQ(buffer.entryCount(), fits);
  EXPECT_EQ(buffer.usedBytes(), fits * perEntry);
  // Every further entry evicts exactly the oldest one.
  for (uint64_t i = fits; i < fits + 10; ++i) {
    buffer.push(LogEntry{1, kLogEntryFlags, i, payload});
    ASSERT_EQ(buffer.entryCount(), fits);
    ASSERT_LE(buffer.usedBytes(), buffer.capacityBytes());
  }
  const auto held = buffer.snapshot();
  EXPECT_EQ(held.front().timestampUs, 10u);
  EXPECT_EQ(held.back().timestampUs, fits + 9);
}

TEST(ByteCapacityRingBuffer, EvictsAsManyOldItemsAsTheNewOneNeeds) {
  ByteCapacityRingBuffer<int> buffer(10, [](int v) { return size_t(v); });
  for (int v : {3, 3, 3}) buffer.push(v);
  buffer.push(7);  // needs two of the three to go
  EXPECT_EQ(buffer.snapshot(), (std::vector<int>{3, 7}));
  EXPECT_EQ(buffer.usedBytes(), 10u);
}

TEST(ByteCapacityRingBuffer, ItemLargerThanTheCapacityEmptiesAndIsNotStored) {
  ByteCapacityRingBuffer<int> buffer(10, [](int v) { return size_t(v); });
  buffer.push(4);
  buffer.push(11);
  EXPECT_EQ(buffer.entryCount(), 0u);
  EXPECT_EQ(buffer.usedBytes(), 0u);
  buffer.push(10);  // exactly the capacity fits
  EXPECT_EQ(buffer.snapshot(), std::vector<int>{10});
}

TEST(ByteCapacityRingBuffer, ZeroCapacityStoresNothingButEmptyItems) {
  ByteCapacityRingBuffer<int> buffer(0, [](int v) { return size_t(v); });
  buffer.push(1);
  EXPECT_EQ(buffer.entryCount(), 0u);
  buffer.push(0);
  EXPECT_EQ(buffer.entryCount(), 1u);
}

TEST(UlgLogger, SmallerBufferKeepsTheNewestEntriesThatFitInOrder) {
  const SharedBytes payload(Bytes(85, 0));
  const size_t perEntry = logEntrySize(LogEntry{1, kLogEntryFlags, 0, payload});
  UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(10 * perEntry));
  for (uint64_t i = 0; i < 10; ++i) logger.record(1, payload, i);
  logger.replaceBuffer(makeLogEntryBuffer(3 * perEntry + perEntry / 2));
  EXPECT_EQ(logger.capacityBytes(), 3 * perEntry + perEntry / 2);
  EXPECT_EQ(timestamps(logger.snapshot()), (std::vector<uint64_t>{7, 8, 9}));
  logger.record(1, payload, 10);
  EXPECT_EQ(timestamps(logger.snapshot()), (std::vector<uint64_t>{8, 9, 10}));
}

TEST(UlgLogger, ReplacementBufferIsClearedBeforeTheOldEntriesMoveIn) {
  UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(1000));
  logger.record(1, SharedBytes(Bytes{1}), 1);
  LogEntryBuffer fresh = makeLogEntryBuffer(2000);
  fresh.push(LogEntry{9, kLogEntryFlags, 99, SharedBytes(Bytes{2})});
  logger.replaceBuffer(std::move(fresh));
  EXPECT_EQ(timestamps(logger.snapshot()), std::vector<uint64_t>{1});
}

TEST(UlgLogger, RecordSharesThePayloadAndClearEmpties) {
  UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(1000));
  const SharedBytes payload(Bytes{1, 2, 3});
  logger.record(5, payload, 42);
  const auto held = logger.snapshot();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].payload.data(), payload.data());
  EXPECT_EQ(held[0].msgId, 5);
  EXPECT_EQ(held[0].flags, 0x80);
  EXPECT_EQ(logger.usedBytes(), 3 + kLogEntryBookkeepingBytes);
  logger.clear();
  EXPECT_EQ(logger.entryCount(), 0u);
  EXPECT_EQ(logger.usedBytes(), 0u);
}

// The memory the entries held keep alive: the storage each payload holds on to (each
// entry of these tests has its own) plus the entry's own bookkeeping.
size_t retainedBytes(const std::vector<LogEntry>& held) {
  size_t total = 0;
  for (const LogEntry& e : held) total += e.payload.storageBytes() + kLogEntryBookkeepingBytes;
  return total;
}

// Messages arrive as slices of the datagram they were decrypted from; what the buffer
// holds must stay within its capacity however small the slices are.
TEST(UlgLogger, EntriesCutFromLargeDatagramsStayWithinTheCapacity) {
  struct Case {
    const char* name;
    size_t datagramBytes;
    size_t payloadOffset;
    size_t payloadBytes;
  };
  const Case cases[] = {
      {"heartbeat in a 60 kB datagram", 60'000, 40, 8},
      {"empty payload in a 60 kB datagram", 60'000, 40, 0},
      {"payload of most of its datagram", 60'000, 40, 59'000},
      {"payload that is its own buffer", 100, 0, 100},
  };
  constexpr size_t kCapacity = kMiB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(kCapacity));
    for (uint64_t i = 0; i < 2000; ++i) {
      Bytes datagram(c.datagramBytes, uint8_t(i));
      const SharedBytes whole(std::move(datagram));
      logger.record(1, whole.slice(c.payloadOffset, c.payloadBytes), i);
    }
    const std::vector<LogEntry> held = logger.snapshot();
    ASSERT_FALSE(held.empty());
    EXPECT_LE(retainedBytes(held), kCapacity);
    EXPECT_LE(logger.usedBytes(), kCapacity);
    EXPECT_GE(logger.usedBytes(), retainedBytes(held));  // what is counted covers what is kept
    // The payload bytes are those of the slice, whether copied out or shared.
    EXPECT_EQ(held.back().payload, SharedBytes(Bytes(c.payloadBytes, uint8_t(1999))));
    EXPECT_EQ(held.back().timestampUs, 1999u);
  }
}

// Small slices are copied out of their datagram: the buffer then holds as many small
// messages as their own bytes allow, not one per datagram.
TEST(UlgLogger, SmallSlicesAreCopiedOutOfTheirDatagram) {
  UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(kMiB));
  const SharedBytes datagram(Bytes(60'000, 3));
  for (uint64_t i = 0; i < 100; ++i) logger.record(1, datagram.slice(40, 8), i);
  const std::vector<LogEntry> held = logger.snapshot();
  ASSERT_EQ(held.size(), 100u);
  for (const LogEntry& e : held) {
    ASSERT_EQ(e.payload.size(), 8u);
    EXPECT_LT(e.payload.storageBytes(), 60'000u);
    EXPECT_NE(e.payload.data(), datagram.data() + 40);
  }
}

}  // namespace
