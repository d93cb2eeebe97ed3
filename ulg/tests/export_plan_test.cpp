// The file of a ring, planned from the ring's census of the kinds it holds, is the file of
// its entries as a plain list (planned by reading every entry), byte for byte, over
// generated logs: wraps and evictions, ids with one length and ids of many, records too
// long for the file, more kinds at once than the census follows, merges, resizes, freezes
// and clears. And the census itself is what the ring holds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "ulg/byte_capacity_ring_buffer.h"
#include "ulg/tests/test_bytes.h"
#include "ulg/tests/ulg_test_reader.h"
#include "ulg/ulg_logger.h"

namespace export_plan_test {
namespace {

ByteCapacityRingBuffer ringOf(size_t capacityBytes) { return std::move(ByteCapacityRingBuffer::reserve(capacityBytes).value()); }

TopicRegistry registry() {
  TopicRegistry r;
  r.add(1, TopicInfo{"heartbeat", "heartbeat", "uint64_t time;"});
  r.add(2, TopicInfo{"vehicle_position", "vehicle_position", "uint64_t time;int32_t lat;"});
  r.add(50, TopicInfo{"imu", "imu", "float ax;"});
  return r;
}

// The census against the records themselves.
std::map<std::pair<uint8_t, size_t>, uint64_t> countsOf(const std::vector<LogEntry>& entries) {
  std::map<std::pair<uint8_t, size_t>, uint64_t> counts;
  for (const LogEntry& e : entries) ++counts[{e.msgId, e.payload.size()}];
  return counts;
}
std::map<std::pair<uint8_t, size_t>, uint64_t> countsOf(const RecordCensus& census) {
  std::map<std::pair<uint8_t, size_t>, uint64_t> counts;
  census.forEach([&](uint8_t id, size_t size, uint64_t n) { counts[{id, size}] = n; });
  return counts;
}

// What a generated flight records: a mix of ids with fixed lengths, status texts of many
// lengths, now and then one too long for the file, and bursts of many kinds at once.
class Recorder {
 public:
  explicit Recorder(uint32_t seed) : _random(seed) {}
  struct Message {
    uint8_t id;
    Bytes payload;
  };
  Message next() {
    const uint32_t roll = _random() % 1000;
    if (roll < 2) return {uint8_t(_random() % 256), bytes(66'000 + _random() % 3000)};  // too long for the file
    if (roll < 60) return {33, bytes(10 + _random() % 190)};                            // status text
    if (roll < 90) return {uint8_t(_random() % 256), bytes(_random() % 24)};             // odd kinds
    static constexpr uint8_t kFixedIds[] = {1, 2, 50, 6, 11, 10, 5};
    static constexpr size_t kFixedSizes[] = {8, 66, 60, 48, 16, 40, 40};
    const size_t pick = _random() % 7;
    return {kFixedIds[pick], bytes(kFixedSizes[pick])};
  }
  // Distinct kinds, more than the census follows at once: every id with lengths 0..24.
  std::vector<Message> burstOfKinds() {
    std::vector<Message> out;
    for (size_t size = 0; size <= 24; ++size)
      for (int id = 0; id < 256; ++id) out.push_back({uint8_t(id), bytes(size)});
    return out;
  }
  uint32_t roll(uint32_t n) { return _random() % n; }

 private:
  Bytes bytes(size_t n) {
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(_random());
    return b;
  }
  std::mt19937 _random;
};

// The logger's file, built and written in pieces, is the file of its entries as a list.
void expectTheFileOfTheEntries(const UlgLogger& logger, uint64_t startUs) {
  const std::vector<LogEntry> entries = logger.snapshot();
  const Result<Bytes> expected = ULogBuilder().build(entries, logger.registry(), startUs);
  ASSERT_TRUE(expected.ok());
  const Result<Bytes> built = logger.buildUlg(startUs);
  ASSERT_TRUE(built.ok());
  EXPECT_TRUE(built.value() == expected.value()) << entries.size() << " entries";
  Bytes joined;
  const Status written = logger.writeUlg(startUs, [&](ByteView piece) {
    joined.insert(joined.end(), piece.begin(), piece.end());
    return Status();
  });
  ASSERT_TRUE(written.ok());
  EXPECT_TRUE(joined == expected.value());
}

class ExportPlanTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ExportPlanTest, TheRingsFileIsTheFileOfItsEntriesAsAList) {
  Recorder recorder(GetParam());
  const size_t capacities[] = {64 * 1024, 200 * 1024, 1 << 20};
  UlgLogger logger(registry(), ringOf(capacities[recorder.roll(3)]));
  uint64_t now = 1'000'000;
  auto record = [&](const Recorder::Message& m) { logger.record(m.id, m.payload, now++); };
  std::optional<UlgLogger::Frozen> frozen;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    const uint32_t action = recorder.roll(100);
    if (action < 6) {
      for (const auto& m : recorder.burstOfKinds()) record(m);
    } else if (action < 10) {
      logger.replaceBuffer(ringOf(capacities[recorder.roll(3)]));
    } else if (action < 13) {
      logger.clear();
    } else if (action < 25) {
      if (frozen) {
        logger.thaw();
        frozen.reset();
      } else {
        Result<UlgLogger::Frozen> f = logger.freeze();
        ASSERT_TRUE(f.ok());
        // Half the time a reader still holds the entries when they are thawed.
        if (recorder.roll(2)) frozen = std::move(f.value());
        else frozen = UlgLogger::Frozen{};
      }
    }
    const size_t messages = recorder.roll(4000);
    for (size_t i = 0; i < messages; ++i) record(recorder.next());
    expectTheFileOfTheEntries(logger, now);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExportPlanTest, ::testing::Range(1u, 13u));

// The census counts what the ring holds through every way a ring changes, and gives up
// (never miscounts) when more kinds are held at once than it follows.
TEST_P(ExportPlanTest, TheCensusIsWhatTheRingHolds) {
  Recorder recorder(GetParam());
  ByteCapacityRingBuffer ring = ringOf(512 * 1024);
  uint64_t now = 0;
  int exactSteps = 0;
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    const uint32_t action = recorder.roll(100);
    if (action < 5 || step == 30) {
      for (const auto& m : recorder.burstOfKinds()) ring.push(m.id, now++, m.payload);
    } else if (action < 10) {
      ring.clear();
    } else if (action < 25) {
      ByteCapacityRingBuffer other = ringOf(16 * 1024 + recorder.roll(64 * 1024));
      for (size_t i = recorder.roll(400); i > 0; --i) {
        const auto m = recorder.next();
        other.push(m.id, now++, m.payload);
      }
      if (recorder.roll(2)) {
        ring.pushAll(other);
      } else {
        // Older records put before the ones held, as a thaw does.
        ByteCapacityRingBuffer merged = ringOf(ring.capacityBytes());
        merged.pushAll(ring);
        merged.prependNewestOf(other);
        ring = std::move(merged);
      }
    }
    for (size_t i = recorder.roll(3000); i > 0; --i) {
      const auto m = recorder.next();
      ring.push(m.id, now++, m.payload);
    }
    const std::vector<LogEntry> held = ring.snapshot();
    const auto counts = countsOf(held);
    if (ring.census().exact()) {
      EXPECT_EQ(countsOf(ring.census()), counts);
      EXPECT_EQ(ring.census().kinds(), counts.size());
    } else {
      EXPECT_GT(counts.size(), 0u);  // it gave up while more kinds were held than it follows
    }
    if (held.empty()) {
      EXPECT_TRUE(ring.census().exact());
    }
    exactSteps += ring.census().exact() ? 1 : 0;
  }
  EXPECT_GT(exactSteps, 20);  // the census was checked, not only given up
  EXPECT_LT(exactSteps, 60);  // and it gave up at least once
}

}  // namespace
}  // namespace export_plan_test
