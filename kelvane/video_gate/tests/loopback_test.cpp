// The gate and the player against the test peer's video sender over 127.0.0.1, with
// seeded loss, duplication, reordering and captures replayed from another host; the
// sender resends what was not acknowledged.

#include <gtest/gtest.h>

#include <QVideoSink>

#include "kelvane/video_gate/tests/event_wait.h"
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
  VideoGateService gate(camera);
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
