// Polygon layers on the software renderer: a layer of thousands of pieces is painted in
// stripes by several painters at once, and its picture is the one a single painter makes
// (the same shapes, in the same order, spread over layers small enough to be painted by
// the window's painter alone), antimeridian copies and translucent overlaps included.
#include <random>

#include <QCoreApplication>

#include "kelvane/map_view/map_layers.h"
#include "testkit/map/map_window_test.h"

namespace painted_layers_test {
using namespace mapview;
using namespace mapview::testing;

namespace {

// Translucent stars with holes and bordered outlines (solid and dashed) across the
// window, overlapping each other.
std::vector<PolygonShape> overlappingStars(const MapCanvas& canvas, int count) {
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<PolygonShape> out;
  for (int i = 0; i < count; ++i) {
    const double cx = 512 * u(rng), cy = 512 * u(rng), r = 10 + 60 * u(rng);
    PolygonShape s;
    const int n = 5 + i % 20;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * 3.14159265358979 * k / n;
      const double rk = r * (k % 2 ? 0.55 : 1.0);
      s.points.push_back(canvas.toLatLng({cx + rk * std::cos(a), cy + rk * std::sin(a)}));
    }
    if (i % 4 == 0) {
      s.holes.push_back({canvas.toLatLng({cx - r / 5, cy - r / 5}), canvas.toLatLng({cx + r / 5, cy - r / 5}),
                         canvas.toLatLng({cx, cy + r / 5})});
    }
    s.fillArgb = (uint32_t(40 + 150 * u(rng)) << 24) | uint32_t(0xFFFFFF * u(rng));
    s.borderArgb = 0xCC000000 | uint32_t(0xFFFFFF * u(rng));
    s.borderWidthPx = 1 + 2 * u(rng);
    s.borderStyle = i % 3 == 0 ? LineStyle::dashed(6, 4) : LineStyle::solid();
    out.push_back(std::move(s));
  }
  return out;
}

using PaintedLayers = MapWindowTest;

TEST_F(PaintedLayers, ALargeLayerPaintsWhatASinglePainterPaints) {
  centreOnCorner(kZ, kX, kY);
  const std::vector<PolygonShape> stars = overlappingStars(*canvas, 400);

  auto* whole = new MapPolygonLayer;
  canvas->addLayer(whole);
  whole->setPolygons(stars);
  QCoreApplication::processEvents();
  const QImage inStripes = grab();
  delete whole;

  std::vector<MapPolygonLayer*> parts;
  for (size_t first = 0; first < stars.size(); first += 8) {
    auto* part = new MapPolygonLayer;
    canvas->addLayer(part);
    part->setPolygons({stars.begin() + first, stars.begin() + std::min(first + 8, stars.size())});
    parts.push_back(part);
  }
  QCoreApplication::processEvents();
  const QImage alone = grab();
  ASSERT_EQ(inStripes.size(), alone.size());
  int differing = 0;
  for (int y = 0; y < alone.height(); ++y) {
    for (int x = 0; x < alone.width(); ++x) differing += inStripes.pixel(x, y) != alone.pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_NE(alone.pixel(256, 256), kMapBackground);  // something was drawn
  for (MapPolygonLayer* part : parts) delete part;
}

}  // namespace
}  // namespace painted_layers_test
