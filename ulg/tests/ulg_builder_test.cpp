/*
 * Builds ULog files from entry lists and from rings, and checks them in two ways: byte for byte
 * against contents put together by hand, and through a reader that turns the file back into topics
 * and data records. Entries usually go from entry() through buildOk() to readOk(). The tests pin
 * down the rule that a topic is one message id with one payload length, numbered by first use, and
 * the limits set by 16-bit lengths and topic numbers. Later tests compare build() with write() and
 * rings with lists, and count allocations.
 */
#include <gtest/gtest.h>

#include <array>

#include "ulg/tests/allocation_count.h"
#include "ulg/tests/test_bytes.h"
#include "ulg/ulg_builder.h"
#include "ulg/tests/ulg_test_reader.h"

namespace {

LogEntry entry(uint8_t id, std::vector<uint8_t> payload, uint64_t ts = 1000) {
  return LogEntry{id, kLogEntryFlags, ts, SharedBytes(std::move(payload))};
}

TopicRegistry heartbeatRegistry() {
  TopicRegistry r;
  r.add(1, TopicInfo{"heartbeat", "heartbeat", "uint64_t time;"});
  return r;
}

// A failed build is reported here but does not stop the test: the caller gets empty bytes and goes
// on. The error is asked for its text only when there is one.
Bytes buildOk(const std::vector<LogEntry>& entries, const TopicRegistry& registry) {
  auto result = ULogBuilder().build(entries, registry, kTestStartTimestamp);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error()->format());
  return result.ok() ? result.value() : Bytes{};
}

// Hands back an empty file when reading fails, so assert the number of topics or records before
// indexing into them.
UlgReadFile readOk(const Bytes& bytes) {
  auto read = readUlgFile(bytes);
  EXPECT_TRUE(read.file.has_value()) << read.error;
  return read.file.value_or(UlgReadFile{});
}

TEST(ULogBuilder, EmptyFileIsMagicAndTwoInformationRecords) {
  const Bytes file = buildOk({}, heartbeatRegistry());
  EXPECT_EQ(file, expectedFileHead());
  // 4 bytes of magic, then records of 34 and 37 bytes: each has 4 of header and 1 for the key
  // length, then 17 + 12 or 24 + 8 for key and value.
  EXPECT_EQ(file.size(), 75u);
}

TEST(ULogBuilder, OneEntryFileByteForByte) {
  const Bytes file = buildOk({entry(1, hexBytes("11 22 33 44 55 66 77 88"), 0x1122334455667788ULL)},
                             heartbeatRegistry());
  // The two bytes after the type letter are the body length, low byte first, without the four
  // header bytes. The struct body has 24 characters (hex 18), the topic body a two-byte number and
  // 19 characters (15), and the data body 11 bytes of number, flags and timestamp plus 8 of
  // payload (13).
  const auto expected = expectedFileHead() +
                        hexBytes("3E 46 18 00") + asciiBytes("heartbeat:uint64_t time;") +
                        hexBytes("3E 41 15 00 00 00") + asciiBytes("heartbeat:heartbeat") +
                        hexBytes("3E 44 13 00 00 00 80 88 77 66 55 44 33 22 11") +
                        hexBytes("11 22 33 44 55 66 77 88");
  EXPECT_EQ(file, expected);
}

// The payload length is part of what makes a topic: 10 bytes gives topic 0, 12 gives topic 1, and
// the third entry finds topic 0 again. Both topics name the same struct, so one F record serves
// them.
TEST(ULogBuilder, OneIdWithTwoPayloadLengthsGivesTwoTopicsSharingOneStruct) {
  const Bytes file = buildOk({entry(1, std::vector<uint8_t>(10, 0xAA)), entry(1, std::vector<uint8_t>(12, 0xBB)),
                              entry(1, std::vector<uint8_t>(10, 0xCC))},
                             heartbeatRegistry());
  const UlgReadFile read = readOk(file);
  EXPECT_EQ(read.recordOrder, "IIFAADDD");
  ASSERT_EQ(read.topics.size(), 2u);
  EXPECT_EQ(read.topics.at(0).topicName, "heartbeat");
  EXPECT_EQ(read.topics.at(1).topicName, "heartbeat");
  ASSERT_EQ(read.data.size(), 3u);
  EXPECT_EQ(read.data[0].topic, 0);
  EXPECT_EQ(read.data[1].topic, 1);
  EXPECT_EQ(read.data[2].topic, 0);
  // Data bodies of 21 and 23 bytes: the last three records are 25, 27 and 25 bytes long.
  const size_t tail = file.size();
  EXPECT_EQ(file[tail - 25 - 27 - 25 + 2], 21);
  EXPECT_EQ(file[tail - 25 - 27 + 2], 23);
  EXPECT_EQ(file[tail - 25 + 2], 21);
}

