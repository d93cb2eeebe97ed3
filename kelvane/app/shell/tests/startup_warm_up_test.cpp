// The start-up warm-up's thread loads Qt's image plugins before the window's first icon:
// with that thread gone, an icon read on the main thread is read through them as without
// the warm-up, at the size asked for.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "kelvane/app/shell/startup_warm_up.h"

TEST(StartupWarmUp, LeavesTheImagePluginsReadingIconsOnTheMainThread) {
  { StartupWarmUp warmUp; }
  EXPECT_TRUE(QImageReader::supportedImageFormats().contains("svg"));
  QBuffer svg;
  svg.setData("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
              "<rect width='4' height='8' fill='#00ff00'/><rect x='4' width='4' height='8' fill='#0000ff'/></svg>");
  QImageReader reader(&svg, "svg");
  reader.setScaledSize(QSize(26, 26));
  const QImage icon = reader.read();
  ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(icon.size(), QSize(26, 26));
  EXPECT_EQ(icon.pixel(3, 13), qRgb(0, 255, 0));
  EXPECT_EQ(icon.pixel(22, 13), qRgb(0, 0, 255));
}
