// Where the station's windows go on their screen's available area: the preferred size or
// the area's, whichever is smaller, the frame counted, and the least move that puts the
// window wholly on the area (none where it lies on it already).
#include <gtest/gtest.h>

#include "kelvane/app/shell/window_fit.h"

namespace {

struct FitCase {
  const char* what;
  QRect available;
  QRect current;
  QMargins frame;
  QRect fitted;
};

class WindowFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFit, TakesThePreferredSizeOrTheAreasAndLiesOnTheArea) {
  const FitCase& c = GetParam();
  const QRect fitted = fittedWindowGeometry(QSize(1280, 800), c.available, c.current, c.frame);
  EXPECT_EQ(fitted, c.fitted) << c.what << ": " << fitted.x() << ", " << fitted.y() << " " << fitted.width() << " x "
                              << fitted.height();
  if (!c.available.isEmpty()) {
    EXPECT_TRUE(c.available.contains(fitted.marginsAdded(c.frame))) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFit,
    ::testing::Values(
        FitCase{"a large screen: where it is", {0, 0, 1920, 1080}, {100, 50, 1280, 800}, {}, {100, 50, 1280, 800}},
        FitCase{"the same size", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {}, {0, 0, 1280, 800}},
        FitCase{"800 x 600", {0, 0, 800, 600}, {0, 0, 1280, 800}, {}, {0, 0, 800, 600}},
        FitCase{"1024 x 600, only the height smaller", {0, 0, 1366, 600}, {0, 0, 1280, 800}, {}, {0, 0, 1280, 600}},
        FitCase{"a panel along the top", {0, 30, 1024, 570}, {0, 0, 1280, 800}, {}, {0, 30, 1024, 570}},
        FitCase{"a title bar and borders", {0, 0, 800, 600}, {1, 24, 1280, 800}, {1, 24, 1, 1}, {1, 24, 798, 575}},
        FitCase{"partly off the right and bottom edges", {0, 0, 1600, 900}, {600, 300, 1280, 800}, {},
                {320, 100, 1280, 800}},
        FitCase{"a second screen to the right", {1920, 0, 1024, 600}, {0, 0, 1280, 800}, {}, {1920, 0, 1024, 600}},
        FitCase{"a screen above and left of the origin", {-800, -600, 800, 600}, {0, 0, 1280, 800}, {},
                {-800, -600, 800, 600}},
        FitCase{"no area reported: as it is", {}, {10, 10, 1280, 800}, {}, {10, 10, 1280, 800}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
