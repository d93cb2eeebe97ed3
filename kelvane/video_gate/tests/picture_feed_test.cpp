#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>

#include "kelvane/video_gate/video_controllers/codec_library.h"
#include "kelvane/video_gate/video_controllers/picture_feed.h"

namespace {

struct Yuv {
  uint8_t y, u, v;
};

// A planar 4:2:0 picture of 64 x 48 with rows longer than the picture (their tails hold a
// colour of their own, which no conversion may show): a band of `outside` over rows 0-7
// and 40-47, and between them `left` over columns 0-31 and `right` over 32-63.
struct TestPicture {
  static constexpr int kWidth = 64, kHeight = 48;
  static constexpr int kStrides[3] = {80, 40, 40};
  std::vector<uint8_t> planes[3];

  TestPicture(Yuv left, Yuv right, Yuv outside, Yuv rowTails) {
    for (int p = 0; p < 3; ++p) {
      const int shift = p == 0 ? 0 : 1;
      const int rows = kHeight >> shift;
      planes[p].assign(size_t(kStrides[p]) * rows, 0);
      for (int row = 0; row < rows; ++row) {
        for (int x = 0; x < kStrides[p]; ++x) {
          const int lumaX = x << shift, lumaY = row << shift;
          const Yuv& c = x >= (kWidth >> shift) ? rowTails
                         : lumaY < 8 || lumaY >= 40 ? outside
                         : lumaX < 32              ? left
                                                   : right;
          planes[p][size_t(row) * kStrides[p] + x] = p == 0 ? c.y : p == 1 ? c.u : c.v;
        }
      }
    }
  }
  bool offerTo(PictureFeed& feed) const {
    const uint8_t* data[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    return feed.offer(data, kStrides, QSize(kWidth, kHeight));
  }
};

// BT.601, limited range.
QRgb rgbOf(Yuv c) {
  const double y = 1.164 * (c.y - 16), u = c.u - 128.0, v = c.v - 128.0;
  auto clamp = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
  return qRgb(clamp(y + 1.596 * v), clamp(y - 0.392 * u - 0.813 * v), clamp(y + 2.017 * u));
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 && std::abs(qBlue(a) - qBlue(b)) <= 6;
}

constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};

// The crop rule of every case: columns 16-55 and rows 8-39 of the picture, the left colour
// over its first 16 columns and the right one over the other 24.
QRect cropOf(QSize, QSize) { return QRect(16, 8, 40, 32); }

class PictureFeedConversion : public ::testing::TestWithParam<QSize> {};

// Each target: the crop's own size (nothing to scale), smaller, larger, of an odd size,
// and of widths that are and are not multiples of the vector code's blocks. The picture
// shows the crop, in its colours, the border between them where the crop puts it, and
// nothing of the rows outside the crop or of the rows' tails.
TEST_P(PictureFeedConversion, ShowsTheCropInItsColoursAtTheAskedSize) {
  if (!processCodecLibrary().library) GTEST_SKIP() << processCodecLibrary().error;
  const QSize target = GetParam();
  PictureFeed feed;
  QObject receiver;
  feed.setReceiver(&receiver, [] {});
  feed.request(&receiver, target, cropOf);
  const TestPicture picture(kRed, kGreen, kBlue, kWhite);
  ASSERT_TRUE(picture.offerTo(feed));
  const std::optional<QImage> shown = feed.take();
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->size(), target);
  EXPECT_EQ(shown->format(), QImage::Format_RGB32);

  // The border: 16 of the crop's 40 columns, blurred over a chroma sample or two.
  const double border = 16.0 * target.width() / 40.0;
  const int blur = 2 + 2 * (target.width() + 39) / 40;
  const int lastLeft = int(std::floor(border)) - blur, firstRight = int(std::ceil(border)) + blur;
  // Every row: the conversion is shared out in bands of rows.
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x <= lastLeft; ++x)
      EXPECT_TRUE(near(shown->pixel(x, y), rgbOf(kRed))) << x << "," << y << ": " << std::hex << shown->pixel(x, y);
    for (int x = firstRight; x < target.width(); ++x)
      EXPECT_TRUE(near(shown->pixel(x, y), rgbOf(kGreen))) << x << "," << y << ": " << std::hex << shown->pixel(x, y);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, PictureFeedConversion,
                         ::testing::Values(QSize(40, 32), QSize(20, 16), QSize(80, 64), QSize(25, 15), QSize(48, 36)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The conversion's slice threads follow the CPUs the process may run on: on a machine
// where the station is kept to fewer CPUs, a fixed count would queue slices behind each
// other and make the picture later.
TEST(PictureFeed, ConvertsOnAThreadForEachCpuTheProcessMayUseAtMostFour) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  const int cpus = CPU_COUNT(&all);
  auto keepTo = [&](int n) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < n; ++cpu) {
      if (!CPU_ISSET(cpu, &all)) continue;
      CPU_SET(cpu, &some);
      ++kept;
    }
    return sched_setaffinity(0, sizeof(some), &some) == 0;
  };
  for (int n = 1; n <= std::min(cpus, 6); ++n) {
    ASSERT_TRUE(keepTo(n));
    EXPECT_EQ(PictureFeed::conversionThreads(), std::min(n, 4)) << n << " CPUs";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
}

}  // namespace
