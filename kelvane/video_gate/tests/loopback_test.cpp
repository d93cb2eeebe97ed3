// The gate and the player against the test peer's video sender over 127.0.0.1, with
// seeded loss, duplication, reordering and captures replayed from another host; the
// sender resends what was not acknowledged.

#include <gtest/gtest.h>

#include <QFile>
#include <QVideoFrame>
#include <QVideoSink>

#include "kelvane/video_gate/tests/event_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/video/test_clip.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"
#include "kelvane/video_gate/video_gate_service.h"
#include "testkit/video/video_sender.h"

namespace {

constexpr uint32_t kNode = 0x00C0FFEE;
const Bytes kKey(32, 0x5A);

struct LoopbackCase {
  const char* name;
  LinkFaults faults;
};

class VideoLoopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(VideoLoopback, DecodedPicturesArriveUnderLoss) {
  CameraStateNotifier camera;
  VideoGateService gate(camera, Clock::system());
  ASSERT_TRUE(gate.addStream(NodeAddress(kNode), 0, kKey).ok());
  ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
  QVideoSink sink;
  PlayerVideoController controller(camera);
  controller.setVideoSink(&sink);
  ASSERT_TRUE(QCoro::waitFor(controller.init()).ok());
  QCoro::waitFor(controller.addDataSource(gate.getVideoStream(NodeAddress(kNode), 0)));
  int64_t delivered = 0;
  bool inOrder = true;
  int64_t lastTimestamp = -1;
  auto counter = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData& d) {
    ++delivered;
    inOrder = inOrder && d.timestamp > lastTimestamp;
    lastTimestamp = d.timestamp;
  });

  auto clip = encodeTestClipH264(640, 360, 20, 10);
  ASSERT_TRUE(clip.ok());
  VideoSender sender(VideoFragmenter(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200), GetParam().faults,
                     *gate.boundPort());
  ASSERT_TRUE(sender.bind());

  int64_t ts = 0;
  for (const auto& f : *clip) {
    sender.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(f.data, f.keyFrame, ts)), ts);
    ts += 33'333;
    // Resend what was not acknowledged, a few rounds, then give up on it.
    for (int round = 0; round < 10 && sender.unacknowledged() > 0; ++round) {
      runEventsUntil([&] { return sender.unacknowledged() == 0; }, 20);
      if (sender.unacknowledged() > 0) sender.resendUnacknowledged();
    }
    sender.forgetUnacknowledged();
  }
  const bool clean = GetParam().faults.loss == 0 && GetParam().faults.reorder == 0;
  // Under reordering the stream's very first fragments may come after a later one, which
  // then opens the window: that first frame is lost, and the frames up to 5 behind it
  // wait for a key frame or a jump of more than 5.
  const int64_t atLeast = clean ? int64_t(clip->size()) : int64_t(clip->size()) - 6;
  runEventsUntil([&] { return delivered == int64_t(clip->size()); }, 300);
  EXPECT_GE(delivered, atLeast);
  EXPECT_TRUE(inOrder);
  if (GetParam().faults.replay > 0) {
    EXPECT_GT(sender.replayed(), 0u);
    EXPECT_EQ(sender.receivedByReplayer(), 0u);  // every ack went to the aircraft
  }
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(640, 360); }));
  EXPECT_EQ(controller.videoSize().value(), (VideoSize{640, 360}));
  EXPECT_NEAR(camera.value().aspectRatio, 640.0 / 360.0, 1e-9);
  EXPECT_EQ(sender.malformedAcks(), 0u);
  EXPECT_GT(sender.acks().size(), 0u);
  const auto stats = gate.getStreamsStats().at(0);
  EXPECT_TRUE(stats.isActive);
  if (clean) {
    EXPECT_EQ(stats.lostFrames, 0u);
  }
  if (GetParam().faults.duplicate > 0 || GetParam().faults.loss > 0) {
    EXPECT_GT(stats.duplicates, 0u);  // duplicates, and resends of fragments whose ack was lost
  }
  QCoro::waitFor(controller.stop());
  gate.stop();
}

