/*
 * Checks the tile maths against a known position, the edges of the world and input that must be
 * refused. The edge tests pin how the elevation and map grids differ, and the range tests cover
 * corner order, boundary nudging and counting. Several expectations feed one function's result
 * into another, so a change to the projection or its inverse alone shows up as a mismatch.
 */
#include "vestrel/src/utils/mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(TileXYZ, KnownTile) {
  // Zurich at zoom 14.
  auto t = tileXYZ(14, 47.3769, 8.5417);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (TileCoordinates{8580, 5737}));
}

TEST(TileXYZ, ElevationGridIsNotClampedAtTheEdges) {
  for (int z : {0, 1, 5, 14, 20}) {
    const int n = 1 << z;
    SCOPED_TRACE(z);
    // Latitude 89 is clamped to the projection limit, which lies a hair outside the grid, so the
    // row is -1 at each zoom tried and not some far-off number.
    EXPECT_EQ(tileXYZ(z, 89, 0)->y, -1);
    EXPECT_EQ(tileXYZ(z, -89, 0)->y, n);
    EXPECT_EQ(tileXYZ(z, 0, 180)->x, n);
    EXPECT_EQ(tileXYZ(z, 0, -180)->x, 0);
  }
}

TEST(TileXYZ, MapGridStaysOnTheGrid) {
  for (int z : {0, 8, 17}) {
    const int n = 1 << z;
    SCOPED_TRACE(z);
    EXPECT_EQ(*mapTileXYZ(z, 89, 180), (TileCoordinates{n - 1, 0}));
    EXPECT_EQ(*mapTileXYZ(z, -89, -180), (TileCoordinates{0, n - 1}));
    // The map variant clamps out-of-range longitudes as well.
    EXPECT_EQ(*mapTileXYZ(z, -95, 500), (TileCoordinates{n - 1, n - 1}));
  }
}

struct Refused {
  int z;
  double lat, lon;
};

class RefusedInput : public ::testing::TestWithParam<Refused> {};

// Each bad value is tried as the first and as the second corner, since a NaN can get lost in
// min/max depending on its position.
TEST_P(RefusedInput, BeforeAnyIntegerConversion) {
  const Refused c = GetParam();
  EXPECT_FALSE(tileXYZ(c.z, c.lat, c.lon).has_value());
  EXPECT_FALSE(tileRangeInBounds(c.z, c.lat, c.lon, 47, 8).has_value());
  EXPECT_FALSE(tileRangeInBounds(c.z, 47, 8, c.lat, c.lon).has_value());
}

// 1e300 is finite but far beyond int, and the last two cases sit just outside the zoom range
// 0..30.
INSTANTIATE_TEST_SUITE_P(Vectors, RefusedInput,
                         ::testing::Values(Refused{14, nan, 8}, Refused{14, 47, nan}, Refused{14, inf, 8},
                                           Refused{14, 47, -inf}, Refused{14, 90.5, 8}, Refused{14, 47, 180.5},
                                           Refused{14, 47, 1e300}, Refused{-1, 47, 8}, Refused{31, 47, 8}));

TEST(TileFrac, InsideAndOutsideTheTile) {
  auto t = *tileXYZ(14, 47.3769, 8.5417);
  TileFraction f = tileFrac(t.x, t.y, 47.3769, 8.5417);
  EXPECT_GE(f.fx, 0);
  EXPECT_LT(f.fx, 1);
  EXPECT_GE(f.fy, 0);
  EXPECT_LT(f.fy, 1);
  // Not clamped: at latitude 89 the row lies far to the north of row 0.
  TileFraction polar = tileFrac(0, 0, 89, 0);
  // The fraction is about -4170 here, because tileFrac does not clamp the latitude.
  EXPECT_LT(polar.fy, -1000);
}

