#include <gtest/gtest.h>

#include <random>

#include "kelvane/video_gate/stream.h"

namespace {

struct PutCase {
  std::vector<int64_t> seqs;       // fed in order
  std::vector<int> expect;         // per put: 1 new, 0 not new, -1 refused
};

class SeqRingBufferTable : public ::testing::TestWithParam<PutCase> {};

TEST_P(SeqRingBufferTable, PutResults) {
  SeqRingBuffer<int> w(4, [] { return 0; });
  const auto& c = GetParam();
  ASSERT_EQ(c.seqs.size(), c.expect.size());
  for (size_t i = 0; i < c.seqs.size(); ++i) {
    auto r = w.put(c.seqs[i]);
    const int got = r.value ? (r.isNew ? 1 : 0) : -1;
    EXPECT_EQ(got, c.expect[i]) << "put #" << i << " seq " << c.seqs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SeqRingBufferTable,
    ::testing::Values(
        // 1, 2, 3 new; 2 again not new; 0 is older than the three valid slots.
        PutCase{{1, 2, 3, 2, 0}, {1, 1, 1, 0, -1}},
        // 6 after 1..3 skips 4 and 5 (free); window 3..6: 2 refused, 5 new, 3 still there.
        PutCase{{1, 2, 3, 6, 2, 5, 3, 4}, {1, 1, 1, 1, -1, 1, 0, 1}},
        // a jump of more than the capacity restarts the window at the new number.
        PutCase{{1, 2, 3, 6, 20, 19, 16, 17}, {1, 1, 1, 1, 1, -1, -1, -1}},
        // exactly capacity ahead keeps the window (d = -4 is not below -4).
        PutCase{{10, 14, 11, 13}, {1, 1, 1, 1}},
        // a full window refuses exactly `capacity` behind the newest.
        PutCase{{0, 1, 2, 3, 4, 0, 1}, {1, 1, 1, 1, 1, -1, 0}}));

TEST(SeqRingBuffer, SlotsAreReusedAndFindSeesOnlyTakenOnes) {
  SeqRingBuffer<int> w(4, [] { return 0; });
  *w.put(1).value = 11;
  w.put(4);  // 2 and 3 skipped
  EXPECT_EQ(w.find(2), nullptr);
  ASSERT_NE(w.find(1), nullptr);
  EXPECT_EQ(*w.find(1), 11);
  EXPECT_EQ(w.validCount(), 4u);
  EXPECT_EQ(w.next(), 5);
  w.clear();
  EXPECT_EQ(w.validCount(), 0u);
  EXPECT_EQ(w.find(1), nullptr);
  auto r = w.put(100);
  EXPECT_TRUE(r.isNew);
  // The value of the reused slot is not cleared by the window.
  EXPECT_EQ(*r.value, 11);
}

Fragment frag(uint32_t fragSeq, uint32_t frameSeq, uint16_t idx, uint16_t total, uint32_t offset, Bytes data) {
  Fragment f;
  f.header.frag_seq = fragSeq;
  f.header.frame_seq = frameSeq;
  f.header.frag_idx = idx;
  f.header.frags_total = total;
  f.header.offset = offset;
  f.setData(std::move(data), 0);
  return f;
}

void store(SeqRingBuffer<Fragment>& w, const Fragment& f) {
  auto r = w.put(f.header.frag_seq);
  ASSERT_NE(r.value, nullptr);
  *r.value = f;
}

TEST(VideoFrame, OutOfOrderFragmentsJoinInIndexOrder) {
  SeqRingBuffer<Fragment> w(4096, [] { return Fragment{}; });
  VideoFrame frame;
  const Fragment f0 = frag(10, 7, 0, 3, 0, {1, 2});
  const Fragment f1 = frag(11, 7, 1, 3, 2, {3, 4, 5});
  const Fragment f2 = frag(12, 7, 2, 3, 5, {6});
  // The window sees them in sequence; the frame records them 2, 0, 1.
  for (const Fragment* f : {&f0, &f1, &f2}) store(w, *f);
  for (const Fragment* f : {&f2, &f0}) {
    frame.receive(*f);
    EXPECT_FALSE(frame.isComplete());
  }
  EXPECT_EQ(frame.getData(w), std::nullopt);
  frame.receive(f1);
  EXPECT_TRUE(frame.isComplete());
  EXPECT_EQ(frame.frameSize(), 6u);
  EXPECT_EQ(frame.firstFragSeq(), 10);
  EXPECT_EQ(frame.getData(w), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(VideoFrame, ManyFragmentsAcrossMaskWords) {
  // 200 fragments span four 64-bit words; the last one completes it.
  SeqRingBuffer<Fragment> w(4096, [] { return Fragment{}; });
  VideoFrame frame;
  Bytes expected;
  const uint16_t n = 200;
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t idx = uint16_t((i * 37) % n);  // a permutation of 0..199
    const Fragment f = frag(1000 + idx, 3, idx, n, uint32_t(idx) * 7, Bytes(7, uint8_t(idx)));
    store(w, f);
    frame.receive(f);
    EXPECT_EQ(frame.isComplete(), i == n - 1);
  }
  for (uint16_t i = 0; i < n; ++i) expected.insert(expected.end(), 7, uint8_t(i));
  EXPECT_EQ(frame.getData(w), expected);
}

TEST(VideoFrame, FragmentsLeftTheWindowGiveNothing) {
  SeqRingBuffer<Fragment> w(4, [] { return Fragment{}; });
  VideoFrame frame;
  const Fragment f0 = frag(0, 1, 0, 2, 0, {1});
  const Fragment f1 = frag(1, 1, 1, 2, 1, {2});
  store(w, f0);
  store(w, f1);
  frame.receive(f0);
  frame.receive(f1);
  ASSERT_TRUE(frame.getData(w).has_value());
  store(w, frag(4, 2, 0, 1, 0, {9}));  // window now 1..4: fragment 0 has left it
  EXPECT_TRUE(frame.isComplete());
  EXPECT_EQ(frame.getData(w), std::nullopt);
}

struct SizeCase {
  const char* name;
  uint32_t lastOffset;
  Bytes lastData;
  bool ok;
};

class VideoFrameSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(VideoFrameSizes, PiecesMustAddUpToTheFrameSize) {
  const auto& c = GetParam();
  SeqRingBuffer<Fragment> w(16, [] { return Fragment{}; });
  VideoFrame frame;
  const Fragment f0 = frag(0, 0, 0, 2, 0, {1, 2, 3});
  const Fragment f1 = frag(1, 0, 1, 2, c.lastOffset, c.lastData);
  store(w, f0);
  store(w, f1);
  frame.receive(f0);
  frame.receive(f1);
  ASSERT_TRUE(frame.isComplete());
  EXPECT_EQ(frame.getData(w).has_value(), c.ok);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, VideoFrameSizes,
    ::testing::Values(SizeCase{"exact", 3, {4, 5}, true},
                      SizeCase{"offsetTooSmall", 2, {4, 5}, false},
                      SizeCase{"offsetTooLarge", 4, {4, 5}, false},
                      // A huge announced size is refused without allocating it.
                      SizeCase{"hugeOffset", 0xFFFFFFF0u, {4, 5}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoFrame, ClearForgetsTheMaskOnly) {
  VideoFrame frame;
  frame.receive(frag(5, 9, 0, 1, 0, {1}));
  ASSERT_TRUE(frame.isComplete());
  frame.clear();
  EXPECT_FALSE(frame.isComplete());
  EXPECT_EQ(frame.frameSeq(), 9u);
  frame.receive(frag(20, 10, 1, 2, 1, {1}));
  EXPECT_FALSE(frame.isComplete());  // bit 0 is gone
}

TEST(VideoFrame, IndexBeyondTheMaskIsNotRecorded) {
  VideoFrame frame;
  frame.receive(frag(5000, 1, 4096, 5000, 0, {1}));
  EXPECT_FALSE(frame.isComplete());
}

TEST(VideoStream, ResetKeepsCountersAndPort) {
  auto cipher = AesGcmCipher::fromKey(Bytes(16, 1));
  ASSERT_TRUE(cipher.ok());
  VideoStream s(0x01020304, 0, *cipher);
  s.lostFrames = 3;
  s.duplicateFragments = 2;
  s.lastDeliveredFrame = 40;
  s.clockOffset = 123;
  s.senderAddress = "127.0.0.1";
  s.senderPort = 4000;
  s.activityStart = TimePoint{};
  s.fragments.put(7);
  s.frames.put(40);
  s.reset();
  EXPECT_EQ(s.lastDeliveredFrame, -1);
  EXPECT_EQ(s.fragments.validCount(), 0u);
  EXPECT_EQ(s.frames.validCount(), 0u);
  EXPECT_FALSE(s.senderAddress.has_value());
  EXPECT_FALSE(s.activityStart.has_value());
  EXPECT_EQ(s.senderPort, 4000);
  EXPECT_EQ(s.lostFrames, 3u);
  EXPECT_EQ(s.duplicateFragments, 2u);
  EXPECT_EQ(s.clockOffset, 123);
}

}  // namespace

namespace {
// The ack mask agrees with looking each number up, across the ring's wrap point and the
// words of its bitmap (capacities below, at and across 64), for every mask width.
TEST(SeqRingBuffer, ReceivedMaskMatchesLookups) {
  std::mt19937 rng(3);
  for (size_t capacity : {4u, 37u, 60u, 64u, 100u, 4096u}) {
    SeqRingBuffer<int> w(capacity, [] { return 0; });
    int64_t seq = 0;
    for (int step = 0; step < 3000; ++step) {
      seq += int64_t(rng() % 4);           // gaps of 0 to 3
      const int64_t put = seq - int64_t(rng() % 6);  // sometimes late
      w.put(put);
      for (int64_t probe : {put, seq, seq + 1, seq + 40, seq - int64_t(capacity) + 3})
        for (size_t width : {32u, 7u, 1u}) {
          uint32_t expected = 0;
          const size_t bits = std::min<size_t>(width, w.validCount());
          for (size_t i = 1; i <= bits; ++i)
            if (w.find(probe - int64_t(i))) expected |= uint32_t(1) << (i - 1);
          ASSERT_EQ(w.receivedMaskBefore(probe, width), expected)
              << capacity << " " << step << " " << probe << " " << width;
        }
    }
  }
}
}  // namespace
