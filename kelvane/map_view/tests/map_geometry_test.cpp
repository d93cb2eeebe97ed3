#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "kelvane/map_view/map_frame.h"
#include "kelvane/map_view/map_geometry.h"

using namespace mapview;

namespace {

double ringArea(const Ring& r) {
  double a = 0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) a += (r[j].x - r[i].x) * (r[j].y + r[i].y);
  return std::abs(a / 2);
}

Ring circle(double cx, double cy, double radius, int points, bool clockwise = false) {
  Ring r;
  for (int i = 0; i < points; ++i) {
    const double a = (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / points;
    r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return r;
}

bool insideRing(const Ring& r, const ScreenPoint& p) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    if ((r[i].y > p.y) != (r[j].y > p.y) &&
        p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x) {
      in = !in;
    }
  }
  return in;
}

struct TriangulationCase {
  const char* name;
  Ring outer;
  std::vector<Ring> holes;
  size_t triangles;  // expected count
};

class Triangulation : public ::testing::TestWithParam<TriangulationCase> {};

// n points and h holes give n + 2h - 2 triangles (each hole adds a two-way bridge).
// The triangles tile the polygon exactly: their areas add up to the outer area less the
// holes, none lies in a hole, and none lies outside the outer ring.
TEST_P(Triangulation, TilesThePolygon) {
  const auto& c = GetParam();
  const std::vector<uint32_t> idx = triangulate(c.outer, c.holes);
  ASSERT_EQ(idx.size() % 3, 0u);
  EXPECT_EQ(idx.size() / 3, c.triangles);
  std::vector<ScreenPoint> all = c.outer;
  for (const Ring& h : c.holes) all.insert(all.end(), h.begin(), h.end());
  double expected = c.triangles == 0 ? 0 : ringArea(c.outer);
  for (const Ring& h : c.holes) expected -= ringArea(h);
  double sum = 0;
  for (size_t t = 0; t < idx.size(); t += 3) {
    ASSERT_LT(idx[t + 2], all.size());
    const Ring tri{all[idx[t]], all[idx[t + 1]], all[idx[t + 2]]};
    sum += ringArea(tri);
    const ScreenPoint centroid{(tri[0].x + tri[1].x + tri[2].x) / 3, (tri[0].y + tri[1].y + tri[2].y) / 3};
    EXPECT_TRUE(insideRing(c.outer, centroid)) << "triangle " << t / 3;
    for (const Ring& h : c.holes) EXPECT_FALSE(insideRing(h, centroid)) << "triangle " << t / 3;
  }
  EXPECT_NEAR(sum, expected, 1e-6 * std::max(1.0, expected));
}

