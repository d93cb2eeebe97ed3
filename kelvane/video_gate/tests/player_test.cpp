/*
 * Feeds short encoded clips to LiveVideoPlayer and checks what comes out: pictures at a QVideoSink
 * or at the player's PictureFeed, media status changes, and the count of presented frames. A
 * player takes data only once it has the live media and is playing, so the tests set media, state
 * and codec before they append. Decoding goes on in a worker after appendBuffer has returned,
 * which is why results are awaited with runEventsUntil, which also lets the event loop deliver
 * them. The last test puts a blocking function in place of the decoder's packet intake and
 * coordinates with it through static state under one mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QVideoFrame>
#include <QVideoSink>

#include "kelvane/video_gate/tests/event_wait.h"
#include "kelvane/video_gate/video_controllers/codec_library.h"
#include "testkit/video/test_clip.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"

namespace {

struct ClipSize {
  int width;
  int height;
};

class PlayerSizes : public ::testing::TestWithParam<ClipSize> {};

// Brings a new player to the point where appendBuffer accepts data, with H.264 as the format.
// Tests of other formats make the three calls themselves or change the codec afterwards.
void startLive(LiveVideoPlayer& p) {
  p.setMedia(LiveVideoPlayer::liveMedia);
  p.setState(PlayerState::playing);
  p.setCodec(LiveVideoCodec::h264);
}

TEST_P(PlayerSizes, DecodedFramesReachTheSinkWithTheirSize) {
  const auto [w, h] = GetParam();
  auto clip = encodeTestClipH264(w, h, 5);
  ASSERT_TRUE(clip.ok());
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  std::vector<std::pair<MediaStatus, MediaStatus>> changes;
  // The callback receives the new status first and the old one second, and the pairs keep that
  // order.
  auto sub = player.onMediaStatusChanged([&](MediaStatus n, MediaStatus o) { changes.push_back({n, o}); });
  startLive(player);
  // Loading is expected as soon as the player is set up, before it has been given a single byte.
  EXPECT_TRUE(player.mediaStatus().has(MediaStatus::loading));
  for (const auto& f : *clip) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().isValid(); }));
  EXPECT_EQ(sink.videoFrame().size(), QSize(w, h));
  EXPECT_TRUE(player.mediaStatus().has(MediaStatus::loaded));
  ASSERT_EQ(player.mediaInfo().videoStreams.size(), 1u);
  EXPECT_EQ(player.mediaInfo().videoStreams[0].width, w);
  EXPECT_EQ(player.mediaInfo().videoStreams[0].height, h);
  ASSERT_FALSE(changes.empty());
  // The last change recorded must be the very step from not loaded to loaded. A further change
  // starting from a loaded status would become the last entry and fail here.
  EXPECT_FALSE(changes.back().second.has(MediaStatus::loaded));
  EXPECT_TRUE(changes.back().first.has(MediaStatus::loaded));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayerSizes, ::testing::Values(ClipSize{176, 144}, ClipSize{640, 360}, ClipSize{1280, 720}));

// The encoder name makes the clip and the codec value tells the player how to decode it, so both
// must stand for the same format.
struct CodecCase {
  const char* name;
  const char* encoder;
  LiveVideoCodec codec;
};

class PlayerCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PlayerCodecs, DecoderFollowsTheFormatAndShowsEachFrameAtOnce) {
  auto clip = encodeTestClip(GetParam().encoder, 320, 240, 4);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  player.setMedia(LiveVideoPlayer::liveMedia);
  player.setState(PlayerState::playing);
  player.setCodec(GetParam().codec);
  for (size_t i = 0; i < clip->size(); ++i) {
    const auto& f = (*clip)[i];
    // The return value says only that the data was accepted; the wait on framesPresented below
    // shows that it was decoded.
    ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
    // Nothing is held back waiting for the next frame.
    ASSERT_TRUE(runEventsUntil([&] { return player.framesPresented() == i + 1; })) << "frame " << i;
  }
  EXPECT_EQ(sink.videoFrame().size(), QSize(320, 240));
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlayerCodecs,
                         ::testing::Values(CodecCase{"h264", "libx264", LiveVideoCodec::h264},
                                           CodecCase{"h265", "libx265", LiveVideoCodec::h265},
                                           CodecCase{"vp8", "libvpx", LiveVideoCodec::vp8},
                                           CodecCase{"vp9", "libvpx-vp9", LiveVideoCodec::vp9}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two clips differ in size as well as format, so the sink's picture size tells which stream a
// picture came from: 176x144 for H.264, 320x240 for VP8.
TEST(LiveVideoPlayer, SwitchingTheFormatReopensTheDecoder) {
  auto h264 = encodeTestClip("libx264", 176, 144, 2);
  auto vp8 = encodeTestClip("libvpx", 320, 240, 2);
  ASSERT_TRUE(h264.ok() && vp8.ok());
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  startLive(player);
  for (const auto& f : *h264) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(176, 144); }));
  // The format changes while the player is playing, with no stop and no new setMedia. The wait
  // above makes sure that the first decoder has already produced a picture by then.
  player.setCodec(LiveVideoCodec::vp8);
  for (const auto& f : *vp8) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(320, 240); }));
}

TEST(LiveVideoPlayer, EveryFrameDecodesWithoutWaitingForTheNext) {
  // Each appended frame shows before the next one is appended: nothing is held back.
  auto clip = encodeTestClipH264(320, 240, 6);
  ASSERT_TRUE(clip.ok());
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  startLive(player);
  for (size_t i = 0; i < clip->size(); ++i) {
    const auto& f = (*clip)[i];
    ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
    ASSERT_TRUE(runEventsUntil([&] { return player.framesPresented() == i + 1; })) << "frame " << i;
  }
}

TEST(LiveVideoPlayer, ANewPictureSizeIsANewlyLoadedMedium) {
  auto small = encodeTestClipH264(176, 144, 2);
  auto large = encodeTestClipH264(320, 240, 2);
  ASSERT_TRUE(small.ok() && large.ok());
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  int loads = 0;
  auto sub = player.onMediaStatusChanged([&](MediaStatus n, MediaStatus o) {
    // Counts only steps into loaded, not changes that keep it. The expected total of 2 therefore
    // requires the status to leave loaded between the 176x144 and the 320x240 pictures.
    if (n.has(MediaStatus::loaded) && !o.has(MediaStatus::loaded)) ++loads;
  });
  startLive(player);
  for (const auto& f : *small) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(176, 144); }));
  for (const auto& f : *large) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  ASSERT_TRUE(runEventsUntil([&] { return sink.videoFrame().size() == QSize(320, 240); }));
  EXPECT_EQ(loads, 2);
  // The first stream entry must describe the new size, so the information from the first load may
  // not linger there.
  EXPECT_EQ(player.mediaInfo().videoStreams.at(0).width, 320);
}

TEST(LiveVideoPlayer, AppendIsRefusedUnlessPlayingTheLiveMedia) {
  LiveVideoPlayer player;
  const uint8_t byte = 0;
  EXPECT_FALSE(player.appendBuffer(&byte, 1, 0));  // not running
  player.setMedia(LiveVideoPlayer::liveMedia);
  EXPECT_FALSE(player.appendBuffer(&byte, 1, 0));  // stopped
  EXPECT_TRUE(player.mediaStatus().has(MediaStatus::unloaded));
  player.setState(PlayerState::playing);
  // Media and state now both allow data and the pointer is valid, which leaves the zero length as
  // the reason for refusal.
  EXPECT_FALSE(player.appendBuffer(&byte, 0, 0));  // empty
  player.setMedia("file:other");
  // The player is still playing here, so it is the change of media that makes it refuse a byte.
  EXPECT_FALSE(player.appendBuffer(&byte, 1, 0));
  player.setMedia("");
  EXPECT_TRUE(player.mediaStatus().isEmpty());
  EXPECT_EQ(player.mediaStatus().toString(), "NoMedia");
}

TEST(LiveVideoPlayer, UnusableCodecMakesTheMediaInvalid) {
  LiveVideoPlayer player;
  player.setMedia(LiveVideoPlayer::liveMedia);
  player.setState(PlayerState::playing);
  player.setCodec(LiveVideoCodec::none);
  const uint8_t bytes[4] = {0, 0, 0, 1};
  // Data is accepted even though no decoder can be opened for it; the failure shows up later, as
  // the invalid status.
  ASSERT_TRUE(player.appendBuffer(bytes, 4, 0));
  ASSERT_TRUE(runEventsUntil([&] { return player.mediaStatus().has(MediaStatus::invalid); }));
}

TEST(LiveVideoPlayer, StoppingDropsPicturesStillOnTheirWay) {
  auto clip = encodeTestClipH264(320, 240, 3);
  ASSERT_TRUE(clip.ok());
  LiveVideoPlayer player;
  QVideoSink sink;
  player.setVideoSink(&sink);
  startLive(player);
  for (const auto& f : *clip) ASSERT_TRUE(player.appendBuffer(f.data.data(), f.data.size(), 0));
  // No events are run between the appends and this stop, so pictures the worker has already
  // finished cannot have been presented yet.
  player.setState(PlayerState::stopped);
  // Whatever the worker finishes now belongs to the stopped session.
  ASSERT_TRUE(runEventsUntil([&] { return player.isIdle(); }));
  // An idle worker may still have left a delivery in the event queue. Running the queue once more
  // gives a late picture its chance to appear before the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(player.framesPresented(), 0u);
  EXPECT_FALSE(sink.videoFrame().isValid());
}


// The painted picture, with no sink (and so no media backend): nothing is converted until
// asked for; then each picture comes at the asked size, and a new size converts the last
// picture again without a new frame.
TEST(LiveVideoPlayer, ItsFeedGetsPicturesOfTheAskedSizeAndAResizeAtOnceWithoutASink) {
  auto clip = encodeTestClipH264(320, 240, 4);
  ASSERT_TRUE(clip.ok());
  LiveVideoPlayer player;
  const std::shared_ptr<PictureFeed> feed = player.pictureFeed();
  QObject receiver;
  int announced = 0;
  feed->setReceiver(&receiver, [&] { ++announced; });
  startLive(player);
  player.appendBuffer((*clip)[0].data.data(), (*clip)[0].data.size(), 0);
  // A frame counts as presented even with no sink and no size asked for. Waiting for idle as well
  // means that the worker has finished with it before the feed is checked.
  ASSERT_TRUE(runEventsUntil([&] { return player.framesPresented() == 1 && player.isIdle(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(announced, 0);
  EXPECT_FALSE(feed->take());

  std::optional<QImage> picture;
  // Returns at once if a picture is already held, so the caller must clear it before waiting for a
  // new one.
  auto next = [&] {
    return runEventsUntil([&] {
      if (auto p = feed->take()) picture = std::move(p);
      return picture.has_value();
    });
  };
  // Asking converts the last picture; each frame from then on is converted.
  feed->request(&receiver, QSize(160, 100), [](QSize, QSize) { return QRect(0, 0, 320, 200); });
  ASSERT_TRUE(next());
  EXPECT_EQ(picture->size(), QSize(160, 100));
  for (size_t i = 1; i < clip->size(); ++i) {
    // Without this, next() would succeed on the picture of the frame before.
    picture.reset();
    player.appendBuffer((*clip)[i].data.data(), (*clip)[i].data.size(), 0);
    ASSERT_TRUE(next()) << i;
    EXPECT_EQ(picture->size(), QSize(160, 100));
    // The newest picture only is handed over: let this one go before the next comes.
    ASSERT_TRUE(runEventsUntil([&] { return player.framesPresented() == i + 1; })) << i;
  }
  // Once the worker is idle no frame is left to convert, so the picture awaited below can only
  // come from the new request.
  ASSERT_TRUE(runEventsUntil([&] { return player.isIdle(); }));
  picture.reset();
  // No crop rule is passed this time, and the picture must still come at exactly the asked size.
  feed->request(&receiver, QSize(90, 90), nullptr);
  ASSERT_TRUE(next());
  EXPECT_EQ(picture->size(), QSize(90, 90));
  // The conversions made on request are not counted: the total is still one for each frame of the
  // clip.
  EXPECT_EQ(player.framesPresented(), clip->size());
}

// A decode that does not return until the test opens the gate: the process's codec
// library with its packet intake replaced.
struct DecodeGate {
  // Static, because the replacement intake is a plain function with no object to reach its state
  // through. The mutex guards the flag and both counts.
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  // Not set back to false anywhere, so once the gate has been opened every later packet passes
  // straight through.
  static inline bool open = false;
  static inline int entered = 0;
  static inline int left = 0;

  // Runs in place of avcodec_send_packet. The wait releases the mutex, so the test can read the
  // counts and open the gate meanwhile. It returns 0, success to the caller, though the packet has
  // not been passed to the decoder.
  static int sendPacket(AVCodecContext*, const AVPacket*) {
    std::unique_lock lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [] { return open; });
    ++left;
    changed.notify_all();
    return 0;
  }
  static void openIt() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Waits in real time, bounded, for the count to reach n.
  static bool waitFor(const int& count, int n) {
    // The count comes by reference and is read under the mutex, so the wait sees the increments
    // made in sendPacket.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
  }
  static const CodecLibraryLoad& codecs() {
    // Built on the first call and kept until the process exits, so the reference stays valid for a
    // worker that outlives its player.
    static const CodecLibraryLoad load = [] {
      CodecLibraryLoad l = processCodecLibrary();
      if (l.library) l.library->avcodec_send_packet = &sendPacket;
      return l;
    }();
    return load;
  }
};

// The player goes (the station's exit) while its decode never returns: it does not wait
// for the decode, and the worker, once the decode is over, ends touching nothing of it.
TEST(LiveVideoPlayer, GoingDuringADecodeThatNeverReturnsLeavesTheWorkerToEndAlone) {
  if (!processCodecLibrary().library) GTEST_SKIP() << processCodecLibrary().error;
  auto clip = encodeTestClipH264(176, 144, 1);
  ASSERT_TRUE(clip.ok());
  auto player = std::make_unique<LiveVideoPlayer>(nullptr, &DecodeGate::codecs);
  QVideoSink sink;
  player->setVideoSink(&sink);
  startLive(*player);
  ASSERT_TRUE(player->appendBuffer((*clip)[0].data.data(), (*clip)[0].data.size(), 0));
  // The worker must be inside the blocked decode before the player goes; otherwise the player
  // could be gone before any decode had begun, and the test would show nothing.
  ASSERT_TRUE(DecodeGate::waitFor(DecodeGate::entered, 1));

  // Should the player wait for the decode, this opens the gate after a while so that the
  // test fails instead of hanging.
  std::atomic<bool> goingWaited{false};
  std::thread rescue([&goingWaited] {
    std::unique_lock lock(DecodeGate::mutex);
    // The wait returns false only if 20 seconds pass with the gate still closed, which means that
    // the player's destruction is stuck on the decode. Opening the gate then frees it, and the
    // flag records the failure.
    if (!DecodeGate::changed.wait_for(lock, std::chrono::seconds(20), [] { return DecodeGate::open; })) {
      goingWaited = true;
      DecodeGate::open = true;
      DecodeGate::changed.notify_all();
    }
  });
  player.reset();
  EXPECT_FALSE(goingWaited.load());
  // Must come before the join: it releases the blocked decode and also wakes the rescue thread,
  // which would otherwise sleep out its 20 seconds and open the gate itself.
  DecodeGate::openIt();
  rescue.join();
  // The decode ends only now, after the player is gone. Events are then run so that anything the
  // worker posted on its way out is handled before the sink is checked.
  ASSERT_TRUE(DecodeGate::waitFor(DecodeGate::left, 1));
  QCoreApplication::processEvents();
  EXPECT_FALSE(sink.videoFrame().isValid());
}

}  // namespace
