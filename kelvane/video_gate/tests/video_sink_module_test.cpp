// The video sink module, loaded at run time as the station loads it, and the player over
// it: the frames a sink shows, and a player whose module cannot be loaded.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelvane/video_gate/tests/event_wait.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"
#include "kelvane/video_gate/video_controllers/video_sink_module.h"
#include "testkit/video/test_clip.h"

namespace video_sink_module_test {

struct LoadCase {
  const char* name;
  std::string (*path)();
  const char* error;  // the part of the error that says what is wrong; null: it loads
};

std::string notALibrary() {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("libkelvane_video_sink.so"));
  QFile file(path);
  // Longer than an ELF header, so that the loader reads it as one.
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(128, 'x'));
  return path.toStdString();
}

class SinkModuleLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SinkModuleLoads, TheBuiltModuleLoadsAndAnythingElseSaysWhyNot) {
  const std::string path = GetParam().path();
  const VideoSinkModuleLoad load = loadVideoSinkModule(path);
  if (!GetParam().error) {
    ASSERT_NE(load.output, nullptr) << load.error;
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(loadVideoSinkModule(path).output, load.output);  // opened once
    return;
  }
  EXPECT_EQ(load.output, nullptr);
  EXPECT_EQ(load.error.find("the video sink module (" + path + ") cannot be loaded: "), 0u) << load.error;
  EXPECT_NE(load.error.find(GetParam().error), std::string::npos) << load.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SinkModuleLoads,
    ::testing::Values(LoadCase{"Built", videoSinkModulePath, nullptr},
                      LoadCase{"Absent", [] { return std::string("/nonexistent/libkelvane_video_sink.so"); },
                               "No such file"},
                      LoadCase{"NotALibrary", notALibrary, "invalid ELF header"},
                      // A library, but not the module: the entry point is missing.
                      LoadCase{"AnotherLibrary", [] { return std::string("libz.so.1"); },
                               "it has no kelvane_video_sink_output"}),
    [](const auto& info) { return std::string(info.param.name); });

const VideoSinkOutput& module() {
  const VideoSinkModuleLoad& load = processVideoSinkModule();
  if (!load.output) ADD_FAILURE() << load.error;
  return *load.output;
}

TEST(SinkModule, TellsAVideoSinkFromAnyOtherObject) {
  if (!processVideoSinkModule().output) GTEST_SKIP() << processVideoSinkModule().error;
  QVideoSink sink;
  QObject other;
  EXPECT_TRUE(module().isSink(&sink));
  EXPECT_FALSE(module().isSink(&other));
  EXPECT_FALSE(module().isSink(nullptr));
}

// A picture whose rows are longer than the picture (the decoder's padding, filled with
// a value no visible byte has), odd sizes among them: the sink shows each plane's
// visible bytes, row by row, and nothing of the padding. Qt's 4:2:0 frame of an odd
// height holds one chroma row less (height / 2): those rows are all the frame shows, and
// nothing is written past it.
class SinkFrames : public ::testing::TestWithParam<QSize> {};

TEST_P(SinkFrames, TheSinkShowsEveryVisibleByteOfEachPlane) {
  if (!processVideoSinkModule().output) GTEST_SKIP() << processVideoSinkModule().error;
  const QSize size = GetParam();
  const int w = size.width(), h = size.height();
  const int widths[3] = {w, (w + 1) / 2, (w + 1) / 2};
  const int heights[3] = {h, (h + 1) / 2, (h + 1) / 2};
  auto value = [](int p, int x, int y) { return uint8_t((x * 7 + y * 13 + p * 50) % 250); };
  std::vector<uint8_t> bytes[3];
  const uint8_t* planes[3];
  int strides[3];
  for (int p = 0; p < 3; ++p) {
    strides[p] = widths[p] + 24;
    bytes[p].assign(size_t(strides[p]) * size_t(heights[p]), 0xFF);
    for (int y = 0; y < heights[p]; ++y)
      for (int x = 0; x < widths[p]; ++x) bytes[p][size_t(y) * strides[p] + x] = value(p, x, y);
    planes[p] = bytes[p].data();
  }
  const std::shared_ptr<const VideoSinkOutput::Frame> frame = module().copy(planes, strides, size);
  ASSERT_NE(frame, nullptr);
  bytes[0].assign(bytes[0].size(), 0);  // the frame is a copy: what the decoder reuses does not show
  QVideoSink sink;
  module().show(&sink, *frame);
  QVideoFrame shown = sink.videoFrame();
  ASSERT_EQ(shown.size(), size);
  EXPECT_EQ(shown.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
  ASSERT_TRUE(shown.map(QVideoFrame::ReadOnly));
  const int frameRows[3] = {h, h / 2, h / 2};
  int wrong = 0;
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < frameRows[p]; ++y)
      for (int x = 0; x < widths[p]; ++x)
        if (shown.bits(p)[size_t(y) * shown.bytesPerLine(p) + x] != value(p, x, y)) ++wrong;
  shown.unmap();
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SinkFrames, ::testing::Values(QSize(176, 144), QSize(175, 143), QSize(2, 2)));

