/*
 * Exercises a logger that keeps its newest records in a byte-limited ring and hands them out as
 * entries or as a finished file. The tests record payloads with the loop index as timestamp, then
 * compare the timestamps in a snapshot, which shows both what was dropped and the order. Payloads
 * of 85 bytes plus 15 of record overhead make 100, so capacities read easily as entry counts. The
 * later part follows the export path: freeze(), writing from the frozen handle, recording beside
 * it, then thaw() to merge both sides.
 */
#include <gtest/gtest.h>

#include "ulg/tests/ulg_test_reader.h"
#include "ulg/ulg_logger.h"

namespace {
namespace logger {

constexpr size_t kMiB = 1048576;

ByteCapacityRingBuffer ring(size_t capacityBytes) { return std::move(ByteCapacityRingBuffer::reserve(capacityBytes).value()); }

std::vector<uint64_t> timestamps(const std::vector<LogEntry>& entries) {
  std::vector<uint64_t> out;
  for (const auto& e : entries) out.push_back(e.timestampUs);
  return out;
}

// Both ends are included: range(5, 17) holds 13 values.
std::vector<uint64_t> range(uint64_t from, uint64_t to) {
  std::vector<uint64_t> out;
  for (uint64_t i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(UlgLogger, SmallerBufferKeepsTheNewestEntriesThatFitInOrder) {
  const SharedBytes payload(Bytes(85, 0));
  const size_t perEntry = 100;
  UlgLogger logger(TopicRegistry(), ring(10 * perEntry));
  for (uint64_t i = 0; i < 10; ++i) logger.record(1, payload, i);
  // Room for 350 bytes holds three records of 100, so 7, 8 and 9 survive, and recording 10 then
  // pushes out 7.
  logger.replaceBuffer(ring(3 * perEntry + perEntry / 2));
  EXPECT_EQ(logger.capacityBytes(), 3 * perEntry + perEntry / 2);
  EXPECT_EQ(timestamps(logger.snapshot()), (std::vector<uint64_t>{7, 8, 9}));
  logger.record(1, payload, 10);
  EXPECT_EQ(timestamps(logger.snapshot()), (std::vector<uint64_t>{8, 9, 10}));
}

TEST(UlgLogger, ReplacementBufferIsClearedBeforeTheOldEntriesMoveIn) {
  UlgLogger logger(TopicRegistry(), ring(1000));
  logger.record(1, SharedBytes(Bytes{1}), 1);
  ByteCapacityRingBuffer fresh = ring(2000);
  // The entry with timestamp 99 is already in the buffer handed over and must not show up in the
  // snapshot.
  fresh.push(LogEntry{9, kLogEntryFlags, 99, SharedBytes(Bytes{2})});
  logger.replaceBuffer(std::move(fresh));
  EXPECT_EQ(timestamps(logger.snapshot()), std::vector<uint64_t>{1});
}

TEST(UlgLogger, RecordKeepsACopyOfThePayloadCountedAtItsRecordAndClearEmpties) {
  UlgLogger logger(TopicRegistry(), ring(1000));
  const SharedBytes payload(Bytes{1, 2, 3});
  logger.record(5, payload, 42);
  const auto held = logger.snapshot();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].payload, payload);
  EXPECT_EQ(held[0].msgId, 5);
  EXPECT_EQ(held[0].flags, 0x80);
  EXPECT_EQ(held[0].timestampUs, 42u);
  EXPECT_EQ(logger.usedBytes(), 3 + kDataRecordOverhead);
  logger.clear();
  EXPECT_EQ(logger.entryCount(), 0u);
  EXPECT_EQ(logger.usedBytes(), 0u);
}

// Messages arrive as slices of the datagram they were decrypted from; an entry counts
// its own record, never its datagram, however small the slice.
TEST(UlgLogger, EntriesCutFromLargeDatagramsCountTheirRecordAlone) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UlgLogger logger(TopicRegistry(), ring(kMiB));
    for (uint64_t i = 0; i < 2000; ++i) {
      // The fill byte changes from one datagram to the next, so the payload check below can tell
      // the newest entry from its neighbours.
      const SharedBytes whole(Bytes(c.datagramBytes, uint8_t(i)));
      logger.record(1, whole.slice(c.payloadOffset, c.payloadBytes), i);
    }
    const size_t perEntry = c.payloadBytes + kDataRecordOverhead;
    // Small payloads all fit, so the count is 2000. With 59,000 bytes a record takes 59,015, and
    // 1,048,576 / 59,015 leaves room for 17.
    const size_t held = std::min<size_t>(2000, kMiB / perEntry);
    EXPECT_EQ(logger.entryCount(), held);
    EXPECT_EQ(logger.usedBytes(), held * perEntry);
    const std::vector<LogEntry> entries = logger.snapshot();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().payload, SharedBytes(Bytes(c.payloadBytes, uint8_t(1999))));
    EXPECT_EQ(entries.back().timestampUs, 1999u);
  }
}

// The export's freeze and merge: the entries held at the freeze stay as they were for
// the reader, recording goes on beside them, and the merge gives back every entry once,
// in order, the newest that fit. Ten records of 100 bytes fill the ring; fifteen made
// it wrap before the freeze.
enum class During { nothing, readerStillHolds, shrink, grow, clear };

