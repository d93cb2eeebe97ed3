// The video gate's freshness rule (docs/link-freshness.md) as one table: each row a run
// of the aircraft's video (its resends, silences and a restart of its sender), copies
// replayed from other hosts and absurd values, on the fake clock in 40 ms steps; then what
// the gate delivered, where it sent its acknowledgements and whether they stayed true.
// Beside the table: the aircraft's late resends after a stall, and the clock arithmetic
// at the ends of the stream time's range.
//
// The aircraft sends one frame a step, its stream time its own clock (microseconds since
// its video sender started); each frame's VideoData carries its run and number.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include "kelvane/video_gate/tests/gate_fixture.h"

namespace {

using namespace gate_testing;

constexpr Millis kStep{40};
constexpr int64_t kStepUs = 40'000;
const Endpoint kReplayer{"10.6.6.6", 6666};
Endpoint replayerNumber(int i) { return Endpoint{"10.6.6." + std::to_string(1 + i % 200), uint16_t(6000 + i)}; }

int64_t mark(int run, uint32_t frame) { return int64_t(run) * 10'000'000 + frame; }

class GateStray : public GateTest {
 protected:
  // The sealed fragments of frame `frameSeq` (its VideoData carries `ts`), numbered on by
  // the fragmenter.
  std::vector<SealedFragment> makeFrame(VideoFragmenter& f, uint32_t frameSeq, int64_t ts, int64_t streamTs,
                                        size_t fragments = 1) {
    VideoData d = videoData(ts);
    if (fragments > 1) {
      d.payload.resize((fragments - 1) * 1200 + 100);
      for (size_t i = 0; i < d.payload.size(); ++i) d.payload[i] = uint8_t(ts * 31 + int64_t(i));  // each frame its own
    }
    f.nextFrameSeq = frameSeq;
    auto out = f.fragmentFrame(VideoFragmenter::frameBytes(d), streamTs);
    EXPECT_EQ(out.size(), fragments);
    return out;
  }
  std::vector<Bytes> makeFrame(uint32_t frameSeq, int64_t streamTs, size_t fragments = 1) {
    std::vector<Bytes> out;
    for (auto& f : makeFrame(fragmenter, frameSeq, frameSeq, streamTs, fragments)) out.push_back(std::move(f.datagram));
    return out;
  }
  void feedAll(const std::vector<Bytes>& datagrams, const Endpoint& from = aircraft) {
    for (const Bytes& d : datagrams) ASSERT_TRUE(feed(d, from).ok());
  }
  static std::vector<int64_t> frames(int64_t first, int64_t last) {
    std::vector<int64_t> v(size_t(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
  }
};

// ---- the table ----

enum class Video {
  sends,
  silent,
  stalls,                // sends, and a radio stall loses every fragment: its numbering runs on
  restarts,              // its video sender restarts: numbering and stream time from 0, a new port
  resendsEveryTenth,     // sends, and every tenth frame one fragment again, stamped at the resend
  sendsOneAbsurdFragment,  // sends, and at the phase's start one fragment of stream time INT64_MAX
  losesEveryTenth,       // sends, and one fragment of every tenth frame is lost on the way
  sendsOneOversizedFragment,  // sends, and at the phase's start one authenticated fragment of 64 KB
  // sends over a path that duplicates every fifth fragment, swaps each frame's first two
  // and lets every seventh frame arrive after the next one
  sendsOverADisorderlyPath,
};
enum class Copies {
  none,
  thisFlight,     // the fragments captured in the row's first phase
  beforeStart,    // fragments of the aircraft's 10 s before the station started
  earlierFlight,  // an earlier, longer flight: its stream times 60 s on
  oneCaptureAgain,  // the first fragment of this flight, again and again
};

struct Phase {
  int steps;
  Video video;
  Copies copies = Copies::none;
  int replayers = 1;
  bool betweenFragments = false;  // a copy after each of the aircraft's fragments, not after each frame
  uint32_t restartedFragSeq = 0;  // where a restarted sender numbers its fragments from
  // The copies of this flight, from the phase's start on, are those the aircraft sent this
  // many steps before (0: they go on from where they were).
  int copiesLagSteps = 0;
};

struct GateRow {
  const char* name;
  std::vector<Phase> phases;
  size_t fragmentsPerFrame = 1;
  uint32_t firstFrame = 0;  // the aircraft's first frame number
  // The longest time while the aircraft sends in which none of its fragments is
  // acknowledged to it (from a phase's start where it starts sending).
  int maxDeafMs = 0;
  size_t staleAllowed = 0;          // frames delivered that the aircraft did not just send
  size_t acksToReplayersAllowed = 0;
  uint64_t lostFrames = 0;
  int64_t duplicates = -1;  // -1: not checked
  // The aircraft's stream takes over again after copies: a new stream to the gate, whose
  // acknowledgements no longer cover what came before.
  bool acksStartOver = false;
  int clockDriftPermille = 0;  // how much faster the aircraft's clock runs than the station's
  int senderUpMs = 10'000;     // how long the aircraft's video sender has run when the station starts
  // The most the process's heap may grow over the row (0: not checked).
  size_t maxHeapGrowth = 0;
};

void PrintTo(const GateRow& row, std::ostream* os) { *os << row.name; }

class GateFreshness : public GateStray, public ::testing::WithParamInterface<GateRow> {
 protected:
  void SetUp() override {
    sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([this](const VideoData& d) {
      _delivered.push_back({d.timestamp, _nowMs});
    });
    // Captures: the aircraft's 10 s before the station started, and an earlier flight that
    // ran longer (its stream times 60 s on, its numbers 20000 on).
    VideoFragmenter before(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200);
    for (uint32_t f = 0; f < 250; ++f) {
      for (auto& s : makeFrame(before, f, mark(0, f), int64_t(f) * kStepUs, row().fragmentsPerFrame))
        _beforeStart.push_back(std::move(s.datagram));
    }
    VideoFragmenter earlier(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200);
    earlier.nextFragSeq = 20000;
    for (uint32_t f = 0; f < 100; ++f) {
      for (auto& s : makeFrame(earlier, 1500 + f, mark(9, f), 60'000'000 + int64_t(f) * kStepUs, row().fragmentsPerFrame))
        _earlierFlight.push_back(std::move(s.datagram));
    }
    _senderStartMs = -row().senderUpMs;
    fragmenter.nextFrameSeq = row().firstFrame;
    _frame = row().firstFrame;
  }

  const GateRow& row() const { return GetParam(); }
  int64_t streamTimeNow() const { return int64_t(_nowMs - _senderStartMs) * (1000 + row().clockDriftPermille); }

  void run() {
    _heapAtStart = mallinfo2().uordblks;
    for (size_t p = 0; p < row().phases.size(); ++p) {
      const Phase& phase = row().phases[p];
      if (phase.video == Video::restarts) {
        fragmenter.restart();
        fragmenter.nextFragSeq = phase.restartedFragSeq;
        _frame = 0;
        ++_run;
        _senderStartMs = _nowMs;
        _path = Endpoint{"127.0.0.1", uint16_t(_path.port + 1)};
      }
      if (phase.copiesLagSteps > 0)
        _replayed = _thisFlight.size() - std::min(_thisFlight.size(), size_t(phase.copiesLagSteps) * row().fragmentsPerFrame);
      const bool sends = phase.video != Video::silent && phase.video != Video::stalls;
      if (sends && !_sending) _sendingSinceMs = _nowMs;
      _sending = sends;
      for (int t = 0; t < phase.steps; ++t) {
        if (phase.video == Video::sendsOneAbsurdFragment && t == 0) {
          StreamFragment h = header(fragmenter.nextFragSeq++, fragmenter.nextFrameSeq++, 0, 1,
                                    std::numeric_limits<int64_t>::max());
          // From a socket of its own on the aircraft's address: its acknowledgements count
          // neither as the stream's nor as a replayer's.
          (void)feed(fragmenter.seal(h, VideoFragmenter::frameBytes(videoData(mark(8, 0)))), Endpoint{"127.0.0.1", 5599});
        }
        if (sends) sendFrame(phase, p == 0, phase.video == Video::sendsOneOversizedFragment && t == 0);
        if (phase.video == Video::stalls) sendFrame(phase, false);
        if (!phase.betweenFragments || !sends) replay(phase, row().fragmentsPerFrame);
        collectAcks();
        if (sends) _longestDeafMs = std::max(_longestDeafMs, _nowMs - std::max(_sendingSinceMs, _lastAckMs));
        clock.advance(kStep);
        _nowMs += int(kStep.count());
      }
    }
  }

  void check() {
    // Stale: delivered, but not the aircraft's frame of this run sent in the last 500 ms,
    // or delivered twice.
    std::set<int64_t> seen;
    size_t stale = 0;
    for (const auto& [ts, atMs] : _delivered) {
      auto sent = _sentAtMs.find(ts);
      if (sent == _sentAtMs.end() || atMs - sent->second > 500 || !seen.insert(ts).second) ++stale;
    }
    EXPECT_LE(stale, row().staleAllowed) << "stale frames delivered";
    EXPECT_LE(_longestDeafMs, row().maxDeafMs) << "the aircraft was not acknowledged for that long";
    EXPECT_LE(_acksToReplayers, row().acksToReplayersAllowed) << "acknowledgements that went to a replaying host";
    if (!row().acksStartOver) {
      EXPECT_EQ(_forgetfulMasks, 0u) << "acknowledgements whose mask forgot fragments already acknowledged";
    }
    EXPECT_EQ(stats().lostFrames, row().lostFrames);
    if (row().duplicates >= 0) {
      EXPECT_EQ(int64_t(stats().duplicates), row().duplicates);
    }
    // The aircraft's last frame was delivered: its stream is followed at the end.
    EXPECT_TRUE(!_sending || (!_delivered.empty() && _delivered.back().first == mark(_run, _frame - 1)));
    if (row().maxHeapGrowth > 0) {
      EXPECT_LE(mallinfo2().uordblks - std::min(mallinfo2().uordblks, _heapAtStart), row().maxHeapGrowth)
          << "the heap grew by that much";
    }
  }

 private:
  // `oversized`: the frame is one fragment of 64 KB, as only a faulty aircraft sends.
  void sendFrame(const Phase& phase, bool capture, bool oversized = false) {
    const bool resendOne = phase.video == Video::resendsEveryTenth && _frame % 10 == 3;
    const bool loseOne = phase.video == Video::losesEveryTenth && _frame % 10 == 3;
    const int64_t ts = mark(_run, _frame);
    std::vector<SealedFragment> fragments;
    if (oversized) {
      VideoFragmenter big(kNode, 0, *AesGcmCipher::fromKey(kKey), 70'000);
      big.nextFragSeq = fragmenter.nextFragSeq;
      VideoData d = videoData(ts);
      d.payload.assign(64'000, 0x5A);
      big.nextFrameSeq = _frame++;
      fragments = big.fragmentFrame(VideoFragmenter::frameBytes(d), streamTimeNow());
      fragmenter.nextFragSeq = big.nextFragSeq;
    } else {
      fragments = makeFrame(fragmenter, _frame++, ts, streamTimeNow(), row().fragmentsPerFrame);
    }
    _sentAtMs[ts] = _nowMs;
    if (phase.video == Video::sendsOverADisorderlyPath) {
      sendDisorderly(fragments);
      return;
    }
    for (size_t i = 0; i < fragments.size(); ++i) {
      const SealedFragment& f = fragments[i];
      if (capture) _thisFlight.push_back(f.datagram);
      if (!(loseOne && i == fragments.size() / 2) && phase.video != Video::stalls) (void)feed(f.datagram, _path);
      if (phase.betweenFragments) replay(phase, 1);
    }
    // Sent again 20 ms on, stamped then: the gate has had it, so it is a duplicate.
    if (resendOne) {
      (void)feed(fragmenter.resend(fragments.back(), streamTimeNow() + 20'000).datagram, _path);
      ++_resends;
    }
  }
  void sendDisorderly(std::vector<SealedFragment>& fragments) {
    if (fragments.size() > 1) std::swap(fragments[0], fragments[1]);
    std::vector<Bytes> onTheWay;
    for (const SealedFragment& f : fragments) {
      onTheWay.push_back(f.datagram);
      if (_disorderly++ % 5 == 2) onTheWay.push_back(f.datagram);
    }
    if ((_frame - 1) % 7 == 3) {
      _overtaken = std::move(onTheWay);
      return;
    }
    for (const Bytes& d : onTheWay) (void)feed(d, _path);
    for (const Bytes& d : std::exchange(_overtaken, {})) (void)feed(d, _path);
  }
  void replay(const Phase& phase, size_t count) {
    const std::vector<Bytes>* source = phase.copies == Copies::thisFlight      ? &_thisFlight
                                       : phase.copies == Copies::beforeStart   ? &_beforeStart
                                       : phase.copies == Copies::earlierFlight ? &_earlierFlight
                                                                               : nullptr;
    if (phase.copies == Copies::oneCaptureAgain && !_thisFlight.empty()) (void)feed(_thisFlight[0], kReplayer);
    if (!source || source->empty()) return;
    // In the captured order.
    for (size_t i = 0; i < count; ++i) {
      (void)feed((*source)[_replayed % source->size()], replayerNumber(int(_replayed % size_t(phase.replayers))));
      ++_replayed;
    }
  }
  void collectAcks() {
    for (const auto& s : socket.sent) {
      if (Endpoint{s.address, s.port} != _path) {
        if (s.address != aircraft.address) ++_acksToReplayers;
        continue;
      }
      auto ack = parseFragmentAck(s.bytes);
      ASSERT_TRUE(ack.has_value());
      _lastAckMs = _nowMs;
      std::set<uint32_t>& acked = _acked[_run];
      for (uint32_t i = 1; i <= 32 && i <= ack->frag_seq; ++i)
        if (acked.count(ack->frag_seq - i) && !(ack->ack_mask >> (i - 1) & 1)) ++_forgetfulMasks;
      acked.insert(ack->frag_seq);
    }
    socket.sent.clear();
  }

  std::vector<Bytes> _thisFlight, _beforeStart, _earlierFlight;
  std::vector<Bytes> _overtaken;  // a frame's datagrams that the next frame overtakes
  size_t _disorderly = 0;
  std::vector<std::pair<int64_t, int>> _delivered;  // mark, when
  std::map<int64_t, int> _sentAtMs;
  std::map<int, std::set<uint32_t>> _acked;
  Endpoint _path = aircraft;
  int _run = 1;
  uint32_t _frame = 0;
  int _nowMs = 0, _senderStartMs = 0, _sendingSinceMs = 0, _lastAckMs = 0, _longestDeafMs = 0;
  bool _sending = false;
  size_t _replayed = 0, _acksToReplayers = 0, _forgetfulMasks = 0, _resends = 0, _heapAtStart = 0;
};

TEST_P(GateFreshness, WhatTheGateDeliversAndAcknowledges) {
  run();
  check();
}

using V = Video;
using C = Copies;

INSTANTIATE_TEST_SUITE_P(
    Rows, GateFreshness,
    ::testing::Values(
        // The aircraft's resend of a fragment the gate has had, stamped at the resend: a
        // duplicate, acknowledged again; nothing restarts and no mask forgets.
        GateRow{"resentFragmentsStampedAtTheResend", {{300, V::resendsEveryTenth}}, 3, 0, 0, 0, 0, 0, 30},
        // The path duplicates, reorders within a frame and lets a frame overtake another:
        // every frame delivered once, nothing lost, each copy on the way a duplicate.
        GateRow{"disorderlyPath", {{300, V::sendsOverADisorderlyPath}}, 3, 0, 40, 0, 0, 0, 180},
        // Its video sender restarts while the link runs: followed within a second of its
        // last fragment, whether its new numbers fall on the old ones, behind the window or
        // far ahead, and its first frame counts no lost frames.
        GateRow{"videoSenderRestarts", {{75, V::sends}, {5, V::silent}, {75, V::restarts}}, 1, 0, 1000},
        GateRow{"videoSenderRestartsAtOnce", {{75, V::sends}, {75, V::restarts}}, 3, 0, 1000},
        GateRow{"videoSenderRestartsHalfASecondAfterAnEightSecondFlight", {{200, V::sends}, {13, V::silent}, {75, V::restarts}},
                3, 0, 1000},
        GateRow{"videoSenderRestartsAfterALongFlight", {{4200, V::sends}, {5, V::silent}, {75, V::restarts}}, 1, 0, 1000},
        GateRow{"videoSenderRestartsNumberedFarAhead",
                {{75, V::sends}, {5, V::silent}, {75, V::restarts, C::none, 1, false, 100'000}}, 1, 0, 1000},
        // ... and after a run that lost fragments, whose places the new run's fragments would
        // fill: the sender up since the station started, so that both runs' clocks lie within
        // 5 s, as they do after a run of a few seconds.
        GateRow{"videoSenderRestartsAfterLoss", {{75, V::losesEveryTenth}, {75, V::restarts}}, 1, 0, 1000, 0, 0, 35, -1,
                false, 0, 0},
        GateRow{"videoSenderRestartsAfterLossAndALongerRun", {{100, V::losesEveryTenth}, {5, V::silent}, {75, V::restarts}},
                1, 0, 1000, 0, 0, 50, -1, false, 0, 0},
        GateRow{"videoSenderRestartsAfterLossWithFramesOfThree", {{75, V::losesEveryTenth}, {75, V::restarts}}, 3, 0, 1000,
                0, 0, 35, -1, false, 0, 0},
        GateRow{"firstFrameAfterARestart", {{50, V::sends}, {30, V::silent}, {50, V::restarts}}, 1, 42'566'968},
        // ... and copies of the stream its restart ended, replayed as the new one starts, are
        // refused, though their clock is the fresher.
        GateRow{"endedStreamReplayedAfterARestart", {{75, V::sends}, {30, V::silent}, {75, V::restarts, C::thisFlight, 3}}},
        // An earlier, longer flight's video (later stream times) while the aircraft flies.
        GateRow{"earlierLongerFlightWhileFlying", {{50, V::sends}, {250, V::sends, C::earlierFlight, 3}}, 3},
        // Copies of this flight while it goes on: in the windows, between every fragment,
        // seconds old, behind the fragment window.
        GateRow{"thisFlightReplayedWhileFlying", {{20, V::sends}, {200, V::sends, C::thisFlight, 20}}},
        GateRow{"thisFlightReplayedBetweenEveryFragment", {{20, V::sends}, {200, V::sends, C::thisFlight, 2, true}}, 3},
        GateRow{"thisFlightReplayedSecondsLater", {{200, V::sends}, {200, V::sends, C::thisFlight, 1, true}}, 3},
        GateRow{"thisFlightReplayedBehindTheFragmentWindow", {{100, V::sends}, {4200, V::sends}, {100, V::sends, C::thisFlight}}},
        // Through a radio stall: one capture again and again, or recent copies: nothing.
        GateRow{"oneCaptureThroughAStall", {{30, V::sends}, {40, V::silent, C::oneCaptureAgain}, {30, V::sends, C::oneCaptureAgain}}},
        GateRow{"recentCopiesThroughAStall", {{30, V::sends}, {40, V::silent, C::thisFlight}, {60, V::sends, C::thisFlight}}},
        // Copies of the aircraft's earlier minutes (a clock 10 s late) replayed through a
        // stall of more than a second: followed while it lasts, and the aircraft's own
        // stream, the fresher, takes over again when it comes back.
        GateRow{"olderCopiesThroughAStall", {{30, V::sends}, {40, V::silent, C::beforeStart}, {60, V::sends, C::beforeStart}},
                1, 0, 40, 17, 17, 0, -1, true},
        // ... and copies of this flight 3 s late, within the clock's tolerance (60 fragments a
        // frame: the window holds less than 3 s, as it does for high-definition video): the
        // aircraft, the fresher, takes over at once, whether its numbers ran on through a
        // radio stall (beyond the copies' window) or stood while its video was off for longer
        // (within it).
        GateRow{"recentOlderCopiesThroughAStall",
                {{150, V::sends}, {38, V::stalls, C::thisFlight, 1, false, 0, 100}, {60, V::sends, C::thisFlight}}, 60, 0, 0, 14, 840, 0,
                -1, true},
        GateRow{"recentOlderCopiesWhileItsVideoIsOffLonger",
                {{150, V::sends}, {80, V::silent, C::thisFlight, 1, false, 0, 100}, {60, V::sends, C::thisFlight}}, 60, 0, 0, 56, 3360, 20,
                -1, true},
        // The station starts while copies of the aircraft's earlier 10 s come: the first
        // is followed, and the aircraft's own stream, the fresher, takes over at once.
        GateRow{"copiesBeforeTheAircraftAtStart", {{1, V::silent, C::beforeStart}, {200, V::sends, C::beforeStart, 4}}, 3, 0,
                0, 1, 3},
        // A faulty aircraft: one fragment of stream time INT64_MAX, in flight and first of
        // all (then it starts the stream, which falls silent after it).
        GateRow{"absurdStreamTimeInFlight", {{50, V::sends}, {50, V::sendsOneAbsurdFragment}}},
        GateRow{"absurdStreamTimeFirst", {{50, V::sendsOneAbsurdFragment}}, 1, 0, 1040, 1},
        // An aircraft whose clock runs 2 % fast: its stream times leave the gate's first
        // reading of its clock by 5 s after some four minutes, and are followed throughout.
        GateRow{"aircraftClockRunsFast", {{7000, V::sends}}, 1, 0, 0, 0, 0, 0, -1, false, 20},
        // A faulty aircraft: one fragment of 64 KB, then honest video. It costs its own bytes,
        // not a 64 KB buffer for each later fragment.
        GateRow{"oneOversizedFragment", {{20, V::sends}, {300, V::sendsOneOversizedFragment}}, 3, 0, 0, 0, 0, 0, -1, false, 0,
                10'000, 4 << 20},
        // The first frame after the start counts no lost frames.
        GateRow{"firstFrameNumberedHigh", {{50, V::sends}}, 1, 42'566'968}),
    [](const auto& info) { return std::string(info.param.name); });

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
    clock.advance(kStep);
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

// ---- the clock at the ends of the stream time's range ----

struct StreamTimeCase {
  const char* name;
  int64_t first;
  int64_t second;
  bool sameStream;  // false: more than 5 s off the stream's clock, refused
};

class GateStreamTime : public GateStray, public ::testing::WithParamInterface<StreamTimeCase> {};

// A stream started at one stream time, then a frame at another, at the same moment: taken
// only when it keeps the stream's clock.
TEST_P(GateStreamTime, ClockIsMeasuredWithoutOverflow) {
  const StreamTimeCase& c = GetParam();
  feedAll(makeFrame(0, c.first));
  feedAll(makeFrame(1, c.first));
  (void)feed(makeFrame(2, c.second)[0]);
  EXPECT_EQ(delivered, c.sameStream ? frames(0, 2) : frames(0, 1));
  EXPECT_EQ(socket.sent.size(), c.sameStream ? 3u : 2u);
  EXPECT_EQ(stats().lostFrames, 0u);
}

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Ends, GateStreamTime,
    ::testing::Values(StreamTimeCase{"backExactlyFiveSeconds", 0, -5'000'000, true},
                      StreamTimeCase{"backJustOverFiveSeconds", 0, -5'000'001, false},
                      StreamTimeCase{"onExactlyFiveSeconds", 0, 5'000'000, true},
                      StreamTimeCase{"onJustOverFiveSeconds", 0, 5'000'001, false},
                      StreamTimeCase{"minThenMin", kMin, kMin, true},
                      StreamTimeCase{"minThenMax", kMin, kMax, false},
                      StreamTimeCase{"minPlusFiveSecondsThenMin", kMin + 5'000'000, kMin, true},
                      StreamTimeCase{"maxThenMax", kMax, kMax, true},
                      StreamTimeCase{"maxThenFiveSecondsBack", kMax, kMax - 5'000'000, true},
                      StreamTimeCase{"maxThenJustOverBack", kMax, kMax - 5'000'001, false},
                      StreamTimeCase{"maxThenMin", kMax, kMin, false},
                      StreamTimeCase{"zeroThenMax", 0, kMax, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
