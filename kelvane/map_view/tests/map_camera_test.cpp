/*
 * Pins down the map camera's arithmetic with exact numbers: projection between degrees and world
 * pixels, limits on centre and zoom, conversion to and from screen pixels, fitting a box, and
 * choosing tiles. Most groups are tables: a case struct holds input and expected result, a
 * parameterised test builds a camera from it, makes one call and compares. Later groups lean on
 * earlier ones, since pan, zoom and fit are judged through `toScreen` and `toLatLng`. Tests share
 * constants but no camera, so they can run in any order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "kelvane/map_view/map_camera.h"

using namespace mapview;

namespace {

// Lowest and highest zoom. Tests that need a zoom outside 8 to 17 pass {0, 22} instead, because
// the camera would otherwise clamp their zoom.
constexpr ZoomLimits kStationLimits{8, 17};
// The camera's centre lands at (400, 300), and many expected pixels below are written from that
// point; a new size means working them out again.
constexpr ScreenSize kViewport{800, 600};

// --- Projection -----------------------------------------------------------------------

struct ProjectionCase {
  // Becomes the suffix of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* name;
  LatLng position;
  double zoom;
  // Measured from the world's north-west corner; the world is 256 * 2^zoom pixels on each side.
  ScreenPoint worldPx;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, KnownWorldPixels) {
  const auto& c = GetParam();
  const ScreenPoint p = project(c.position, c.zoom);
  EXPECT_NEAR(p.x, c.worldPx.x, 1e-6);
  EXPECT_NEAR(p.y, c.worldPx.y, 1e-6);
}

// In `fractional_zoom` longitude 90 is (90 + 180) / 360 = 0.75 of the way across a world 256 *
// sqrt(2) px wide, and the equator is half way down. The clamped cases matter because Mercator's y
// runs to infinity at the poles: latitude -90 at zoom 2 must give the bottom edge, 1024.
INSTANTIATE_TEST_SUITE_P(
    Mercator, Projection,
    ::testing::Values(ProjectionCase{"origin_z0", {0, 0}, 0, {128, 128}},
                      ProjectionCase{"north_west_corner", {kMaxMercatorLatitude, -180}, 0, {0, 0}},
                      ProjectionCase{"south_east_corner", {-kMaxMercatorLatitude, 180}, 0, {256, 256}},
                      ProjectionCase{"beyond_the_limit_is_clamped", {89.9, -180}, 1, {0, 0}},
                      ProjectionCase{"below_the_limit_is_clamped", {-90, 0}, 2, {512, 1024}},
                      ProjectionCase{"origin_z8", {0, 0}, 8, {32768, 32768}},
                      ProjectionCase{"fractional_zoom", {0, 90}, 0.5, {256 * std::sqrt(2.0) * 0.75, 128 * std::sqrt(2.0)}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
  LatLng position;
  double zoom;
};

class ProjectionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The latitudes stay inside the Mercator limit, as a clamped one could not come back. Longitude is
// compared without wrapping, so -180 has to return as -180 and not as 180.
TEST_P(ProjectionRoundTrip, UnprojectUndoesProject) {
  const auto& c = GetParam();
  const LatLng back = unproject(project(c.position, c.zoom), c.zoom);
  EXPECT_NEAR(back.latitude, c.position.latitude, 1e-9);
  EXPECT_NEAR(back.longitude, c.position.longitude, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Mercator, ProjectionRoundTrip,
                         ::testing::Values(RoundTripCase{{25.2048, 55.2708}, 17}, RoundTripCase{{-33.9, 151.2}, 8.3},
                                           RoundTripCase{{84.9, -179.999}, 12.75}, RoundTripCase{{-84.9, 179.5}, 0},
                                           RoundTripCase{{0, -180}, 9}));

TEST(WrapLongitude, IntoMinus180To180) {
  // The range is half open: 180 itself becomes -180, so the antimeridian has a single value.
  // Inputs several turns out come back too: -721 + 2 * 360 = -1.
  const std::pair<double, double> table[] = {{0, 0},        {179.5, 179.5}, {180, -180}, {-180, -180},
                                             {181, -179},   {-181, 179},    {540, -180}, {-721, -1}};
  for (auto [in, out] : table) EXPECT_NEAR(wrapLongitude(in), out, 1e-9) << in;
}

// --- Camera moves and limits -------------------------------------------------------

struct MoveCase {
  const char* name;
  LatLng centre;
  double zoom;
  LatLng expectedCentre;
  double expectedZoom;
};

class CameraMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(CameraMove, ClampsAndWraps) {
  const auto& c = GetParam();
  // The starting centre and zoom are what `not_finite_keeps_camera` expects to find again. Its
  // longitude of 3 is finite, yet must not be taken while the latitude is NAN.
  MapCamera camera({0, 0}, 10, kStationLimits, kViewport);
  camera.move(c.centre, c.zoom);
  EXPECT_NEAR(camera.centre().latitude, c.expectedCentre.latitude, 1e-9);
  EXPECT_NEAR(camera.centre().longitude, c.expectedCentre.longitude, 1e-9);
  EXPECT_DOUBLE_EQ(camera.zoom(), c.expectedZoom);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CameraMove,
    ::testing::Values(MoveCase{"inside", {25.2048, 55.2708}, 12.5, {25.2048, 55.2708}, 12.5},
                      MoveCase{"below_min_zoom", {1, 2}, 3, {1, 2}, 8},
                      MoveCase{"above_max_zoom", {1, 2}, 19, {1, 2}, 17},
                      MoveCase{"at_the_limits", {1, 2}, 17, {1, 2}, 17},
                      MoveCase{"pole_clamped", {90, 0}, 9, {kMaxMercatorLatitude, 0}, 9},
                      MoveCase{"east_of_antimeridian_wraps", {10, 190}, 9, {10, -170}, 9},
                      MoveCase{"not_finite_keeps_camera", {NAN, 3}, NAN, {0, 0}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraLimits, NarrowingPullsTheZoomIn) {
  MapCamera camera({0, 0}, 5, {0, 22}, kViewport);
  // The new limits act on the current zoom at once, with no `move` in between: 5 becomes 8.
  camera.setLimits(kStationLimits);
  EXPECT_DOUBLE_EQ(camera.zoom(), 8);
}

// --- Screen <-> position --------------------------------------------------------------

struct ScreenCase {
  const char* name;
  LatLng centre;
  double zoom;
  LatLng position;
  ScreenPoint screen;  // expected, from the top-left corner
};

class CameraScreen : public ::testing::TestWithParam<ScreenCase> {};

// Screen y grows downwards, so the northern limit at zoom 0 is 128 px above the middle: 300 - 128
// = 172. Across the antimeridian the nearer copy of the position counts: 0.2 degrees at zoom 8 is
// about 36.4 px from the middle, not almost a whole world away.
TEST_P(CameraScreen, ToScreenAndBack) {
  const auto& c = GetParam();
  MapCamera camera(c.centre, c.zoom, {0, 22}, kViewport);
  const ScreenPoint s = camera.toScreen(c.position);
  EXPECT_NEAR(s.x, c.screen.x, 1e-6);
  EXPECT_NEAR(s.y, c.screen.y, 1e-6);
  const LatLng back = camera.toLatLng(s);
  EXPECT_NEAR(back.latitude, c.position.latitude, 1e-9);
  // Longitudes that differ by a full turn are the same place, so the difference is taken modulo
  // 360.
  EXPECT_NEAR(std::remainder(back.longitude - c.position.longitude, 360.0), 0, 1e-9);
}

// At zoom 0 a degree of longitude is 256/360 px; at zoom 8 it is 65536/360 px.
INSTANTIATE_TEST_SUITE_P(
    Conversions, CameraScreen,
    ::testing::Values(
        ScreenCase{"centre_is_viewport_middle", {25.2048, 55.2708}, 17, {25.2048, 55.2708}, {400, 300}},
        ScreenCase{"east_is_right", {0, 0}, 0, {0, 90}, {464, 300}},
        ScreenCase{"north_is_up", {0, 0}, 0, {kMaxMercatorLatitude, 0}, {400, 172}},
        ScreenCase{"across_antimeridian_eastwards", {0, 179.9}, 8, {0, -179.9}, {400 + 0.2 * 65536 / 360, 300}},
        ScreenCase{"across_antimeridian_westwards", {0, -179.9}, 8, {0, 179.9}, {400 - 0.2 * 65536 / 360, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraPan, DragMovesTheContentWithThePointer) {
  MapCamera camera({25.2048, 55.2708}, 15, kStationLimits, kViewport);
  // Taken before the pan, as the same pixel shows another position afterwards. The content moves
  // by (50, -20), so this position goes from (100, 100) to (150, 80).
  const LatLng under = camera.toLatLng({100, 100});
  camera.panBy(50, -20);
  const ScreenPoint now = camera.toScreen(under);
  EXPECT_NEAR(now.x, 150, 1e-6);
  EXPECT_NEAR(now.y, 80, 1e-6);
}

TEST(CameraZoomAround, KeepsThePositionUnderTheFocus) {
  const double zooms[] = {8.5, 12, 16.25, 17, 30 /* clamped to 17 */};
  for (double z : zooms) {
    // A new camera for each target, so that each zoom starts from 12 and not from the last result.
    MapCamera camera({25.2048, 55.2708}, 12, kStationLimits, kViewport);
    // Off the middle on purpose: a zoom about the viewport's centre would leave a focus at (400,
    // 300) in place and pass unnoticed. For the target of 30 the shift must follow the clamped
    // zoom, a scale of 2^5 from 12 to 17, or the position slides away.
    const ScreenPoint focus{620, 140};
    const LatLng under = camera.toLatLng(focus);
    camera.zoomAround(z, focus);
    const ScreenPoint now = camera.toScreen(under);
    EXPECT_NEAR(now.x, focus.x, 1e-6) << z;
    EXPECT_NEAR(now.y, focus.y, 1e-6) << z;
    EXPECT_LE(camera.zoom(), 17);
  }
}

