// Frames that complete before a frame ahead of them: they wait one frame interval (the
// stream times' pace, at most maxFrameHold) for it, then are dropped as the delivery rule
// says. Fake clock; one fragment a frame.

#include <gtest/gtest.h>

#include "common/message/message_info.h"
#include "kelvane/video_gate/tests/gate_fixture.h"

namespace {

using namespace gate_testing;

struct Arrival {
  uint32_t frame;
  int64_t atMs;  // on the fake clock, from the first
  bool key = false;
};

struct ReorderCase {
  const char* name;
  int64_t frameMs;  // stream time between frames
  std::vector<Arrival> arrivals;
  std::vector<int64_t> delivered;
};

class GateReorder : public GateTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(GateReorder, CompleteFrameWaitsOneIntervalForItsPredecessor) {
  const ReorderCase& c = GetParam();
  const TimePoint start = clock.now();
  for (const Arrival& a : c.arrivals) {
    clock.advance(Micros(start + Millis(a.atMs) - clock.now()));
    fragmenter.nextFragSeq = a.frame;  // numbered in sending order
    feedFrame(a.frame, videoData(a.frame, a.key), int64_t(a.frame) * c.frameMs * 1000);
  }
  EXPECT_EQ(delivered, c.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GateReorder,
    ::testing::Values(
        ReorderCase{"inOrder", 40, {{0, 0}, {1, 40}, {2, 80}}, {0, 1, 2}},
        ReorderCase{"predecessorWithinTheWait", 40, {{0, 0}, {1, 40}, {3, 120}, {2, 150}}, {0, 1, 2, 3}},
        ReorderCase{"predecessorAtTheEndOfTheWait", 40, {{0, 0}, {1, 40}, {3, 120}, {2, 160}}, {0, 1, 2, 3}},
        ReorderCase{"predecessorAfterTheWait", 40, {{0, 0}, {1, 40}, {3, 120}, {2, 161}}, {0, 1, 2}},
        ReorderCase{"twoWaitingThenTheirPredecessor", 40, {{0, 0}, {1, 40}, {3, 120}, {4, 150}, {2, 155}}, {0, 1, 2, 3, 4}},
        ReorderCase{"twoMissingBothWithinTheWait", 40, {{0, 0}, {1, 40}, {4, 160}, {2, 170}, {3, 180}}, {0, 1, 2, 3, 4}},
        ReorderCase{"keyFrameDeliveredAtOnce", 40, {{0, 0}, {1, 40}, {3, 120, true}, {2, 130}}, {0, 1, 3}},
        ReorderCase{"neverComesUntilSixAhead", 40, {{0, 0}, {1, 40}, {3, 120}, {4, 160}, {5, 200}, {6, 240}, {7, 280}},
                    {0, 1, 7}},
        ReorderCase{"waitBoundedAtSlowRates", 500, {{0, 0}, {1, 500}, {3, 1500}, {2, 1601}}, {0, 1, 2}},
        ReorderCase{"withinTheBoundAtSlowRates", 500, {{0, 0}, {1, 500}, {3, 1500}, {2, 1600}}, {0, 1, 2, 3}},
        ReorderCase{"noPaceNoWait", 0, {{0, 0}, {1, 0}, {3, 0}, {2, 0}}, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateTest, FrameLetGoAfterItsWaitKeepsItsStatsOnce) {
  // Frame 3 carries the aircraft's stats beside its video; it waits for frame 2.
  fragmenter.nextFragSeq = 0;
  feedFrame(0, videoData(0), 0);
  clock.advance(Millis(40));
  feedFrame(1, videoData(1), 40'000);
  clock.advance(Millis(80));
  StreamStats st;
  st.bitrate = 4'000'000;
  Bytes statsPayload(st.serializedSize());
  ASSERT_TRUE(st.serialize(statsPayload).ok());
  Bytes frame3 = VideoFragmenter::frameBytes(videoData(3));
  const Bytes statsEnvelope = makeEnvelope(StreamStats::messageId, statsPayload);
  frame3.insert(frame3.end(), statsEnvelope.begin(), statsEnvelope.end());
  fragmenter.nextFragSeq = 3;
  fragmenter.nextFrameSeq = 3;
  for (auto& f : fragmenter.fragmentFrame(frame3, 120'000)) ASSERT_TRUE(feed(f.datagram).ok());
  EXPECT_EQ(stats().bitrate, 4'000'000);  // taken at once
  clock.advance(Millis(10));
  fragmenter.nextFragSeq = 2;
  feedFrame(2, videoData(2), 80'000);
  EXPECT_EQ(delivered, (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(stats().lostFrames, 0u);
}

}  // namespace
