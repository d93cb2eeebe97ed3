// The software scene graph's video picture on a bare window, with the test in the
// player's place on the player's feed: a 4:2:0 picture of known colour bands shows cropped
// to cover the item (the cut-off margins never appear) in the right colours, and a
// resize asks for the new size and shows the new crop. A picture handed over is drawn by
// the window frame that follows, without waiting for a timer, and that frame is the one
// the platform's update request asked for.
#include <gtest/gtest.h>

#include <cstring>

#include <QCoreApplication>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <QVideoFrame>
#include <qpa/qplatformwindow.h>

#include "kelvane/app/flight/controls/video_frame_picture.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"
#include "testkit/transport/aircraft_peer.h"

namespace {

struct Yuv {
  uint8_t y, u, v;
};
// BT.601, limited range.
constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110};

// 1920 × 1080: green margins 96 px wide left and right (what a 16:10 view cuts off),
// red up to x = 960, blue from there.
QVideoFrame bands() {
  QVideoFrame frame(QVideoFrameFormat(QSize(1920, 1080), QVideoFrameFormat::Format_YUV420P));
  EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
  auto colourAt = [](int x) { return x < 96 || x >= 1824 ? kGreen : x < 960 ? kRed : kBlue; };
  for (int y = 0; y < 1080; ++y) {
    for (int x = 0; x < 1920; ++x) frame.bits(0)[y * frame.bytesPerLine(0) + x] = colourAt(x).y;
  }
  for (int y = 0; y < 540; ++y) {
    for (int x = 0; x < 960; ++x) {
      frame.bits(1)[y * frame.bytesPerLine(1) + x] = colourAt(2 * x).u;
      frame.bits(2)[y * frame.bytesPerLine(2) + x] = colourAt(2 * x).v;
    }
  }
  frame.unmap();
  return frame;
}

// Hands the frame to the feed as the player's decoder does.
bool offer(PictureFeed& feed, QVideoFrame frame) {
  if (!frame.map(QVideoFrame::ReadOnly)) return false;
  const uint8_t* planes[3] = {frame.bits(0), frame.bits(1), frame.bits(2)};
  const int strides[3] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
  const bool offered = feed.offer(planes, strides, frame.size());
  frame.unmap();
  return offered;
}

bool near(QRgb c, int r, int g, int b) {
  return std::abs(qRed(c) - r) < 24 && std::abs(qGreen(c) - g) < 24 && std::abs(qBlue(c) - b) < 24;
}

// A window whose whole content is one picture item of the window's size, counting the
// frames it swaps.
struct PictureWindow {
  explicit PictureWindow(QSize size) {
    window.resize(size);
    picture.setParentItem(window.contentItem());
    picture.setSize(QSizeF(size));
    QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++swaps; });
  }
  // Shows the window, waits for its first frame, and gives the picture a feed.
  std::shared_ptr<PictureFeed> shownWithAFeed() {
    window.show();
    if (!pumpEventsUntil([&] { return swaps > 0; }, 5000)) return nullptr;
    auto feed = std::make_shared<PictureFeed>();
    picture.setFeed(feed);
    return feed;
  }
  QQuickWindow window;
  VideoFramePicture picture;
  int swaps = 0;
};

