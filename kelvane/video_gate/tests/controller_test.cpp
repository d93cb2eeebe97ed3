/*
 * Tests the path from a video message to the camera state, the player and the sink. The fixture
 * initialises a controller over a real player; messages then reach it directly through consume or
 * through an attached source stream. Messages without a payload exercise timestamps and player
 * restarts without any decoding, while encoded test clips go through the decoder, so their results
 * are awaited by running the event loop. The last group attaches a second source and checks that
 * nothing of the first is taken for its result.
 */
#include <gtest/gtest.h>

#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

#include "kelvane/video_gate/camera_state.h"
#include "kelvane/video_gate/tests/event_wait.h"
#include "testkit/video/test_clip.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"

namespace {

struct FovCase {
  double horizontal;
  double aspect;
  double vertical;
};

class VerticalFov : public ::testing::TestWithParam<FovCase> {};

TEST_P(VerticalFov, FromHorizontalAndAspect) {
  const auto& c = GetParam();
  EXPECT_NEAR(CameraStateNotifier::verticalFov(c.horizontal, c.aspect), c.vertical, 0.01);
}

// The vertical angle is 2 * atan(tan(horizontal / 2) / aspect), with aspect as width over height.
// For 60 degrees at 16:9, 0.5774 / 1.7778 = 0.3248, whose arctangent is 17.99 degrees, doubled to
// 35.98. A zero angle or aspect must give 0 instead of a division by zero.
INSTANTIATE_TEST_SUITE_P(Table, VerticalFov,
                         ::testing::Values(FovCase{60, 16.0 / 9.0, 35.98}, FovCase{60, 0, 0}, FovCase{0, 1.5, 0},
                                           FovCase{90, 1, 90}, FovCase{60, 4.0 / 3.0, 46.83}));

TEST(CameraStateNotifier, NotANumberCountsAsNotZero) {
  EXPECT_TRUE(std::isnan(CameraStateNotifier::verticalFov(NAN, 1.5)));
  EXPECT_TRUE(std::isnan(CameraStateNotifier::verticalFov(60, NAN)));
}

// The optical values are fixed, so tests can expect them: fov 60 at 16:9 gives 35.98 vertically.
// With no payload given, the message carries only its timestamp and camera values.
VideoData videoData(int64_t ts, Bytes payload = {}) {
  VideoData d;
  d.timestamp = ts;
  d.video_format = VideoFormat::h264;
  d.fov = 60;
  d.deg_per_pixel = 0.1;
  d.zoom = 3;
  d.payload = std::move(payload);
  return d;
}

TEST(CameraStateNotifier, EachSetterKeepsTheOtherFieldsAndAlwaysNotifies) {
  CameraStateNotifier n;
  EXPECT_EQ(n.value().fovHorizontal, 0);
  int calls = 0;
  auto sub = n.addListener([&] { ++calls; });
  n.setAspectRatio(16.0 / 9.0);
  EXPECT_EQ(n.value().fovVertical, 0);  // no horizontal field of view yet
  n.setFromVideoData(videoData(77));
  // This result needs the ratio set before the message arrived, so it shows that setFromVideoData
  // keeps it.
  EXPECT_NEAR(n.value().fovVertical, 35.98, 0.01);
  EXPECT_DOUBLE_EQ(n.value().aspectRatio, 16.0 / 9.0);
  EXPECT_EQ(n.value().timestamp, 77);
  n.setAspectRatio(0);
  EXPECT_EQ(n.value().fovVertical, 0);
  EXPECT_EQ(n.value().zoom, 3);
  EXPECT_EQ(n.value().degPerPixel, 0.1);
  n.setAspectRatio(0);  // unchanged values notify too
  // Three aspect ratio calls and one message make four, the repeated 0 included.
  EXPECT_EQ(calls, 4);
}

class ControllerTest : public ::testing::Test {
 protected:
  // Each test starts with init finished, since waitFor runs the event loop until the task ends.
  // The status is stored for a test to check, because GoogleTest's fatal assertions cannot be used
  // in a constructor. The camera and sink are declared before the controller, so they are
  // destroyed after it.
  ControllerTest() : controller(camera) {
    controller.setVideoSink(&sink);
    auto t = controller.init();
    initStatus = QCoro::waitFor(t);
  }
  CameraStateNotifier camera;
  QVideoSink sink;
  PlayerVideoController controller;
  Status initStatus;
};

TEST_F(ControllerTest, InitSetsThePlayerUp) {
  ASSERT_TRUE(initStatus.ok());
  LiveVideoPlayer* p = controller.player();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state(), PlayerState::notRunning);
  EXPECT_EQ(p->property("avformat.fflags"), "+nobuffer+discardcorrupt");
  EXPECT_EQ(p->property("avcodec.flags"), "+low_delay");
  EXPECT_EQ(p->property("fps"), "-1");
  EXPECT_FALSE(controller.videoSize().value().has_value());
  EXPECT_EQ(controller.frameTimestamp().value(), 0);
}