struct RawCase {
  uint8_t id;
  size_t size;
  std::string name;
  std::string fields;
};

class ULogBuilderRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(ULogBuilderRaw, UnknownIdIsARawTopicOfItsLength) {
  const RawCase& c = GetParam();
  const Bytes file = buildOk({entry(c.id, std::vector<uint8_t>(c.size, 0x5A), 7)}, heartbeatRegistry());
  // The lengths below are written as one byte and a zero, so a case must keep its bodies under 256
  // bytes; the longest now is 11 + 100 = 111.
  const auto structBody = asciiBytes(c.name + ":" + c.fields);
  const auto topicBody = hexBytes("00 00") + asciiBytes(c.name + ":" + c.name);
  const auto expected = expectedFileHead() +
                        hexBytes("3E 46") + std::vector<uint8_t>{uint8_t(structBody.size()), 0} + structBody +
                        hexBytes("3E 41") + std::vector<uint8_t>{uint8_t(topicBody.size()), 0} + topicBody +
                        hexBytes("3E 44") + std::vector<uint8_t>{uint8_t(11 + c.size), 0} +
                        hexBytes("00 00 80 07 00 00 00 00 00 00 00") + std::vector<uint8_t>(c.size, 0x5A);
  EXPECT_EQ(file, expected);
}

// An empty payload gets a padding field instead of an array of zero elements. Ids 0 and 255 are
// the ends of the eight-bit range.
INSTANTIATE_TEST_SUITE_P(Rules, ULogBuilderRaw,
                         ::testing::Values(RawCase{200, 0, "raw_200_0b", "uint8_t padding;"},
                                           RawCase{200, 4, "raw_200_4b", "uint8_t data[4];"},
                                           RawCase{0, 1, "raw_0_1b", "uint8_t data[1];"},
                                           RawCase{255, 100, "raw_255_100b", "uint8_t data[100];"}));

TEST(ULogBuilder, EmptyFieldDeclarationsGiveStructNameAndColonAlone) {
  TopicRegistry r;
  r.add(22, TopicInfo{"emergency_landing_spot_list", "emergency_landing_spot_list", ""});
  const Bytes file = buildOk({entry(22, {1, 2, 3})}, r);
  const auto structRecord = hexBytes("3E 46 1C 00") + asciiBytes("emergency_landing_spot_list:");
  // The record must start at 75, right after the head, and its length 1C is 28: 27 characters of
  // name and the colon.
  EXPECT_EQ(std::search(file.begin(), file.end(), structRecord.begin(), structRecord.end()) - file.begin(), 75);
  EXPECT_EQ(readOk(file).structFields("emergency_landing_spot_list"), "");
}

// The length has 16 bits and the body adds 11 bytes to the payload: 65524 + 11 = 65535 just fits,
// while 65525 gives 65536 and does not. The entries before and after the long one must still be
// written.
TEST(ULogBuilder, DataRecordTooLongForItsLengthIsLeftOutButItsTopicStays) {
  struct Case {
    size_t payload;
    bool written;
  };
  for (const Case c : {Case{65524, true}, Case{65525, false}, Case{70000, false}}) {
    SCOPED_TRACE(c.payload);
    const Bytes file = buildOk({entry(1, {1}, 1), entry(200, std::vector<uint8_t>(c.payload, 9), 2), entry(1, {2}, 3)},
                               heartbeatRegistry());
    const UlgReadFile read = readOk(file);
    ASSERT_EQ(read.topics.size(), 2u);
    EXPECT_EQ(read.topics.at(1).topicName, "raw_200_" + std::to_string(c.payload) + "b");
    ASSERT_EQ(read.data.size(), c.written ? 3u : 2u);
    EXPECT_EQ(read.data.front().timestampUs, 1u);
    EXPECT_EQ(read.data.back().timestampUs, 3u);
    if (c.written) {
      EXPECT_EQ(read.data[1].payload.size(), c.payload);
    }
  }
}