INSTANTIATE_TEST_SUITE_P(Faults, VideoLoopback,
                         ::testing::Values(LoopbackCase{"clean", LinkFaults{1, 0, 0, 0}},
                                           LoopbackCase{"lossDupReorder", LinkFaults{7, 0.1, 0.05, 0.1}},
                                           LoopbackCase{"heavyLoss", LinkFaults{11, 0.3, 0.1, 0.3}},
                                           LoopbackCase{"replays", LinkFaults{5, 0, 0, 0, 0.5}},
                                           LoopbackCase{"replaysUnderLoss", LinkFaults{13, 0.1, 0.05, 0.1, 0.3}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Captures replayed from another host over 127.0.0.1 while the test peer's aircraft sends
// (one fragment a frame, every frame acknowledged before the next). The gate runs on the
// fake clock: a radio stall is the clock moving with nothing from the aircraft.
class ReplayLoopback : public ::testing::Test {
 protected:
  static constexpr int64_t kFrameUs = 33'333;

  ReplayLoopback() : gate(camera, clock) {}
  void SetUp() override {
    ASSERT_TRUE(gate.addStream(NodeAddress(kNode), 0, kKey).ok());
    ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
    sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([this](const VideoData& d) { delivered.push_back(d.timestamp); });
    aircraft = std::make_unique<VideoSender>(VideoFragmenter(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200), LinkFaults{},
                                             *gate.boundPort());
    ASSERT_TRUE(aircraft->bind());
    ASSERT_TRUE(replayer.bind(QHostAddress::LocalHost, 0));
  }
  void TearDown() override { gate.stop(); }

  // One small frame whose VideoData carries its stream time as its time stamp.
  static Bytes frameBytes(int64_t streamTs) {
    return VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(Bytes{0, 0, 0, 1, 0x41, 0x9A}, false, streamTs));
  }
  // The aircraft's next frame; true once the gate has acknowledged it.
  bool aircraftFrame(int64_t streamTs) {
    const size_t acks = aircraft->acks().size();
    aircraft->sendFrame(frameBytes(streamTs), streamTs);
    return runEventsUntil([&] { return aircraft->acks().size() > acks; }, 2000);
  }
  void replay(const Bytes& datagram) {
    replayer.writeDatagram(reinterpret_cast<const char*>(datagram.data()), qint64(datagram.size()), QHostAddress::LocalHost,
                           *gate.boundPort());
  }
  // Replays a capture of a fragment the gate holds and waits until it is handled (as a
  // duplicate): then so is everything sent before it.
  bool settle(const Bytes& heldCapture) {
    const uint64_t duplicates = gate.getStreamsStats().at(0).duplicates;
    replay(heldCapture);
    return runEventsUntil([&] { return gate.getStreamsStats().at(0).duplicates > duplicates; }, 2000);
  }
  // Acknowledgements that reached the replaying host (all sent before the aircraft's last).
  size_t acksToReplayer() {
    while (replayer.hasPendingDatagrams()) {
      char byte;
      if (replayer.readDatagram(&byte, 1) < 0) break;
      ++_replayerAcks;
    }
    return _replayerAcks;
  }
  // Frames of a flight, one fragment each, as captured on the way: 30 fps from `firstTs`.
  static std::vector<Bytes> flight(int frames, int64_t firstTs) {
    VideoFragmenter f(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200);
    std::vector<Bytes> out;
    for (int i = 0; i < frames; ++i) {
      const int64_t ts = firstTs + i * kFrameUs;
      out.push_back(std::move(f.fragmentFrame(frameBytes(ts), ts).at(0).datagram));
    }
    return out;
  }
  static std::vector<int64_t> times(int frames, int64_t firstTs) {
    std::vector<int64_t> v;
    for (int i = 0; i < frames; ++i) v.push_back(firstTs + i * kFrameUs);
    return v;
  }

  FakeClock clock;
  CameraStateNotifier camera;
  VideoGateService gate;
  std::unique_ptr<VideoSender> aircraft;
  QUdpSocket replayer;
  std::vector<int64_t> delivered;
  Subscription sub;

 private:
  size_t _replayerAcks = 0;
};

TEST_F(ReplayLoopback, AnEarlierFlightReplayedFromTheStartLosesToTheAircraft) {
  // The earlier flight ran to 3 s of stream time; the aircraft is now at 20 s.
  const auto earlier = flight(90, 0);
  const int64_t nowTs = 20'000'000;
  // Nothing runs yet: the gate cannot tell the first captures from the aircraft.
  for (int i = 0; i < 10; ++i) replay(earlier[size_t(i)]);
  ASSERT_TRUE(runEventsUntil([&] { return acksToReplayer() == 10; }, 2000));
  for (int i = 0; i < 60; ++i) {
    replay(earlier[size_t(10 + i)]);
    // The aircraft's first fragment waits for its second, which takes the stream over
    // (its clock is the fresher) and has both acknowledged.
    const bool acked = aircraftFrame(nowTs + i * kFrameUs);
    if (i > 0) {
      ASSERT_TRUE(acked) << "aircraft frame " << i << " not acknowledged";
    }
    clock.advance(Micros(kFrameUs));
  }
  // What came before the aircraft's second fragment was followed; nothing after it.
  std::vector<int64_t> expected = times(12, 0);
  for (int64_t t : times(60, nowTs)) expected.push_back(t);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(acksToReplayer(), 12u);
}

TEST_F(ReplayLoopback, OneCaptureReplayedThroughARadioStallChangesNothing) {
  const Bytes capture = flight(30, 0)[12];  // of an earlier flight, or from before the window
  const int64_t firstTs = 20'000'000;
  const Bytes ownLatest = flight(30, firstTs).back();  // as captured from the aircraft
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(aircraftFrame(firstTs + i * kFrameUs));
    clock.advance(Micros(kFrameUs));
  }
  // A stall of 1.5 s; the capture comes again and again meanwhile, and after.
  for (int i = 0; i < 15; ++i) {
    replay(capture);
    ASSERT_TRUE(settle(ownLatest)) << "stalled " << i * 100 << " ms";
    clock.advance(Millis(100));
  }
  const int64_t resumeTs = firstTs + 30 * kFrameUs + 1'500'000;
  for (int i = 0; i < 30; ++i) {
    replay(capture);
    ASSERT_TRUE(aircraftFrame(resumeTs + i * kFrameUs)) << "aircraft frame " << i << " after the stall";
    clock.advance(Micros(kFrameUs));
  }
  std::vector<int64_t> expected = times(30, firstTs);
  for (int64_t t : times(30, resumeTs)) expected.push_back(t);
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(acksToReplayer(), 0u);
  EXPECT_EQ(gate.getStreamsStats().at(0).lostFrames, 0u);
}

}  // namespace