TEST(VideoFramePictureOnAWindow, ShowsTheCoveringCropInItsColoursAndFollowsAResize) {
  PictureWindow view(QSize(1280, 800));
  QQuickWindow& window = view.window;
  VideoFramePicture& picture = view.picture;
  window.show();
  auto feed = std::make_shared<PictureFeed>();
  int requests = 0;
  feed->setOnRequest(&window, [&] { ++requests; });
  picture.setFeed(feed);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(feed->target(), QSize(1280, 800));
  const QVideoFrame frame = bands();
  ASSERT_TRUE(offer(*feed, frame));
  ASSERT_TRUE(pumpEventsUntil([&] { return picture.picturesPainted() >= 1; }, 5000));

  // Scaled by 0.7407: the red band ends at (960 − 96) × 0.7407 = 640 on the window.
  QImage shown = window.grabWindow();
  ASSERT_EQ(shown.size(), QSize(1280, 800));
  struct Probe {
    int x;
    int r, g, b;
  };
  for (const Probe& p : {Probe{2, 255, 0, 0}, Probe{620, 255, 0, 0}, Probe{660, 0, 0, 255}, Probe{1277, 0, 0, 255}}) {
    for (int y : {2, 400, 797}) {
      EXPECT_TRUE(near(shown.pixel(p.x, y), p.r, p.g, p.b)) << p.x << "," << y << ": " << std::hex << shown.pixel(p.x, y);
    }
  }

  // A square view shows 1080 × 1080 from x = 420: the red band ends at 540 × 0.7407 = 400.
  const uint64_t painted = picture.picturesPainted();
  window.resize(800, 800);
  picture.setSize(QSizeF(800, 800));
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(feed->target(), QSize(800, 800));
  ASSERT_TRUE(offer(*feed, frame));
  ASSERT_TRUE(pumpEventsUntil([&] { return picture.picturesPainted() > painted; }, 5000));
  shown = window.grabWindow();
  for (const Probe& p : {Probe{2, 255, 0, 0}, Probe{380, 255, 0, 0}, Probe{420, 0, 0, 255}, Probe{797, 0, 0, 255}}) {
    EXPECT_TRUE(near(shown.pixel(p.x, 400), p.r, p.g, p.b)) << p.x << ": " << std::hex << shown.pixel(p.x, 400);
  }

  // An item that goes after its successor came leaves the successor's request alone.
  picture.setFeed(nullptr);
  {
    VideoFramePicture successor;
    successor.setParentItem(window.contentItem());
    successor.setSize(QSizeF(400, 400));
    {
      VideoFramePicture going;
      going.setParentItem(window.contentItem());
      going.setFeed(feed);
      successor.setFeed(feed);
    }
    EXPECT_EQ(feed->target(), QSize(400, 400));
  }
  EXPECT_TRUE(feed->target().isEmpty());

  // Without its feed the item draws nothing: what lies under it shows.
  window.setColor(QColor(0x20, 0x40, 0x60));
  EXPECT_FALSE(offer(*feed, frame));
  ASSERT_TRUE(pumpEventsUntil([&] { return near(window.grabWindow().pixel(100, 400), 0x20, 0x40, 0x60); }, 5000));
}

// The frame that shows a picture is the window's next one: handing the picture over and
// drawing it are posted events only, so the picture is on the window before any timer
// (the platform's delayed update request among them) could have run.
TEST(VideoFramePictureOnAWindow, DrawsAHandedOverPictureInTheNextFrameWithoutATimer) {
  PictureWindow view(QSize(640, 400));
  VideoFramePicture& picture = view.picture;
  const int& swaps = view.swaps;
  const std::shared_ptr<PictureFeed> feed = view.shownWithAFeed();
  ASSERT_TRUE(feed);
  const QVideoFrame frame = bands();
  for (uint64_t n = 1; n <= 3; ++n) {
    const int swapsBefore = swaps;
    ASSERT_TRUE(offer(*feed, frame));
    for (int pass = 0; pass < 4 && picture.picturesPainted() < n; ++pass) QCoreApplication::sendPostedEvents();
    EXPECT_EQ(picture.picturesPainted(), n);
    EXPECT_EQ(swaps, swapsBefore + 1) << "picture " << n;
  }
  EXPECT_TRUE(near(view.window.grabWindow().pixel(2, 200), 255, 0, 0));
}

// The frame that shows a picture is the one the platform's update request asked for:
// none is left pending, and once the platform's delay has passed no second pass has run
// that draws nothing.
TEST(VideoFramePictureOnAWindow, LeavesNoUpdateRequestForAPassThatDrawsNothing) {
  PictureWindow view(QSize(640, 400));
  QQuickWindow& window = view.window;
  VideoFramePicture& picture = view.picture;
  const int& swaps = view.swaps;
  int passes = 0;
  QObject::connect(&window, &QQuickWindow::beforeSynchronizing, [&] { ++passes; });
  const std::shared_ptr<PictureFeed> feed = view.shownWithAFeed();
  ASSERT_TRUE(feed);
  const QVideoFrame frame = bands();
  // Past the platform's delay (5 ms unless QT_QPA_UPDATE_IDLE_TIME says otherwise), asleep.
  auto settle = [] {
    QEventLoop loop;
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
  };
  settle();
  for (uint64_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const int passesBefore = passes, swapsBefore = swaps;
    ASSERT_TRUE(offer(*feed, frame));
    ASSERT_TRUE(pumpEventsUntil([&] { return picture.picturesPainted() >= n; }, 5000));
    EXPECT_FALSE(window.handle()->hasPendingUpdateRequest());
    settle();
    EXPECT_EQ(swaps, swapsBefore + 1);
    EXPECT_EQ(passes, passesBefore + 1);
  }
}

}  // namespace