// --- Fit ------------------------------------------------------------------------------

struct FitCase {
  const char* name;
  LatLngBounds bounds;
  double paddingPx;
  double expectedZoom;  // NAN: worked out from the box, not at a limit
};

class CameraFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CameraFit, BoxInsidePaddingWithinLimits) {
  const auto& c = GetParam();
  MapCamera camera({0, 0}, 10, kStationLimits, kViewport);
  camera.fit(c.bounds, c.paddingPx);
  // NAN never equals itself, so `isnan` is the only way to spot it. Cases at a limit end here
  // because their box need not fit: 60 degrees at zoom 8 are about 10923 px, far wider than the
  // viewport.
  if (!std::isnan(c.expectedZoom)) {
    EXPECT_DOUBLE_EQ(camera.zoom(), c.expectedZoom);
    return;
  }
  // North-west takes its latitude from one corner and its longitude from the other. In
  // `across_antimeridian` the west longitude (179.98) is greater than the east one (-179.98), and
  // nw must still come out left of se.
  const ScreenPoint nw = camera.toScreen({c.bounds.northEast.latitude, c.bounds.southWest.longitude});
  const ScreenPoint se = camera.toScreen({c.bounds.southWest.latitude, c.bounds.northEast.longitude});
  EXPECT_GE(nw.x, c.paddingPx - 1e-6);
  EXPECT_GE(nw.y, c.paddingPx - 1e-6);
  EXPECT_LE(se.x, kViewport.width - c.paddingPx + 1e-6);
  EXPECT_LE(se.y, kViewport.height - c.paddingPx + 1e-6);
  // Tight on one axis: the box touches the padding there.
  const bool tightX = std::abs(nw.x - c.paddingPx) < 1e-6 && std::abs(se.x - (kViewport.width - c.paddingPx)) < 1e-6;
  // The axis with less room decides the zoom. For `sector_with_32px` 736 x 536 px are free and the
  // box is slightly taller than wide in Mercator, so the height is tight, at a zoom of about
  // 14.06.
  const bool tightY = std::abs(nw.y - c.paddingPx) < 1e-6 && std::abs(se.y - (kViewport.height - c.paddingPx)) < 1e-6;
  EXPECT_TRUE(tightX || tightY);
}

