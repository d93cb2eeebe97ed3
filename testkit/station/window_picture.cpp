#include "testkit/station/window_picture.h"

#include <algorithm>

#include <QCoreApplication>

QImage grabbed(QQuickWindow* window) {
  QCoreApplication::processEvents();
  return window->grabWindow();
}

QRect pictureRect(const QQuickItem* item, const QImage& picture) {
  const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
  const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  return QRectF(scene.x() * ratio, scene.y() * ratio, scene.width() * ratio, scene.height() * ratio).toAlignedRect();
}

double luminanceOf(QColor colour) {
  return 0.2126 * colour.red() + 0.7152 * colour.green() + 0.0722 * colour.blue();
}

namespace {

template <typename F>
void forEachPixel(const QImage& picture, const QRect& rect, F&& visit) {
  const QRect inside = rect.intersected(picture.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) visit(luminanceOf(picture.pixelColor(x, y)));
}

}  // namespace

double luminanceSpread(const QImage& picture, const QRect& rect) {
  double lo = 255, hi = 0;
  bool any = false;
  forEachPixel(picture, rect, [&](double l) {
    lo = std::min(lo, l);
    hi = std::max(hi, l);
    any = true;
  });
  return any ? hi - lo : 0;
}

double meanLuminance(const QImage& picture, const QRect& rect) {
  double sum = 0;
  long count = 0;
  forEachPixel(picture, rect, [&](double l) {
    sum += l;
    ++count;
  });
  return count ? sum / count : 0;
}