TEST(SinkFrames, NoFrameOfAnEmptyPicture) {
  if (!processVideoSinkModule().output) GTEST_SKIP() << processVideoSinkModule().error;
  const uint8_t byte = 0;
  const uint8_t* planes[3] = {&byte, &byte, &byte};
  const int strides[3] = {1, 1, 1};
  EXPECT_EQ(module().copy(planes, strides, QSize(0, 16)), nullptr);
}

void startLive(LiveVideoPlayer& p) {
  p.setMedia(LiveVideoPlayer::liveMedia);
  p.setState(PlayerState::playing);
  p.setCodec(LiveVideoCodec::h264);
}

const VideoSinkModuleLoad& absentModule() {
  static const VideoSinkModuleLoad load = loadVideoSinkModule("/nonexistent/libkelvane_video_sink.so");
  return load;
}

// Where the module cannot be loaded, or what is offered is no sink, no sink is attached
// and the player runs on: its painted picture gets every picture.
struct Refusal {
  const char* name;
  LiveVideoPlayer::SinkModuleLoader sinks;
  bool offersAVideoSink;
};

// Each frame of the clip, the next once the last is shown: frames decoded while the event
// loop has not taken the last yet replace it (only the newest waits), and a test that
// counts the frames shown would wait for ever for those.
void appendOneByOne(LiveVideoPlayer& player, const std::vector<EncodedFrame>& clip) {
  for (size_t i = 0; i < clip.size(); ++i) {
    ASSERT_TRUE(player.appendBuffer(clip[i].data.data(), clip[i].data.size(), 0));
    ASSERT_TRUE(runEventsUntil([&] { return player.framesPresented() == i + 1; })) << "frame " << i;
  }
}

class PlayerRefusingASink : public ::testing::TestWithParam<Refusal> {};