// A point has no size to derive a zoom from, so the maximum holds. Padding of 400 leaves 800 - 800
// = 0 px across and 600 - 800 = -200 px down, and the result must be the minimum zoom rather than
// NAN.
INSTANTIATE_TEST_SUITE_P(
    Fits, CameraFit,
    ::testing::Values(
        FitCase{"sector_with_32px", {{25.18, 55.25}, {25.22, 55.29}}, 32, NAN},
        FitCase{"fence_with_48px", {{25.19, 55.26}, {25.21, 55.29}}, 48, NAN},
        FitCase{"across_antimeridian", {{-0.05, 179.98}, {0.05, -179.98}}, 32, NAN},
        FitCase{"a_point_is_the_max_zoom", {{25.2, 55.27}, {25.2, 55.27}}, 32, 17},
        FitCase{"tiny_box_capped_at_17", {{25.2, 55.27}, {25.20001, 55.27001}}, 48, 17},
        FitCase{"continent_floored_at_8", {{-30, -20}, {30, 40}}, 32, 8},
        FitCase{"padding_larger_than_viewport", {{25.18, 55.25}, {25.22, 55.29}}, 400, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraFit, CentresOnTheBox) {
  MapCamera camera({0, 0}, 10, kStationLimits, kViewport);
  camera.fit({{25.18, 55.25}, {25.22, 55.29}}, 32);
  const ScreenPoint sw = camera.toScreen({25.18, 55.25});
  const ScreenPoint ne = camera.toScreen({25.22, 55.29});
  // The middle is that of the projected box. Centring on the mean latitude, 25.2, would be about
  // 0.02 px off vertically, well beyond this tolerance.
  EXPECT_NEAR((sw.x + ne.x) / 2, 400, 1e-6);
  EXPECT_NEAR((sw.y + ne.y) / 2, 300, 1e-6);
}

// --- Tiles ----------------------------------------------------------------------------

TEST(CameraTiles, TileZoomRoundsInsideTheNativeRange) {
  // Rounds to the nearest whole zoom, with a half going up: 8.49 gives 8 and 8.5 gives 9.
  const std::pair<double, int> table[] = {{8, 8}, {8.49, 8}, {8.5, 9}, {12.3, 12}, {16.7, 17}, {17, 17}};
  for (auto [zoom, tz] : table) {
    MapCamera camera({0, 0}, zoom, kStationLimits, kViewport);
    EXPECT_EQ(camera.tileZoom(8, 17), tz) << zoom;
  }
  MapCamera camera({0, 0}, 16.9, kStationLimits, kViewport);
  // 16.9 would round to 17, but the tiles' own maximum of 15 wins over the camera's zoom.
  EXPECT_EQ(camera.tileZoom(8, 15), 15);
}

struct VisibleCase {
  const char* name;
  LatLng centre;
  double zoom;
  int tileZoom;
  // Both ends are inclusive. Columns are not wrapped and may be negative, while rows stay inside
  // the grid. At zoom 8.4 a level 8 tile is about 338 px wide, so 300 px above and below the
  // middle need one row each, but 400 px to each side still need two columns.
  TileRange expected;
};

class CameraVisibleTiles : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(CameraVisibleTiles, CoversTheViewport) {
  const auto& c = GetParam();
  MapCamera camera(c.centre, c.zoom, kStationLimits, kViewport);
  const TileRange r = camera.visibleTiles(c.tileZoom);
  EXPECT_EQ(r.z, c.expected.z);
  EXPECT_EQ(r.minX, c.expected.minX);
  EXPECT_EQ(r.maxX, c.expected.maxX);
  EXPECT_EQ(r.minY, c.expected.minY);
  EXPECT_EQ(r.maxY, c.expected.maxY);
  // Every tile of the range overlaps the viewport, and the range's edge tiles reach it.
  for (int64_t x = r.minX; x <= r.maxX; ++x) {
    for (int64_t y = r.minY; y <= r.maxY; ++y) {
      // Takes the unwrapped column, which keeps -1 directly left of 0 on the screen.
      const auto rect = camera.tileRect(r.z, x, y);
      EXPECT_LT(rect.x, kViewport.width);
      EXPECT_GT(rect.x + rect.width, 0);
      EXPECT_LT(rect.y, kViewport.height);
      EXPECT_GT(rect.y + rect.height, 0);
    }
  }
}

// At zoom 8 the world is 65536 px: the equator/prime meridian is the corner of tiles
// 127/128. 800 x 600 px around it cover columns 126..129 and rows 126..129.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CameraVisibleTiles,
    ::testing::Values(VisibleCase{"origin_z8", {0, 0}, 8, 8, {8, 126, 129, 126, 129}},
                      VisibleCase{"fractional_zoom_shrinks_the_range", {0, 0}, 8.4, 8, {8, 126, 129, 127, 128}},
                      VisibleCase{"antimeridian_runs_past_the_grid", {0, 180}, 8, 8, {8, -2, 1, 126, 129}},
                      VisibleCase{"north_edge_rows_stay_in_the_grid", {kMaxMercatorLatitude, 0}, 8, 8,
                                  {8, 126, 129, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraTiles, AntimeridianRangeWrapsColumns) {
  MapCamera camera({0, 180}, 8, kStationLimits, kViewport);
  TileRange r = camera.visibleTiles(8);
  // Zoom 8 has 2^8 = 256 columns, so wrapping is modulo 256.
  EXPECT_EQ(r.wrapX(-1), 255);
  EXPECT_EQ(r.wrapX(-2), 254);
  EXPECT_EQ(r.wrapX(256), 0);
  // Tiles are asked for by their wrapped column: the range -2..1 stands for 254, 255, 0 and 1,
  // which makes 2 and 253 the first ones outside.
  EXPECT_TRUE(r.containsTile({8, 255, 127}));
  EXPECT_TRUE(r.containsTile({8, 0, 127}));
  EXPECT_TRUE(r.containsTile({8, 1, 127}));
  EXPECT_FALSE(r.containsTile({8, 2, 127}));
  EXPECT_FALSE(r.containsTile({8, 253, 127}));
  // This tile lies within 8/0/127, which is in the range, but a tile of another zoom level does
  // not count.
  EXPECT_FALSE(r.containsTile({9, 0, 254}));
  // Two more tiles on each side give columns -4..3 and rows 124..131, so 253 and the corner (3,
  // 124) are now in, and column 4 is out.
  const TileRange kept = r.expanded(2);
  EXPECT_TRUE(kept.containsTile({8, 253, 127}));
  EXPECT_TRUE(kept.containsTile({8, 3, 124}));
  EXPECT_FALSE(kept.containsTile({8, 4, 127}));
  // Rows never leave the grid.
  const TileRange top = MapCamera({kMaxMercatorLatitude, 0}, 8, kStationLimits, kViewport).visibleTiles(8).expanded(2);
  // Rows 0..1 widened by two would start at -2; unlike columns they do not wrap, so the range is
  // cut at 0.
  EXPECT_EQ(top.minY, 0);
}

TEST(CameraTiles, EmptyViewportHasNoTiles) {
  // A viewport of zero size. As the range's ends are inclusive, equal ends would still mean one
  // tile, so emptiness is checked through both `empty` and `count`.
  MapCamera camera({0, 0}, 10, kStationLimits, {});
  EXPECT_TRUE(camera.visibleTiles(10).empty());
  EXPECT_EQ(camera.visibleTiles(10).count(), 0);
}

}  // namespace