struct FreezeCase {
  const char* name;
  During during;
  std::vector<uint64_t> heldAfter;
  friend void PrintTo(const FreezeCase& c, std::ostream* os) { *os << c.name; }
};

class UlgLoggerFreezeTest : public ::testing::TestWithParam<FreezeCase> {};

TEST_P(UlgLoggerFreezeTest, MergesTheFrozenEntriesBackBeforeTheNewerOnes) {
  const FreezeCase& c = GetParam();
  const SharedBytes payload(Bytes(85, 0x5A));
  UlgLogger logger(TopicRegistry(), ring(1000));
  // Fifteen records of 100 bytes leave 5 to 14 in the ring.
  for (uint64_t i = 0; i < 15; ++i) logger.record(uint8_t(i % 3), payload, i);
  // Built before the freeze with the same start timestamp, 7, as the frozen write below, since
  // that value is part of the file.
  const Result<Bytes> atFreeze = logger.buildUlg(7);
  ASSERT_TRUE(atFreeze.ok());

  Result<UlgLogger::Frozen> frozen = logger.freeze();
  ASSERT_TRUE(frozen.ok());
  EXPECT_TRUE(logger.frozen());
  for (uint64_t i = 15; i < 18; ++i) logger.record(1, payload, i);
  // The snapshot joins the frozen entries, 5 to 14, with the new ones, 15 to 17.
  EXPECT_EQ(timestamps(logger.snapshot()), range(5, 17));
  EXPECT_EQ(logger.entryCount(), 13u);
  EXPECT_EQ(logger.usedBytes(), 1300u);  // over the capacity until the merge

  // What the reader writes is the file of the entries at the freeze.
  Bytes written;
  ASSERT_TRUE(frozen->write(7, [&written](ByteView piece) {
                      written.insert(written.end(), piece.begin(), piece.end());
                      return Status();
                    }).ok());
  EXPECT_TRUE(written == atFreeze.value());

  std::optional<UlgLogger::Frozen> reader;
  switch (c.during) {
    case During::nothing: break;
    // The copy keeps the frozen entries in use past thaw(), so the merge has to leave them
    // untouched.
    case During::readerStillHolds: reader = frozen.value(); break;
    case During::shrink: logger.replaceBuffer(ring(400)); break;
    case During::grow: logger.replaceBuffer(ring(2000)); break;
    case During::clear: logger.clear(); break;
  }
  logger.record(1, payload, 18);
  // Overwriting the result drops this handle before the merge, so only the readerStillHolds case
  // goes into thaw() with a handle still out.
  frozen = makeInternalError("let go");
  logger.thaw();
  EXPECT_FALSE(logger.frozen());
  EXPECT_EQ(timestamps(logger.snapshot()), c.heldAfter);
  EXPECT_LE(logger.usedBytes(), logger.capacityBytes());
  if (reader) {
    EXPECT_EQ(reader->entries->entryCount(), 10u);  // the reader's entries did not change
  }

  // Recording and building go on from the merged ring.
  logger.record(2, payload, 19);
  const Result<Bytes> after = logger.buildUlg(8);
  ASSERT_TRUE(after.ok());
  const UlgReadResult read = readUlgFile(after.value());
  ASSERT_TRUE(read.file) << read.error;
  ASSERT_EQ(read.file->data.size(), logger.entryCount());
  EXPECT_EQ(read.file->data.back().timestampUs, 19u);
}

// Without a clear, thaw() has 14 entries to merge, 5 to 18. The ring of 1000 bytes keeps ten of
// them, 400 keeps four and 2000 keeps all. After clear() the frozen entries do not come back, so
// 18, recorded later, stands alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, UlgLoggerFreezeTest,
    ::testing::Values(FreezeCase{"nothing", During::nothing, range(9, 18)},
                      FreezeCase{"readerStillHolds", During::readerStillHolds, range(9, 18)},
                      FreezeCase{"shrink", During::shrink, range(15, 18)},
                      FreezeCase{"grow", During::grow, range(5, 18)},
                      FreezeCase{"clear", During::clear, std::vector<uint64_t>{18}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UlgLogger, BuildWhileFrozenIsTheFileOfBothSidesInOrder) {
  UlgLogger logger(TopicRegistry(), ring(1000));
  const SharedBytes payload(Bytes(20, 1));
  // Each record takes 35 bytes, so 1000 bytes hold the last 28, timestamps 12 to 39.
  for (uint64_t i = 0; i < 40; ++i) logger.record(uint8_t(i % 4), payload, i);
  Result<UlgLogger::Frozen> frozen = logger.freeze();
  ASSERT_TRUE(frozen.ok());
  // Lengths 0 to 4 give five new raw topics, so topic numbers on this side must run on after the
  // four used by the frozen side.
  for (uint64_t i = 40; i < 45; ++i) logger.record(9, SharedBytes(Bytes(i - 40, 2)), i);
  const std::vector<LogEntry> all = logger.snapshot();
  const Result<Bytes> built = logger.buildUlg(3);
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE(built.value() == ULogBuilder().build(std::span<const LogEntry>(all), TopicRegistry(), 3).value());
}

}  // namespace logger
}  // namespace