TEST_F(ControllerTest, EmptyPayloadUpdatesTheTimestampAndStartsThePlayerOnly) {
  controller.consume(videoData(1234));
  EXPECT_EQ(controller.frameTimestamp().value(), 1234);
  EXPECT_EQ(controller.player()->state(), PlayerState::playing);
  EXPECT_EQ(controller.player()->media(), LiveVideoPlayer::liveMedia);
  // The player is playing with its media set, yet idle: an empty payload must not be fed to it as
  // data.
  EXPECT_TRUE(controller.player()->isIdle());
}

struct RestartCase {
  const char* name;
  std::function<void(LiveVideoPlayer&)> prepare;
  bool restarts;
};

class ControllerRestart : public ControllerTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(ControllerRestart, FrameRestartsAnEndedOrEmptyPlayer) {
  controller.consume(videoData(1));
  LiveVideoPlayer& p = *controller.player();
  GetParam().prepare(p);
  std::vector<MediaStatus> seen;
  // Listening starts after prepare, so only status changes caused by the second message are
  // counted. Any such change is taken as the sign of a restart.
  auto sub = p.onMediaStatusChanged([&](MediaStatus n, MediaStatus) { seen.push_back(n); });
  controller.consume(videoData(2));
  EXPECT_EQ(!seen.empty(), GetParam().restarts);
  EXPECT_EQ(p.state(), PlayerState::playing);
  EXPECT_EQ(p.media(), LiveVideoPlayer::liveMedia);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ControllerRestart,
    ::testing::Values(RestartCase{"loading", [](LiveVideoPlayer&) {}, false},
                      RestartCase{"noMedia",
                                  [](LiveVideoPlayer& p) {
                                    p.setMedia("");
                                    // Play is requested again after the media is emptied, which
                                    // sets this case apart from the stopped player below.
                                    p.setState(PlayerState::playing);
                                  },
                                  true},
                      RestartCase{"unloaded", [](LiveVideoPlayer& p) { p.setState(PlayerState::stopped); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, FramesOfTheSourceReachTheSinkAndSetTheSize) {
  auto clip = encodeTestClipH264(640, 360, 4);
  ASSERT_TRUE(clip.ok());
  BroadcastStream<VideoData> source;
  QCoro::waitFor(controller.addDataSource(&source));
  int64_t ts = 100;
  // The four frames carry timestamps 100 to 103, so 103 is the value expected once all have been
  // consumed.
  for (const auto& f : *clip) source.add(videoData(ts++, f.data));
  ASSERT_TRUE(runEventsUntil([&] { return controller.videoSize().value().has_value(); }));
  EXPECT_EQ(*controller.videoSize().value(), (VideoSize{640, 360}));
  EXPECT_DOUBLE_EQ(camera.value().aspectRatio, 640.0 / 360.0);
  EXPECT_EQ(controller.frameTimestamp().value(), 103);
  // Waited for separately, as the size may be known before the first picture reaches the sink.
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(640, 360); }));
  EXPECT_EQ(controller.texture().value(), std::optional<int64_t>(1));

