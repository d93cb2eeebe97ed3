// One frame's work of the vector layers: what it appends grows by what each shape adds
// (never a copy of everything appended before it), and a shape out of view adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "kelvane/map_view/map_frame.h"

namespace map_frame_test {
using namespace mapview;

namespace {

// 1280 x 800 px at zoom 16: about 2 km by 1.3 km.
MapCamera camera() { return MapCamera({47.0, 8.0}, 16, {0, 20}, {1280, 800}); }

LatLng at(const MapCamera& c, double x, double y) { return c.toLatLng({x, y}); }

PolygonShape square(const MapCamera& c, double x, double y, double side) {
  PolygonShape s;
  s.points = {at(c, x, y), at(c, x + side, y), at(c, x + side, y + side), at(c, x, y + side)};
  s.fillArgb = 0x6600FF00;
  s.borderArgb = 0xCC00AA00;
  s.borderWidthPx = 1.5;
  return s;
}

// --- Growth ------------------------------------------------------------------------------

struct GrowthCase {
  const char* name;
  int shapes;
  bool polygons;
  LineStyle style;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class FrameGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Appending n shapes to one frame reallocates its buffer O(log n) times: each shape's
// pieces go in at the end, the buffer growing geometrically. (A reserve of exactly what
// one more piece needs made every piece copy the whole frame: a 300 km fence's 42,000
// hatch segments took seconds.)
TEST_P(FrameGrowth, ReallocatesLogarithmicallyOften) {
  const GrowthCase& g = GetParam();
  const MapCamera c = camera();
  std::vector<ColoredVertex> out;
  int reallocations = 0;
  size_t capacity = out.capacity();
  for (int i = 0; i < g.shapes; ++i) {
    const double x = 20 + (i * 37) % 1200, y = 20 + (i * 11) % 760;
    if (g.polygons) {
      appendPolygon(preparePolygon(square(c, x, y, 12)), c, out);
    } else {
      PolylineShape line;
      line.points = {at(c, x, y), at(c, x + 40, y + 25)};
      line.widthPx = 1.2;
      line.style = g.style;
      appendPolyline(line, c, out);
    }
    if (out.capacity() != capacity) {
      ++reallocations;
      capacity = out.capacity();
    }
  }
  ASSERT_GT(out.size(), 0u);
  EXPECT_LE(reallocations, 2 * std::log2(double(out.size())) + 4) << out.size() << " vertices";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FrameGrowth,
    ::testing::Values(GrowthCase{"OneLine", 1, false, LineStyle::solid()},
                      GrowthCase{"HundredLines", 100, false, LineStyle::solid()},
                      GrowthCase{"HundredThousandLines", 100000, false, LineStyle::solid()},
                      GrowthCase{"TenThousandDashedLines", 10000, false, LineStyle::dashed(4, 3)},
                      GrowthCase{"TenThousandBorderedPolygons", 10000, true, LineStyle::solid()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Culling -----------------------------------------------------------------------------

struct CullCase {
  const char* name;
  double x, y;  // the square's corner, in screen pixels of the camera
  bool drawn;
};

void PrintTo(const CullCase& c, std::ostream* os) { *os << c.name; }

class FrameCulling : public ::testing::TestWithParam<CullCase> {};

// A filled, bordered square 100 px wide: drawn where it reaches into the view and its
// stroke margin, nothing at all elsewhere (its fill neither), on every world copy.
TEST_P(FrameCulling, AShapeOutOfViewAddsNothing) {
  const CullCase& k = GetParam();
  const MapCamera c = camera();
  const PreparedPolygon polygon = preparePolygon(square(c, k.x, k.y, 100));
  std::vector<ColoredVertex> vertices;
  appendPolygon(polygon, c, vertices);
  EXPECT_EQ(!vertices.empty(), k.drawn) << vertices.size() << " vertices";
  PaintedFrame painted;
  appendPolygon(polygon, c, painted);
  EXPECT_EQ(!painted.empty(), k.drawn) << painted.pieces.size() << " pieces";
  EXPECT_EQ(boxInView(polygon.box, c), k.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FrameCulling,
    ::testing::Values(CullCase{"Inside", 600, 300, true}, CullCase{"AcrossTheLeftEdge", -50, 300, true},
                      CullCase{"WithinTheMarginBelow", 600, 820, true}, CullCase{"FarLeft", -2000, 300, false},
                      CullCase{"FarRight", 5000, 300, false}, CullCase{"FarAbove", 600, -3000, false},
                      CullCase{"FarBelow", 600, 9000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A square just east of 180° is drawn in a view just west of it: on the copy of the world
// nearest the view.
TEST(FrameCulling, AShapeAcrossTheAntimeridianIsDrawnOnTheNearCopy) {
  const MapCamera c({0.0, 179.99}, 14, {0, 20}, {1280, 800});
  PolygonShape s;
  s.points = {{-0.01, -179.995}, {-0.01, -179.985}, {0.01, -179.985}, {0.01, -179.995}};
  s.fillArgb = 0xFF00FF00;
  const PreparedPolygon polygon = preparePolygon(s);
  std::vector<ColoredVertex> vertices;
  appendPolygon(polygon, c, vertices);
  ASSERT_FALSE(vertices.empty());
  for (const ColoredVertex& v : vertices) {
    EXPECT_GT(v.x, 640);
    EXPECT_LT(v.x, 1280);
  }
  EXPECT_TRUE(boxInView(polygon.box, c));
}

}  // namespace
}  // namespace map_frame_test
