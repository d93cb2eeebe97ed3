#include <gtest/gtest.h>

#include "byte_capacity_ring_buffer.h"
#include "ulg_logger.h"

namespace {

constexpr size_t kMiB = 1048576;

std::vector<uint64_t> timestamps(const std::vector<LogEntry>& entries) {
  std::vector<uint64_t> out;
  for (const auto& e : entries) out.push_back(e.timestampUs);
  return out;
}

TEST(ByteCapacityRingBuffer, OneMebibyteHoldsAtMost9118EntriesOf100BytePayloads) {
  LogEntryBuffer buffer = makeLogEntryBuffer(kMiB);
  const SharedBytes payload(Bytes(100, 7));
  for (uint64_t i = 0; i < 9118; ++i) buffer.push(LogEntry{1, kLogEntryFlags, i, payload});
  EXPECT_EQ(buffer.entryCount(), 9118u);
  EXPECT_EQ(buffer.usedBytes(), 9118u * 115);
  // Every further entry evicts exactly the oldest one.
  for (uint64_t i = 9118; i < 9128; ++i) {
    buffer.push(LogEntry{1, kLogEntryFlags, i, payload});
    ASSERT_EQ(buffer.entryCount(), 9118u);
    ASSERT_LE(buffer.usedBytes(), buffer.capacityBytes());
  }
  const auto held = buffer.snapshot();
  EXPECT_EQ(held.front().timestampUs, 10u);
  EXPECT_EQ(held.back().timestampUs, 9127u);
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
  UlgLogger logger(TopicRegistry(), makeLogEntryBuffer(1000));
  const SharedBytes payload(Bytes(85, 0));  // 100 bytes per entry
  for (uint64_t i = 0; i < 10; ++i) logger.record(1, payload, i);
  logger.replaceBuffer(makeLogEntryBuffer(350));
  EXPECT_EQ(logger.capacityBytes(), 350u);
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
  EXPECT_EQ(logger.usedBytes(), 18u);
  logger.clear();
  EXPECT_EQ(logger.entryCount(), 0u);
  EXPECT_EQ(logger.usedBytes(), 0u);
}

}  // namespace