  // A new source replaces the old one and forgets the size until the next load.
  BroadcastStream<VideoData> next;
  QCoro::waitFor(controller.addDataSource(&next));
  EXPECT_FALSE(controller.videoSize().value().has_value());
  // The replaced source still exists and can send, but its 999 must not reach the controller. The
  // 5 from the new source must, although it is lower than 103: timestamps of different sources are
  // not compared.
  source.add(videoData(999));
  EXPECT_EQ(controller.frameTimestamp().value(), 103);
  next.add(videoData(5));
  EXPECT_EQ(controller.frameTimestamp().value(), 5);

  controller.clearDataSource();
  next.add(videoData(6));
  EXPECT_EQ(controller.frameTimestamp().value(), 5);

  QCoro::waitFor(controller.stop());
  EXPECT_EQ(controller.player()->state(), PlayerState::stopped);
  EXPECT_EQ(controller.player()->media(), "");
  EXPECT_FALSE(controller.texture().value().has_value());
}

// Re-pairing: a later source gets its picture size whatever the earlier one showed.
struct SecondSourceCase {
  const char* name;
  int width;
  int height;
  bool sameStream;  // the first source's stream once more (the same aircraft paired again)
  bool clearFirst;  // as the service manager does before it adds
};

class ControllerSecondSource : public ControllerTest, public ::testing::WithParamInterface<SecondSourceCase> {};

TEST_P(ControllerSecondSource, GetsThePictureSizeOfItsOwnFrames) {
  // The timestamps run on across both clips, 1 to 4 and then 5 to 8, so a stream used twice never
  // goes back in time.
  const SecondSourceCase& c = GetParam();
  auto firstClip = encodeTestClipH264(640, 360, 4);
  auto secondClip = encodeTestClipH264(c.width, c.height, 4);
  ASSERT_TRUE(firstClip.ok() && secondClip.ok());
  BroadcastStream<VideoData> first;
  BroadcastStream<VideoData> other;
  QCoro::waitFor(controller.addDataSource(&first));
  int64_t ts = 1;
  for (const auto& f : *firstClip) first.add(videoData(ts++, f.data));
  ASSERT_TRUE(runEventsUntil([&] { return controller.videoSize().value() == VideoSize{640, 360}; }));

  if (c.clearFirst) controller.clearDataSource();
  BroadcastStream<VideoData>& second = c.sameStream ? first : other;
  QCoro::waitFor(controller.addDataSource(&second));
  // The old size has to be gone before the second clip is sent. Otherwise, in the cases with equal
  // sizes, the wait below would succeed at once on the first source's value.
  EXPECT_FALSE(controller.videoSize().value().has_value());
  // Cleared for the same reason: 640 / 360 left from the first clip would satisfy the later check
  // without the controller having set it again.
  camera.setAspectRatio(0);
  for (const auto& f : *secondClip) second.add(videoData(ts++, f.data));
  const VideoSize size{double(c.width), double(c.height)};
  ASSERT_TRUE(runEventsUntil([&] { return controller.videoSize().value() == size; }));
  EXPECT_DOUBLE_EQ(camera.value().aspectRatio, double(c.width) / double(c.height));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(c.width, c.height); }));
  EXPECT_EQ(controller.texture().value(), std::optional<int64_t>(1));
}

// Equal sizes are the harder cases, since a controller that reported only changes of size would
// stay silent there. The 320 by 240 case changes the ratio too, from 16:9 to 4:3.
INSTANTIATE_TEST_SUITE_P(
    Repairing, ControllerSecondSource,
    ::testing::Values(SecondSourceCase{"sameAircraftAgain", 640, 360, true, true},
                      SecondSourceCase{"otherAircraftSameSize", 640, 360, false, true},
                      SecondSourceCase{"otherAircraftSameSizeNotCleared", 640, 360, false, false},
                      SecondSourceCase{"otherAircraftOtherSize", 320, 240, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