const Ring kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Ring kSquareClockwise{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
const Ring kL{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
const Ring kComb{{0, 0}, {9, 0}, {9, 6}, {7, 6}, {7, 2}, {5, 2}, {5, 6}, {3, 6}, {3, 2}, {1, 2}, {1, 6}, {0, 6}};

INSTANTIATE_TEST_SUITE_P(
    EarClipping, Triangulation,
    ::testing::Values(
        TriangulationCase{"square", kSquare, {}, 2},
        TriangulationCase{"clockwise_square", kSquareClockwise, {}, 2},
        TriangulationCase{"closed_ring", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {}, 2},
        TriangulationCase{"concave_l", kL, {}, 4},
        TriangulationCase{"comb", kComb, {}, 10},
        TriangulationCase{"circle_36", circle(0, 0, 100, 36), {}, 34},
        TriangulationCase{"square_with_square_hole", kSquare, {{{3, 3}, {7, 3}, {7, 7}, {3, 7}}}, 8},
        TriangulationCase{"hole_in_either_winding", kSquare, {{{3, 3}, {3, 7}, {7, 7}, {7, 3}}}, 8},
        TriangulationCase{"two_holes", {{0, 0}, {20, 0}, {20, 10}, {0, 10}},
                          {{{2, 2}, {6, 2}, {6, 6}, {2, 6}}, {{12, 3}, {16, 3}, {16, 7}, {12, 7}}}, 14},
        TriangulationCase{"circle_with_circle_hole", circle(0, 0, 100, 36), {circle(5, 0, 40, 12, true)}, 48},
        TriangulationCase{"collinear_is_empty", {{0, 0}, {5, 0}, {10, 0}}, {}, 0},
        TriangulationCase{"two_points_is_empty", {{0, 0}, {5, 5}}, {}, 0},
        TriangulationCase{"nothing_is_empty", {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TriangulationRobustness, SelfIntersectingEnds) {
  // A bow tie is not a simple polygon: the result is a best effort, but it ends and only
  // names real points.
  const Ring bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  const auto idx = triangulate(bowTie);
  for (uint32_t i : idx) EXPECT_LT(i, bowTie.size());
}

double lineLength(const Ring& r) {
  double l = 0;
  for (size_t i = 1; i < r.size(); ++i) l += std::hypot(r[i].x - r[i - 1].x, r[i].y - r[i - 1].y);
  return l;
}

struct DashCase {
  const char* name;
  Ring line;
  double dash, gap;
  size_t pieces;
  double drawn;
};

class Dashes : public ::testing::TestWithParam<DashCase> {};

TEST_P(Dashes, PatternInPixels) {
  const auto& c = GetParam();
  const auto pieces = dashPolyline(c.line, c.dash, c.gap);
  EXPECT_EQ(pieces.size(), c.pieces);
  double drawn = 0;
  for (const Ring& p : pieces) {
    drawn += lineLength(p);
    if (c.dash > 0 && c.gap > 0) {
      EXPECT_LE(lineLength(p), c.dash + 1e-9);
    }
  }
  EXPECT_NEAR(drawn, c.drawn, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Dashes,
    ::testing::Values(DashCase{"even_split", {{0, 0}, {100, 0}}, 10, 10, 5, 50},
                      DashCase{"partial_last_dash", {{0, 0}, {25, 0}}, 10, 5, 2, 20},
                      DashCase{"runs_across_a_bend", {{0, 0}, {6, 0}, {6, 14}}, 10, 10, 1, 10},
                      DashCase{"dash_crossing_vertex_is_one_piece", {{0, 0}, {5, 0}, {5, 5}}, 10, 2, 1, 10},
                      DashCase{"no_gap_is_whole_line", {{0, 0}, {30, 0}}, 10, 0, 3, 30},
                      DashCase{"solid_when_no_dash", {{0, 0}, {30, 0}}, 0, 5, 1, 30},
                      DashCase{"single_point", {{3, 3}}, 4, 4, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stroke, OneQuadPerSegmentAndACapPerJoin) {
  std::vector<ScreenPoint> out;
  strokePolyline({{0, 0}, {10, 0}, {10, 10}}, 4, out);
  EXPECT_EQ(out.size(), 3u * 6u);  // two segments and one join, two triangles each
  for (const auto& p : out) {
    EXPECT_GE(p.x, -2 - 1e-9);
    EXPECT_LE(p.x, 12 + 1e-9);
  }
  out.clear();
  strokePolyline({{0, 0}, {0, 0}}, 4, out);
  EXPECT_TRUE(out.empty());
  strokePolyline({{0, 0}, {5, 0}}, 0, out);
  EXPECT_TRUE(out.empty());
}

// --- Clipping a line to the view ------------------------------------------------------

const ClipRect kView{0, 0, 100, 50};

struct ClipCase {
  const char* name;
  Ring line;
  std::vector<ClippedPiece> pieces;
};

class Clipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, KeepsThePartsInsideAndWhereTheyStartAlongTheLine) {
  const ClipCase& c = GetParam();
  const std::vector<ClippedPiece> got = clipPolyline(c.line, kView);
  ASSERT_EQ(got.size(), c.pieces.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].startPx, c.pieces[i].startPx, 1e-9) << "piece " << i;
    ASSERT_EQ(got[i].points.size(), c.pieces[i].points.size()) << "piece " << i;
    for (size_t k = 0; k < got[i].points.size(); ++k) {
      EXPECT_NEAR(got[i].points[k].x, c.pieces[i].points[k].x, 1e-9) << "piece " << i << " point " << k;
      EXPECT_NEAR(got[i].points[k].y, c.pieces[i].points[k].y, 1e-9) << "piece " << i << " point " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Clipping,
    ::testing::Values(
        ClipCase{"inside", {{10, 10}, {50, 10}, {50, 40}}, {{{{10, 10}, {50, 10}, {50, 40}}, 0}}},
        ClipCase{"enters_from_the_left", {{-30, 20}, {40, 20}}, {{{{0, 20}, {40, 20}}, 30}}},
        ClipCase{"leaves_at_the_bottom", {{20, 20}, {20, 90}}, {{{{20, 20}, {20, 50}}, 0}}},
        ClipCase{"crosses_both_sides", {{-1e9, 25}, {1e9, 25}}, {{{{0, 25}, {100, 25}}, 1e9}}},
        // A 3-4-5 diagonal from (-30, -40): 50 px outside before it comes in at the corner.
        ClipCase{"enters_at_a_corner", {{-30, -40}, {30, 40}}, {{{{0, 0}, {30, 40}}, 50}}},
        ClipCase{"outside", {{-10, -10}, {200, -10}, {200, 60}}, {}},
        // Out above and back: two pieces, the second after the 100 px outside.
        ClipCase{"leaves_and_comes_back",
                 {{10, 10}, {10, -40}, {60, -40}, {60, 10}},
                 {{{{10, 10}, {10, 0}}, 0}, {{{60, 0}, {60, 10}}, 140}}},
        ClipCase{"along_an_edge", {{0, 0}, {100, 0}}, {{{{0, 0}, {100, 0}}, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Dashing the clipped pieces from where they start draws, inside the view, the dashes of
// the whole line: the pattern does not shift with the part that is cut off, so the
// dashes do not crawl as the line's far end moves.
struct PhaseCase {
  const char* name;
  Ring line;
};

class DashesAcrossTheClip : public ::testing::TestWithParam<PhaseCase> {};

std::vector<ScreenPoint> dashEndsInside(const std::vector<Ring>& dashes, const ClipRect& inner) {
  std::vector<ScreenPoint> out;
  for (const Ring& d : dashes) {
    for (const ScreenPoint& p : {d.front(), d.back()}) {
      if (p.x > inner.minX && p.x < inner.maxX && p.y > inner.minY && p.y < inner.maxY) out.push_back(p);
    }
  }
  return out;
}

TEST_P(DashesAcrossTheClip, TheSameDashesAsTheWholeLine) {
  const PhaseCase& c = GetParam();
  const ClipRect clip{-20, -20, 120, 70};  // the view and a margin
  std::vector<Ring> clipped;
  for (const ClippedPiece& piece : clipPolyline(c.line, clip)) {
    for (Ring& d : dashPolyline(piece.points, 10, 6, piece.startPx)) clipped.push_back(std::move(d));
  }
  const std::vector<ScreenPoint> whole = dashEndsInside(dashPolyline(c.line, 10, 6), kView);
  const std::vector<ScreenPoint> cut = dashEndsInside(clipped, kView);
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(cut.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_NEAR(cut[i].x, whole[i].x, 1e-6) << i;
    EXPECT_NEAR(cut[i].y, whole[i].y, 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DashesAcrossTheClip,
    ::testing::Values(PhaseCase{"from_far_left", {{-12345.5, 25}, {300, 25}}},
                      PhaseCase{"diagonal_from_far_away", {{-40000.25, -30000.5}, {50, 25}}},
                      PhaseCase{"bend_outside", {{-503.3, 10}, {-50, 10}, {-50, 40}, {200, 40}}},
                      PhaseCase{"out_and_back", {{10, 10}, {10, -333.7}, {60, -333.7}, {60, 45}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DashPhase, StartsThatFarIntoThePattern) {
  // Pattern 10 on, 6 off: 4 px in is inside the first dash, 12 px in inside the gap.
  const auto inDash = dashPolyline({{0, 0}, {30, 0}}, 10, 6, 4);
  ASSERT_GE(inDash.size(), 2u);
  EXPECT_NEAR(inDash[0].back().x, 6, 1e-9);
  EXPECT_NEAR(inDash[1].front().x, 12, 1e-9);
  const auto inGap = dashPolyline({{0, 0}, {30, 0}}, 10, 6, 12 + 16 * 1000);
  ASSERT_GE(inGap.size(), 1u);
  EXPECT_NEAR(inGap[0].front().x, 4, 1e-9);
  EXPECT_NEAR(inGap[0].back().x, 14, 1e-9);
}

// A frame's dashed line costs what is seen of it, however far its ends are: the home
// line of an aircraft far from home, at the closest zoom.
struct FarLineCase {
  const char* name;
  LatLng from, to;
};

class FarDashedLine : public ::testing::TestWithParam<FarLineCase> {};

TEST_P(FarDashedLine, VerticesBoundedByTheView) {
  const FarLineCase& c = GetParam();
  const MapCamera camera({47.0, 8.0}, 17, {8, 17}, {1280, 800});
  PolylineShape line;
  line.points = {c.from, c.to};
  line.widthPx = 3;
  line.style = LineStyle::dashed(10, 6);
  std::vector<ColoredVertex> vertices;
  appendPolyline(line, camera, vertices);
  // At most the clip rectangle's diagonal (about 1.6k px) in 16 px periods, six vertices
  // a dash, and some dashes cut at the edges.
  EXPECT_GT(vertices.size(), 0u);
  EXPECT_LT(vertices.size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FarDashedLine,
    ::testing::Values(FarLineCase{"home_1000_km_south", {47.0, 8.0}, {38.0, 8.0}},
                      FarLineCase{"through_the_view_from_far_away", {47.0, 1.0}, {47.0, 15.0}},
                      FarLineCase{"home_10000_km_away", {47.0, 8.0}, {-43.0, 8.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