TEST_P(PlayerRefusingASink, AttachesNoSinkAndStillFeedsThePaintedPicture) {
  auto clip = encodeTestClipH264(320, 240, 3);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  LiveVideoPlayer player(nullptr, LiveVideoPlayer::defaultCodecs(), GetParam().sinks);
  QVideoSink sink;
  QObject other;
  QObject* offered = GetParam().offersAVideoSink ? static_cast<QObject*>(&sink) : &other;
  EXPECT_FALSE(player.setVideoSink(offered));
  EXPECT_EQ(player.videoSink(), nullptr);
  EXPECT_TRUE(player.setVideoSink(nullptr));

  const std::shared_ptr<PictureFeed> feed = player.pictureFeed();
  QObject receiver;
  feed->setReceiver(&receiver, [] {});
  feed->request(&receiver, QSize(160, 120), nullptr);
  startLive(player);
  EXPECT_FALSE(player.setVideoSink(offered));  // playing changes nothing of it
  appendOneByOne(player, *clip);
  std::optional<QImage> picture;
  ASSERT_TRUE(runEventsUntil([&] {
    if (auto p = feed->take()) picture = std::move(p);
    return picture && player.framesPresented() == clip->size();
  }));
  EXPECT_EQ(picture->size(), QSize(160, 120));
  EXPECT_FALSE(sink.videoFrame().isValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerRefusingASink,
                         ::testing::Values(Refusal{"ModuleAbsent", absentModule, true},
                                           Refusal{"NoVideoSink", processVideoSinkModule, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture of another pixel format (4:4:4) is converted to 4:2:0 once, on the worker:
// the sink shows the converted picture, the painted picture is drawn from it, and a new
// request draws it again without a new frame.
TEST(PlayerConverting, APictureOfAnotherPixelFormatReachesTheSinkAndThePaintedPicture) {
  auto clip = encodeTestClipH264Yuv444(320, 240, 2);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  LiveVideoPlayer player;
  QVideoSink sink;
  ASSERT_TRUE(player.setVideoSink(&sink));
  const std::shared_ptr<PictureFeed> feed = player.pictureFeed();
  QObject receiver;
  feed->setReceiver(&receiver, [] {});
  feed->request(&receiver, QSize(160, 120), nullptr);
  startLive(player);
  appendOneByOne(player, *clip);
  std::optional<QImage> picture;
  auto next = [&] {
    return runEventsUntil([&] {
      if (auto p = feed->take()) picture = std::move(p);
      return picture && player.framesPresented() == clip->size() && player.isIdle();
    });
  };
  ASSERT_TRUE(next());
  EXPECT_EQ(picture->size(), QSize(160, 120));

  // The clip's last picture: luma x + y + 3, chroma 149 and 169 (lossy: within a few).
  QVideoFrame shown = sink.videoFrame();
  ASSERT_EQ(shown.size(), QSize(320, 240));
  ASSERT_EQ(shown.pixelFormat(), QVideoFrameFormat::Format_YUV420P);
  ASSERT_TRUE(shown.map(QVideoFrame::ReadOnly));
  for (const QPoint at : {QPoint(40, 40), QPoint(100, 60), QPoint(150, 50)}) {
    SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
    EXPECT_NEAR(shown.bits(0)[size_t(at.y()) * shown.bytesPerLine(0) + at.x()], at.x() + at.y() + 3, 12);
    const size_t chroma = size_t(at.y() / 2) * shown.bytesPerLine(1) + at.x() / 2;
    EXPECT_NEAR(shown.bits(1)[chroma], 149, 6);
    EXPECT_NEAR(shown.bits(2)[size_t(at.y() / 2) * shown.bytesPerLine(2) + at.x() / 2], 169, 6);
  }
  shown.unmap();

  picture.reset();
  feed->request(&receiver, QSize(90, 90), nullptr);
  ASSERT_TRUE(next());
  EXPECT_EQ(picture->size(), QSize(90, 90));
  EXPECT_EQ(player.framesPresented(), clip->size());
}

// A sink output that takes any object for a sink and counts the frames it is asked for.
class CountingOutput : public VideoSinkOutput {
 public:
  bool isSink(QObject*) const override { return true; }
  std::shared_ptr<const Frame> copy(const uint8_t* const[3], const int[3], QSize) const override {
    ++copies;
    return std::make_shared<Frame>();
  }
  void show(QObject*, const Frame&) const override {}
  mutable std::atomic<int> copies{0};
};

CountingOutput& countingOutput() {
  static CountingOutput output;
  return output;
}

const VideoSinkModuleLoad& countingModule() {
  static const VideoSinkModuleLoad load{&countingOutput(), {}};
  return load;
}

// A player that goes while its worker decodes leaves the worker to finish on its own,
// maybe while the process ends and destroys what makes a sink's frames: the worker makes
// none once its player is gone. The crop rule, asked on the worker in the middle of the
// decode, holds it there while the player goes.
TEST(PlayerGoingMidDecode, ItsWorkerMakesNoSinkFrameOnceThePlayerIsGone) {
  auto clip = encodeTestClipH264(320, 240, 1);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  countingOutput().copies = 0;
  auto player = std::make_unique<LiveVideoPlayer>(nullptr, LiveVideoPlayer::defaultCodecs(), countingModule);
  QObject sink;
  ASSERT_TRUE(player->setVideoSink(&sink));
  std::shared_ptr<PictureFeed> feed = player->pictureFeed();
  QObject receiver;
  feed->setReceiver(&receiver, [] {});
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
  feed->request(&receiver, QSize(160, 120), [&](QSize picture, QSize) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return QRect(QPoint(), picture);
  });
  startLive(*player);
  ASSERT_TRUE(player->appendBuffer(clip->front().data.data(), clip->front().data.size(), 0));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
  }
  player.reset();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  // The worker holds the feed until it ends.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (feed.use_count() > 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(feed.use_count(), 1) << "the worker did not end";
  EXPECT_EQ(countingOutput().copies, 0);
}

}  // namespace video_sink_module_test
