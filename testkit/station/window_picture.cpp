/*
 * Measures a picture of the window with two kinds of luminance: a quick one on the stored channel
 * values for spread and mean, and a linearised one for contrast. A caller grabs the window, turns
 * an item into pixels with pictureRect(), and passes both to the measuring functions, which clip
 * the rectangle to the picture. paintedTextRect() answers in scene coordinates, so its result must
 * be scaled by the device pixel ratio before it is used on a picture.
 */
#include "testkit/station/window_picture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QCoreApplication>

QImage grabbed(QQuickWindow* window) {
  QCoreApplication::processEvents();
  return window->grabWindow();
}

QRect pictureRect(const QQuickItem* item, const QImage& picture) {
  const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
  const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  // Rounds outwards, so partly covered pixels belong to the rectangle: at ratio 1.5 an item at x
  // 11 and 5 wide spans 16.5 to 24 and gives x 16, width 8.
  return QRectF(scene.x() * ratio, scene.y() * ratio, scene.width() * ratio, scene.height() * ratio).toAlignedRect();
}

double luminanceOf(QColor colour) {
  return 0.2126 * colour.red() + 0.7152 * colour.green() + 0.0722 * colour.blue();
}

namespace {

template <typename F>
void forEachPixel(const QImage& picture, const QRect& rect, F&& visit) {
  const QRect inside = rect.intersected(picture.rect());
  // QRect's bottom() and right() are inclusive, hence <=; an empty intersection visits nothing.
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) visit(luminanceOf(picture.pixelColor(x, y)));
}

}  // namespace

double luminanceSpread(const QImage& picture, const QRect& rect) {
  // The limits start inverted so that the first pixel sets both; without the flag an empty
  // rectangle would give -255.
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

namespace {

double linearLuminance(QColor c) {
  // Undoes the sRGB curve, because the weights below apply to linear light.
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

double contrastRatio(QColor a, QColor b) {
  const double la = linearLuminance(a), lb = linearLuminance(b);
  // The brighter colour goes on top, so argument order does not matter: white and black give 1.05
  // / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double textContrast(const QImage& picture, const QRect& rect) {
  const QRect inside = rect.intersected(picture.rect());
  if (inside.isEmpty()) return 1;
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixel(x, y) | 0xFF000000u];
  // On a tie the first entry wins, and the map is sorted by colour value, so the choice of fill is
  // repeatable.
  const QRgb fill = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                    })->first;
  double best = 1;
  for (const auto& [colour, count] : counts) best = std::max(best, contrastRatio(QColor(fill), QColor(colour)));
  return best;
}

QRectF paintedTextRect(const QQuickItem* text) {
  if (!text || text->property("text").toString().isEmpty()) return {};
  const double w = text->property("contentWidth").toDouble();
  const double h = text->property("contentHeight").toDouble();
  auto padding = [text](const char* name) {
    const QVariant v = text->property(name);
    return v.isValid() ? v.toDouble() : 0.0;
  };
  const double left = padding("leftPadding"), right = padding("rightPadding");
  const double top = padding("topPadding"), bottom = padding("bottomPadding");
  const int horizontal = text->property("effectiveHorizontalAlignment").toInt() & Qt::AlignHorizontal_Mask;
  const int vertical = text->property("verticalAlignment").toInt() & Qt::AlignVertical_Mask;
  double x = left;
  if (horizontal == Qt::AlignRight) x = text->width() - right - w;
  // Centres within the space between the paddings: width 100, paddings 10 and 20, content 30 give
  // 10 + 40 / 2 = 30.
  if (horizontal == Qt::AlignHCenter) x = left + (text->width() - left - right - w) / 2;
  double y = top;
  if (vertical == Qt::AlignBottom) y = text->height() - bottom - h;
  if (vertical == Qt::AlignVCenter) y = top + (text->height() - top - bottom - h) / 2;
  // The width is capped because content can be wider than the room between the paddings.
  return text->mapRectToScene(QRectF(x, y, std::min(w, text->width() - left - right), h));
}