namespace {

// A key frame leaves the aircraft as one burst of fragments, which waits in the gate's
// socket while the station's thread draws a frame. Here it waits while nothing reads:
// a high-definition key frame of 480 KB, then the next frame. Both arrive whole.
TEST(VideoBurst, AKeyFrameSentWhileTheGateIsBusyArrivesWhole) {
  // The room a socket may ask for is the system's limit; below 1 MiB no station holds this.
  QFile limit(QStringLiteral("/proc/sys/net/core/rmem_max"));
  if (limit.open(QIODevice::ReadOnly) && limit.readAll().trimmed().toLongLong() < (1 << 20))
    GTEST_SKIP() << "net.core.rmem_max is below 1 MiB on this system";
  CameraStateNotifier camera;
  VideoGateService gate(camera, Clock::system());
  ASSERT_TRUE(gate.addStream(NodeAddress(kNode), 0, kKey).ok());
  ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
  std::vector<size_t> delivered;
  auto sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData& d) { delivered.push_back(d.payload.size()); });
  VideoSender aircraft(VideoFragmenter(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200), LinkFaults{}, *gate.boundPort());
  ASSERT_TRUE(aircraft.bind());

  Bytes keyFrame(480'000);
  for (size_t i = 0; i < keyFrame.size(); ++i) keyFrame[i] = uint8_t(i * 7 + i / 251);
  const Bytes next{0, 0, 0, 1, 0x41, 0x9A};
  aircraft.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(keyFrame, true, 0)), 0);
  aircraft.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(next, false, 33'333)), 33'333);
  EXPECT_TRUE(runEventsUntil([&] { return delivered.size() == 2; }, 3000)) << delivered.size() << " frames delivered";
  EXPECT_EQ(delivered, (std::vector<size_t>{keyFrame.size(), next.size()}));
  EXPECT_EQ(gate.getStreamsStats().at(0).lostFrames, 0u);
  gate.stop();
}

}  // namespace