// One registry has the non-ASCII bytes in a topic name, the other in the field text, and both must
// fail. The last check uses id 2, which the registry does not know, so the entry becomes a raw
// topic and the bad name goes unused.
TEST(ULogBuilder, TextThatIsNotAsciiFailsTheBuild) {
  TopicRegistry names;
  names.add(1, TopicInfo{"h\xC3\xA9", "h", "uint8_t a;"});
  TopicRegistry fields;
  fields.add(1, TopicInfo{"h", "h", "uint8_t \xC3\xA9;"});
  for (const TopicRegistry* r : {&names, &fields}) {
    const auto result = ULogBuilder().build(std::vector<LogEntry>{entry(1, {1})}, *r, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(isInternalError(result.error()));
  }
  // A registry text that never reaches the file does not matter.
  EXPECT_TRUE(ULogBuilder().build(std::vector<LogEntry>{entry(2, {1})}, names, 0).ok());
}

TEST(ULogBuilder, DoesNotChangeItsInputsAndGivesTheSameBytesTwice) {
  const std::vector<LogEntry> entries{entry(1, {1, 2}, 5), entry(9, {3}, 6)};
  const TopicRegistry r = heartbeatRegistry();
  const Bytes first = buildOk(entries, r);
  EXPECT_EQ(buildOk(entries, r), first);
  EXPECT_EQ(entries[0].payload.toBytes(), (Bytes{1, 2}));
  EXPECT_EQ(r.size(), 1u);
}

TEST(ULogBuilder, TopicsBeyondSixteenBitNumbersAreLeftOutInsteadOfWrapping) {
  // 256 ids x 257 lengths = 65792 distinct topics; the ones numbered 65536 and up cannot
  // be named by a data record.
  const SharedBytes pool(Bytes(256, 0x11));
  std::vector<LogEntry> entries;
  // With this loop order the topic number is size * 256 + id, and each timestamp is the entry's
  // index. The last entry written is 255 * 256 + 255 = 65535, id 255 with 255 bytes; the 256
  // entries of length 256 are the ones left out.
  for (size_t size = 0; size <= 256; ++size)
    for (int id = 0; id < 256; ++id) entries.push_back(LogEntry{uint8_t(id), kLogEntryFlags, entries.size(), pool.slice(0, size)});
  const UlgReadFile read = readOk(buildOk(entries, TopicRegistry()));
  EXPECT_EQ(read.topics.size(), 65536u);
  ASSERT_EQ(read.data.size(), 65536u);
  EXPECT_EQ(read.data.back().timestampUs, 65535u);
  EXPECT_EQ(read.topics.at(65535).topicName, "raw_255_255b");
}

TEST(ULogBuilder, WrittenInPiecesItIsTheSameFileAndASinkFailureStopsIt) {
  // About 3 MiB, so the file reaches the sink in several pieces.
  const SharedBytes pool(Bytes(60'000, 0x42));
  std::vector<LogEntry> entries;
  for (uint64_t i = 0; i < 50; ++i) entries.push_back(LogEntry{uint8_t(i % 3), kLogEntryFlags, i, pool.slice(0, 60'000 - i)});
  const Bytes whole = buildOk(entries, heartbeatRegistry());

  Bytes joined;
  size_t pieces = 0;
  const Status ok = ULogBuilder().write(entries, heartbeatRegistry(), kTestStartTimestamp, [&](ByteView piece) {
    ++pieces;
    joined.insert(joined.end(), piece.begin(), piece.end());
    return Status();
  });
  EXPECT_TRUE(ok.ok());
  EXPECT_GT(pieces, 2u);
  EXPECT_EQ(joined, whole);

  size_t calls = 0;
  // The sink fails on its second call. The same entries took more than two pieces above, so a
  // count of exactly 2 shows that no piece was offered after the failure.
  const Status failed = ULogBuilder().write(entries, heartbeatRegistry(), 0, [&](ByteView) -> Status {
    return ++calls == 2 ? Status(makeInternalError("disk full")) : Status();
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error()->format().find("disk full"), std::string::npos);
  EXPECT_EQ(calls, 2u);
}

// The file is made in one allocation of its exact size: a reservation short of it grows
// (copying the whole file), one beyond it holds memory that the file never uses.
TEST(ULogBuilder, TheFileTakesOneAllocationOfExactlyItsSize) {
  TopicRegistry r = heartbeatRegistry();
  std::string longFields;
  for (int i = 0; i < 40; ++i) longFields += "float field_number_" + std::to_string(i) + ";";
  r.add(2, TopicInfo{"vehicle_position", "vehicle_position", longFields});
  // Id 3 has its own topic name but names the struct of id 2, so the size must count two topics
  // and one struct text.
  r.add(3, TopicInfo{"local_position", "vehicle_position", longFields});
  struct Case {
    const char* what;
    std::vector<LogEntry> entries;
  };
  const Case cases[] = {
      {"no entries", {}},
      {"long field declarations", {entry(2, {1, 2, 3, 4}), entry(1, {5})}},
      {"two topics sharing a struct", {entry(2, {1}), entry(3, {2}), entry(2, {3, 4})}},
      {"raw topics", {entry(90, {}), entry(91, {1, 2, 3}), entry(90, {7})}},
      {"a data record left out", {entry(1, {1}), entry(200, Bytes(65525, 9)), entry(1, {2})}},
      {"a file of several MiB", {}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    // The last case is also empty in the table and gets its entries here, about 4 MB; its text
    // tells it from the case that is meant to stay empty.
    if (c.entries.empty() && std::string(c.what) != "no entries")
      for (uint64_t i = 0; i < 100; ++i) c.entries.push_back(entry(uint8_t(1 + i % 3), Bytes(40'000 + i, 7), i));
    const auto built = ULogBuilder().build(c.entries, r, kTestStartTimestamp);
    ASSERT_TRUE(built.ok());
    const Bytes& file = built.value();
    EXPECT_EQ(file.capacity(), file.size());
    // The comparison counts as 1 when true, for the one entry whose 65525 bytes are too long for a
    // record.
    EXPECT_EQ(readOk(file).data.size(), c.entries.size() - (std::string(c.what) == "a data record left out"));
  }
}

TEST(ULogBuilder, IndependentReaderRoundTripsAMixedLog) {
  TopicRegistry r = heartbeatRegistry();
  r.add(2, TopicInfo{"vehicle_position", "vehicle_position", "uint64_t time;int32_t lat;"});
  std::vector<LogEntry> entries;
  for (uint64_t i = 0; i < 50; ++i) {
    const uint8_t id = std::array<uint8_t, 4>{1, 2, 77, 2}[i % 4];
    entries.push_back(entry(id, std::vector<uint8_t>(size_t(8 + (i % 3) * 4), uint8_t(i)), 1'700'000'000'000'000 + i));
  }
  const UlgReadFile read = readOk(buildOk(entries, r));
  EXPECT_EQ(read.systemName(), "ZelkoraVarsk");
  EXPECT_EQ(read.startTimestamp(), kTestStartTimestamp);
  ASSERT_EQ(read.data.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const UlgReadData& d = read.data[i];
    const UlgReadTopic& topic = read.topics.at(d.topic);
    const std::string expectedName = entries[i].msgId == 77
                                         ? "raw_77_" + std::to_string(entries[i].payload.size()) + "b"
                                         : r.find(entries[i].msgId)->topicName;
    EXPECT_EQ(topic.topicName, expectedName);
    EXPECT_TRUE(read.structFields(topic.structName).has_value());
    EXPECT_EQ(d.flags, 0x80);
    EXPECT_EQ(d.timestampUs, entries[i].timestampUs);
    EXPECT_EQ(d.payload, entries[i].payload.toBytes());
  }
}

// A ring is written as the list of its entries is: the same bytes, whether its records
// lie in one piece or are cut at the buffer's end (in the head, in the payload), with
// known and raw topics, empty payloads, and a record too long for the file.
TEST(ULogBuilder, RingsAreWrittenAsTheListOfTheirEntries) {
  TopicRegistry r = heartbeatRegistry();
  r.add(2, TopicInfo{"vehicle_position", "vehicle_position", "uint64_t time;int32_t lat;"});
  // The small capacities make the rings drop old records and wrap many times. Only the largest
  // still holds entry 2500 with its 70,000 bytes, which is why the last check expects one data
  // record fewer there.
  for (const size_t capacity : {997u, 4096u, 200'000u}) {
    SCOPED_TRACE(capacity);
    ByteCapacityRingBuffer older = std::move(ByteCapacityRingBuffer::reserve(capacity).value());
    ByteCapacityRingBuffer newer = std::move(ByteCapacityRingBuffer::reserve(capacity).value());
    for (uint64_t i = 0; i < 3000; ++i) {
      // 13 and 61 share no factor, so the lengths run through 0 to 60 in mixed order, empty ones
      // included.
      const size_t size = i == 2500 ? 70'000 : (i * 13) % 61;
      Bytes payload(size);
      for (size_t b = 0; b < size; ++b) payload[b] = uint8_t(i + b);
      (i < 2990 ? older : newer).push(uint8_t(std::array<uint8_t, 5>{1, 2, 77, 2, 1}[i % 5]), 1000 + i, payload);
    }
    std::vector<LogEntry> entries = older.snapshot();
    for (const LogEntry& e : newer.snapshot()) entries.push_back(e);
    // The newer ring is given ten entries, so a total above ten means that the older one adds some
    // as well.
    ASSERT_GT(entries.size(), 10u);
    const Bytes expected = buildOk(entries, r);

    const Result<Bytes> built = ULogBuilder().build({&older, &newer}, r, kTestStartTimestamp);
    ASSERT_TRUE(built.ok());
    EXPECT_TRUE(built.value() == expected);
    EXPECT_EQ(built.value().capacity(), built.value().size());

    Bytes joined;
    const Status written = ULogBuilder().write({&older, &newer}, r, kTestStartTimestamp, [&](ByteView piece) {
      joined.insert(joined.end(), piece.begin(), piece.end());
      return Status();
    });
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(readOk(joined).data.size(), entries.size() - (capacity == 200'000u));
  }
}

// Writing a ring allocates for the file's topics and its pieces, nothing per entry.
TEST(ULogBuilder, WritingARingAllocatesTheSameForAnyNumberOfEntries) {
  auto allocationsFor = [](size_t entries) {
    ByteCapacityRingBuffer ring = std::move(ByteCapacityRingBuffer::reserve(size_t(8) << 20).value());
    const Bytes payloads[] = {Bytes(8, 1), Bytes(60, 2), Bytes(66, 3)};
    // Id and length change together, so both counts give the same three topics. At about 60 bytes
    // a record, 100,000 entries need some 6 MB and fit in the 8 MiB ring.
    for (uint64_t i = 0; i < entries; ++i) ring.push(uint8_t(1 + i % 3), i, payloads[i % 3]);
    const TopicRegistry r = heartbeatRegistry();
    size_t bytes = 0;
    // Counting starts after the ring and the registry are built, so their allocations stay out.
    AllocationCount count;
    const Status s = ULogBuilder().write({&ring}, r, 0, [&bytes](ByteView piece) {
      bytes += piece.size();
      return Status();
    });
    EXPECT_TRUE(s.ok());
    return count.allocations();
  };
  EXPECT_EQ(allocationsFor(100'000), allocationsFor(1000));
}

}  // namespace
