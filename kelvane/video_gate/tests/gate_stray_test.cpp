// Datagrams that do not belong to the running stream: captures replayed from another
// host, the aircraft's own late resends after a radio stall, a restarted aircraft's new
// numbering, and stream times at the ends of their range. Fake clock; the running stream
// sends a frame every 40 ms.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "kelvane/video_gate/tests/gate_fixture.h"

namespace {

using namespace gate_testing;

constexpr Millis kFrameInterval{40};
const Endpoint kReplayer{"10.6.6.6", 6666};

class GateStray : public GateTest {
 protected:
  // The sealed datagrams of frame `frameSeq` (its VideoData carries the frame number as
  // its time stamp), numbered on by the fragmenter.
  std::vector<Bytes> makeFrame(uint32_t frameSeq, int64_t streamTs, size_t fragments = 1) {
    VideoData d = videoData(frameSeq);
    if (fragments > 1) d.payload.resize((fragments - 1) * 1200 + 100, 0x11);
    fragmenter.nextFrameSeq = frameSeq;
    std::vector<Bytes> out;
    for (auto& f : fragmenter.fragmentFrame(VideoFragmenter::frameBytes(d), streamTs)) out.push_back(std::move(f.datagram));
    EXPECT_EQ(out.size(), fragments);
    return out;
  }
  void feedAll(const std::vector<Bytes>& datagrams, const Endpoint& from = aircraft) {
    for (const Bytes& d : datagrams) ASSERT_TRUE(feed(d, from).ok());
  }
  // Every acknowledgement so far went to `to`.
  bool acksOnlyTo(const Endpoint& to) const {
    return std::all_of(socket.sent.begin(), socket.sent.end(),
                       [&](const auto& s) { return s.address == to.address && s.port == to.port; });
  }
  static std::vector<int64_t> frames(int64_t first, int64_t last) {
    std::vector<int64_t> v(size_t(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
  }
};

// ---- replays of captured datagrams ----

struct ReplayCase {
  const char* name;
  uint32_t frames;      // frames 0 .. frames - 1 of the running stream, one fragment each
  int64_t streamStepUs; // stream time between them
  uint32_t captured;    // the frame whose datagram is replayed
  Millis replayEvery;   // 0: in one burst; else the aircraft is silent (a radio stall) meanwhile
};

class GateReplay : public GateStray, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(GateReplay, ReplayedCaptureNeitherResetsNorRedirectsNorDelivers) {
  const ReplayCase& c = GetParam();
  Bytes capture;
  for (uint32_t f = 0; f < c.frames; ++f) {
    auto d = makeFrame(f, int64_t(f) * c.streamStepUs);
    if (f == c.captured) capture = d[0];
    feedAll(d);
    clock.advance(kFrameInterval);
  }
  // A burst, longer than any run of refusals the aircraft's own traffic makes.
  for (int i = 0; i < 40; ++i) {
    (void)feed(capture, kReplayer);
    clock.advance(c.replayEvery);
  }
  feedAll(makeFrame(c.frames, int64_t(c.frames) * c.streamStepUs));

  EXPECT_EQ(delivered, frames(0, c.frames));  // no stale frame, nothing lost
  EXPECT_EQ(stats().lostFrames, 0u);
  EXPECT_TRUE(acksOnlyTo(aircraft));
  EXPECT_EQ(parseFragmentAck(socket.sent.back().bytes)->frag_seq, fragmenter.nextFragSeq - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, GateReplay,
    ::testing::Values(ReplayCase{"stillInTheWindow", 20, 40'000, 18, Millis(0)},
                      ReplayCase{"secondsOld", 200, 40'000, 0, Millis(0)},
                      ReplayCase{"behindTheFrameWindow", 100, 0, 0, Millis(0)},
                      ReplayCase{"behindTheFragmentWindow", 4200, 0, 0, Millis(0)},
                      // 40 replays 40 ms apart: longer than any wait for a restart.
                      ReplayCase{"recentDuringARadioStall", 20, 40'000, 18, kFrameInterval},
                      ReplayCase{"secondsOldDuringARadioStall", 200, 40'000, 0, kFrameInterval},
                      ReplayCase{"behindTheFragmentWindowDuringARadioStall", 4200, 0, 0, kFrameInterval}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateStray, ReplaysBetweenEveryFragmentLeaveMultiFragmentFramesWhole) {
  const Bytes old = makeFrame(0, 0)[0];
  ASSERT_TRUE(feed(old).ok());
  Bytes recent = old;
  for (uint32_t f = 1; f <= 500; ++f) {
    clock.advance(kFrameInterval);
    const auto d = makeFrame(f, 6'000'000 + int64_t(f) * 40'000, 3);
    for (const Bytes& fragment : d) {
      ASSERT_TRUE(feed(fragment).ok());
      (void)feed(old, kReplayer);     // seconds old
      (void)feed(recent, kReplayer);  // of the frame before
    }
    recent = d[0];
  }
  EXPECT_EQ(delivered, frames(0, 500));
  EXPECT_TRUE(acksOnlyTo(aircraft));
}

// ---- the aircraft's own late resends ----

class GateLateResends : public GateStray, public ::testing::WithParamInterface<size_t> {};

TEST_P(GateLateResends, AfterARadioStallAreNoRestart) {
  const size_t perFrame = GetParam();
  std::vector<Bytes> lost;
  for (uint32_t f = 0; f <= 100; ++f) {
    auto d = makeFrame(f, int64_t(f) * 40'000, perFrame);
    if (f >= 8 && f < 40)
      lost.insert(lost.end(), d.begin(), d.end());  // sent during the stall, never arrived
    else
      feedAll(d);
    clock.advance(kFrameInterval);
  }
  // The aircraft resends what was never acknowledged, all at once: by now their frames
  // lie behind the frame window.
  for (const Bytes& d : lost) (void)feed(d);
  feedAll(makeFrame(101, 101 * 40'000, perFrame));

  std::vector<int64_t> expected = frames(0, 7);
  for (int64_t f : frames(40, 101)) expected.push_back(f);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(stats().lostFrames, 32u);
}

INSTANTIATE_TEST_SUITE_P(FragmentsPerFrame, GateLateResends, ::testing::Values(size_t(1), size_t(3)));

// ---- a restarted aircraft ----

struct StrayRestartCase {
  const char* name;
  uint32_t oldFirstFragSeq;  // the running stream's first fragment number
  size_t oldPerFrame;        // its fragments per frame
  uint32_t newFirstFragSeq;  // the restarted aircraft's first fragment number
  int64_t newStreamTs;       // and its first stream time (the running one ends near 14 s)
  bool linkReportsRestart;   // the aircraft's link has seen it restart
  bool followed;             // false: refused throughout, as a replay of an earlier flight
};

class GateRestart : public GateStray, public ::testing::WithParamInterface<StrayRestartCase> {};

TEST_P(GateRestart, NewNumberingIsFollowedAtOnceWhenItCarriesNews) {
  const StrayRestartCase& c = GetParam();
  fragmenter.nextFragSeq = c.oldFirstFragSeq;
  for (uint32_t f = 0; f < 100; ++f) {
    feedAll(makeFrame(f, 10'000'000 + int64_t(f) * 40'000, c.oldPerFrame));
    clock.advance(kFrameInterval);
  }
  const size_t oldAcks = socket.sent.size();
  if (c.linkReportsRestart) gate.noteSenderRestarted(NodeAddress(kNode));

  // The aircraft restarts and sends from a new port: frames from 0, every 40 ms.
  const Endpoint restarted{"127.0.0.1", 5556};
  fragmenter.nextFragSeq = c.newFirstFragSeq;
  for (uint32_t f = 0; f < 60; ++f) {
    const auto d = makeFrame(f, c.newStreamTs + int64_t(f) * 40'000);
    EXPECT_EQ(feed(d[0], restarted).ok(), c.followed) << "frame " << f;
    clock.advance(kFrameInterval);
  }

  std::vector<int64_t> expected = frames(0, 99);
  if (c.followed) {
    for (int64_t f : frames(0, 59)) expected.push_back(f);
  }
  EXPECT_EQ(delivered, expected);
  ASSERT_EQ(socket.sent.size(), oldAcks + (c.followed ? 60 : 0));
  EXPECT_EQ(socket.sent.back().port, c.followed ? restarted.port : aircraft.port);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GateRestart,
    ::testing::Values(
        StrayRestartCase{"streamTimeJumpsBack", 0, 1, 0, 0, false, false},
        StrayRestartCase{"streamTimeJumpsBackReportedByTheLink", 0, 1, 0, 0, true, true},
        StrayRestartCase{"renumberedOntoTheSamePlaces", 0, 1, 0, 14'000'000, false, true},
        StrayRestartCase{"renumberedBehindTheWindow", 10'000, 1, 0, 14'000'000, false, true},
        StrayRestartCase{"renumberedIntoTheWindow", 0, 2, 0, 14'000'000, false, true},
        StrayRestartCase{"renumberedFarAhead", 0, 1, 100'000, 14'000'000, false, true},
        StrayRestartCase{"framesRenumbered", 0, 1, 100, 14'000'000, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Captures of the numbering before a restart, replayed once the restarted numbering runs:
// their numbers lie ahead of the new ones and their stream times within 5 s of the new,
// yet they belong to the numbering that the restart ended.
TEST_F(GateStray, TheNumberingBeforeARestartIsRefusedOnceTheNewOneRuns) {
  std::vector<Bytes> captured;
  for (uint32_t f = 0; f < 100; ++f) {
    auto d = makeFrame(f, 10'000'000 + int64_t(f) * 40'000);
    feedAll(d);
    captured.push_back(d[0]);
    clock.advance(kFrameInterval);
  }
  const Endpoint restarted{"127.0.0.1", 5556};
  fragmenter.nextFragSeq = 0;
  for (uint32_t f = 0; f < 3; ++f) {
    feedAll(makeFrame(f, 14'000'000 + int64_t(f) * 40'000), restarted);
    clock.advance(kFrameInterval);
  }
  const size_t acks = socket.sent.size();
  for (uint32_t f : {3u, 10u, 50u, 99u}) EXPECT_FALSE(feed(captured[f], kReplayer).ok()) << "frame " << f;
  EXPECT_EQ(socket.sent.size(), acks);

  // The restarted aircraft goes on, numbered on from where it was, and keeps its acks.
  for (uint32_t f = 3; f < 6; ++f) feedAll(makeFrame(f, 14'000'000 + int64_t(f) * 40'000), restarted);
  std::vector<int64_t> expected = frames(0, 99);
  for (int64_t f : frames(0, 5)) expected.push_back(f);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(socket.sent.size(), acks + 3);
  EXPECT_EQ(socket.sent.back().port, restarted.port);
  EXPECT_TRUE(std::none_of(socket.sent.begin(), socket.sent.end(),
                           [](const auto& s) { return s.address == kReplayer.address; }));
}

// ---- stream times at the ends of their range ----

struct StreamTimeCase {
  const char* name;
  int64_t first;
  int64_t second;
  bool sameStream;  // false: more than 5 s back, refused as not of the running stream
};

class GateStreamTime : public GateStray, public ::testing::WithParamInterface<StreamTimeCase> {};

TEST_P(GateStreamTime, JumpBackIsMeasuredWithoutOverflow) {
  const StreamTimeCase& c = GetParam();
  feedAll(makeFrame(0, c.first));
  const Status s = feed(makeFrame(1, c.second)[0]);
  EXPECT_EQ(s.ok(), c.sameStream);
  EXPECT_EQ(delivered, c.sameStream ? frames(0, 1) : frames(0, 0));
  EXPECT_EQ(socket.sent.size(), c.sameStream ? 2u : 1u);
  EXPECT_EQ(stats().lostFrames, 0u);
}

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Ends, GateStreamTime,
    ::testing::Values(StreamTimeCase{"backExactlyFiveSeconds", 0, -5'000'000, true},
                      StreamTimeCase{"backJustOverFiveSeconds", 0, -5'000'001, false},
                      StreamTimeCase{"minThenMin", kMin, kMin, true},
                      StreamTimeCase{"minThenMax", kMin, kMax, true},
                      StreamTimeCase{"minPlusFiveSecondsThenMin", kMin + 5'000'000, kMin, true},
                      StreamTimeCase{"minPlusJustOverThenMin", kMin + 5'000'001, kMin, false},
                      StreamTimeCase{"maxThenMax", kMax, kMax, true},
                      StreamTimeCase{"maxThenFiveSecondsBack", kMax, kMax - 5'000'000, true},
                      StreamTimeCase{"maxThenJustOverBack", kMax, kMax - 5'000'001, false},
                      StreamTimeCase{"maxThenMin", kMax, kMin, false},
                      StreamTimeCase{"zeroThenMax", 0, kMax, true},
                      StreamTimeCase{"minusOneThenMin", -1, kMin, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