TEST(RowLatitude, InvertsTheRowOfAPosition) {
  EXPECT_NEAR(tileRowLatitude(0), kMercatorLatitudeLimit, 1e-8);
  // Row 8192 is half of 2^14, so its north edge is the equator.
  EXPECT_NEAR(tileRowLatitude(8192), 0, 1e-12);
  EXPECT_NEAR(tileRowLatitude(16384), -kMercatorLatitudeLimit, 1e-8);
  for (int y : {1, 5737, 9000, 16000}) {
    const double north = tileRowLatitude(y);
    // A step of 1e-9 degree to either side of the edge must change the row: south of it lies row
    // y, north of it row y - 1.
    EXPECT_EQ(tileXYZ(14, north - 1e-9, 0)->y, y);
    EXPECT_EQ(tileXYZ(14, north + 1e-9, 0)->y, y - 1);
  }
}

TEST(TileRange, CornersInEitherOrder) {
  auto a = *tileRangeInBounds(14, 47.5, 8.3, 47.6, 8.4);
  auto b = *tileRangeInBounds(14, 47.6, 8.4, 47.5, 8.3);
  // Here the corners are south-east and north-west, so latitude and longitude have to be sorted
  // separately.
  auto c = *tileRangeInBounds(14, 47.5, 8.4, 47.6, 8.3);
  EXPECT_EQ(a.southWest, b.southWest);
  EXPECT_EQ(a.northEast, b.northEast);
  EXPECT_EQ(a.southWest, c.southWest);
  EXPECT_EQ(a.northEast, c.northEast);
  EXPECT_LE(a.southWest.x, a.northEast.x);
  EXPECT_GE(a.southWest.y, a.northEast.y);
}

TEST(TileRange, TileAlignedRectangleMapsToExactlyItsTiles) {
  // Columns 8580..8582, rows 5737..5740 at zoom 14, edges exactly on tile boundaries.
  const double west = tileColumnLongitude(8580), east = tileColumnLongitude(8583);
  // The south edge of row 5740 is the north edge of row 5741. Without the nudge the south and east
  // edges would bring in row 5741 and column 8583; with it the range is 3 columns by 4 rows.
  const double north = tileRowLatitude(5737), south = tileRowLatitude(5741);
  auto r = *tileRangeInBounds(14, south, west, north, east);
  EXPECT_EQ(r.southWest, (TileCoordinates{8580, 5740}));
  EXPECT_EQ(r.northEast, (TileCoordinates{8582, 5737}));
  EXPECT_EQ(r.count(), 12);
}

TEST(TileRange, DegenerateRectangleIsOneRowOrColumn) {
  auto point = *tileRangeInBounds(14, 47.5, 8.3, 47.5, 8.3);
  EXPECT_EQ(point.count(), 1);
  auto row = *tileRangeInBounds(14, 47.5, 8.3, 47.5, 8.4);
  EXPECT_EQ(row.rows(), 1);
  // 0.1 degree of longitude is about 4.55 tile widths at zoom 14.
  EXPECT_GT(row.columns(), 1);
  // A degenerate edge on a boundary gets no nudge and takes the tile south/east of it.
  auto onBoundary = *tileRangeInBounds(14, tileRowLatitude(5737), 8.3, tileRowLatitude(5737), 8.3);
  EXPECT_EQ(onBoundary.southWest.y, 5737);
}

TEST(TileList, ColumnByColumnNorthToSouth) {
  // The south-west corner comes first and has the larger y, because rows grow southwards.
  TileRange r{{10, 21}, {11, 20}};
  EXPECT_EQ(tilesInRange(r), (std::vector<TileCoordinates>{{10, 20}, {10, 21}, {11, 20}, {11, 21}}));
  TileRange inverted{{11, 20}, {10, 21}};
  EXPECT_TRUE(tilesInRange(inverted).empty());
  EXPECT_EQ(inverted.count(), 0);
}

TEST(TileRange, WholeWorldCountDoesNotOverflow) {
  // 2^30 columns times 2^30 rows needs 64-bit arithmetic. The map grid is used because the
  // elevation grid would add the edge rows -1 and 2^30.
  auto r = *tileRangeInBounds(30, -90, -180, 90, 180, TileGrid::map);
  EXPECT_EQ(r.count(), int64_t(1) << 60);
}

}  // namespace
