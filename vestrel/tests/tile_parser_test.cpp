/*
 * Checks DDM parsing and height sampling on small grids built in memory. Most tests encode a list
 * of floats with the helper below, parse the bytes and sample the tile, so they exercise the byte
 * order, the row-major layout and the interpolation together. The format cases need only a length
 * and use zero-filled payloads instead.
 */
#include "vestrel/src/utils/tile_parser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Writes the low byte of each float first, whatever the host's byte order, mirroring how parseDDM
// reads them.
Bytes ddm(const std::vector<float>& heights) {
  Bytes out;
  for (float h : heights) {
    const uint32_t bits = std::bit_cast<uint32_t>(h);
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  return out;
}

struct FormatCase {
  size_t bytes;
  const char* error;  // nullptr: parses
  int size;
};

class DdmFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DdmFormat, LengthDecidesTheGrid) {
  const FormatCase c = GetParam();
  const Bytes payload(c.bytes, 0);
  auto tile = parseDDM(payload);
  if (c.error) {
    ASSERT_FALSE(tile.ok());
    EXPECT_TRUE(isInternalError(tile.error()));
    // The exact text is compared, so rewording a parse error breaks this test.
    auto* e = dynamic_cast<const InternalError*>(tile.error().get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message(), c.error);
  } else {
    ASSERT_TRUE(tile.ok());
    EXPECT_EQ(tile->size(), c.size);
    EXPECT_EQ(tile->heights().size(), size_t(c.size * c.size));
    // No tile smaller than 2 x 2 gives a height anywhere.
    if (c.size < 2) {
      EXPECT_FALSE(tile->heightAtFrac(0.5, 0.5).has_value());
    }
  }
}

// Lengths 8 and 12 cover a root rounded down (1.41 to 1) and up (1.73 to 2). The oversized payload
// is not square either, so its message also shows that the size limit is checked first.
INSTANTIATE_TEST_SUITE_P(Vectors, DdmFormat,
                         ::testing::Values(FormatCase{0, nullptr, 0}, FormatCase{4, nullptr, 1},
                                           FormatCase{6, "DDM: payload not multiple of float32: 6", 0},
                                           FormatCase{8, "DDM: non-square grid: n=2 sqrt=1", 0},
                                           FormatCase{12, "DDM: non-square grid: n=3 sqrt=2", 0},
                                           FormatCase{16, nullptr, 2}, FormatCase{4 * 257 * 257, nullptr, 257},
                                           // The largest grid, and one sample more than it.
                                           FormatCase{4 * 1024 * 1024, nullptr, 1024},
                                           FormatCase{4 * 1024 * 1024 + 4,
                                                      "DDM: payload of 4194308 bytes is larger than a 1024 x 1024 grid",
                                                      0}));

TEST(DdmParse, ReadsLittleEndianRowMajor) {
  auto tile = parseDDM(ddm({1.5f, -2.25f, 1000.0f, 8848.86f}));
  ASSERT_TRUE(tile.ok());
  // Exact comparison is right here, since the bits are copied and no arithmetic touches them.
  EXPECT_EQ(tile->heights(), (std::vector<float>{1.5f, -2.25f, 1000.0f, 8848.86f}));
}

// An empty expected value means that the tile must give no height.
struct SampleCase {
  double fx, fy;
  std::optional<double> expected;
};

class Bilinear : public ::testing::TestWithParam<SampleCase> {};

// 0 10 (north row), 20 30 (south row).
TEST_P(Bilinear, SamplesTheTwoByTwoTile) {
  auto tile = parseDDM(ddm({0, 10, 20, 30}));
  ASSERT_TRUE(tile.ok());
  const SampleCase c = GetParam();
  auto h = tile->heightAtFrac(c.fx, c.fy);
  // Presence is compared first, so both values exist whenever the block below reads them.
  ASSERT_EQ(h.has_value(), c.expected.has_value());
  if (h) {
    EXPECT_NEAR(*h, *c.expected, 1e-9);
  }
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The centre is the mean of the four samples, (0 + 10 + 20 + 30) / 4 = 15. At (0, -1) ty is -1, so
// the result is 2 * 0 - 20 = -20.
INSTANTIATE_TEST_SUITE_P(Vectors, Bilinear,
                         ::testing::Values(SampleCase{0.5, 0.5, 15}, SampleCase{0, 0, 0}, SampleCase{1, 1, 30},
                                           SampleCase{1, 0, 10}, SampleCase{0, 1, 20},
                                           // Outside the tile: edge cell, linear extrapolation.
                                           SampleCase{2, 0, 20}, SampleCase{-1, 0, -10}, SampleCase{0, -1, -20},
                                           // Non-finite fractions never reach an int.
                                           SampleCase{kNaN, 0.5, std::nullopt},
                                           SampleCase{0.5, kInfinity, std::nullopt}));

TEST(Bilinear, FarOffFractionStaysInTheEdgeCell) {
  auto tile = parseDDM(ddm({0, 10, 20, 30}));
  ASSERT_TRUE(tile.ok());
  auto h = tile->heightAtFrac(1e300, 0);
  ASSERT_TRUE(h.has_value());
  // The cell column is clamped to 0 while tx stays 1e300, so the north row gives 0 * (1 - tx) + 10
  // * tx. With ty = 0 the south row adds nothing.
  EXPECT_DOUBLE_EQ(*h, 10 * 1e300);
}

TEST(Bilinear, InterpolatesWithinTheRightCellOfALargerGrid) {
  // 3 x 3 grid of height = 100 * column + row: bilinear reproduces it exactly.
  std::vector<float> heights;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) heights.push_back(float(100 * x + y));
  auto tile = parseDDM(ddm(heights));
  ASSERT_TRUE(tile.ok());
  // Scaled by size - 1 = 2, the position is column 1.5, row 0.5, hence 150 + 0.5.
  EXPECT_NEAR(*tile->heightAtFrac(0.75, 0.25), 150 + 0.5, 1e-9);
  // Row 2 is the last one, so the cell starts at row 1 with ty = 1 and yields the sample at column
  // 1, row 2.
  EXPECT_NEAR(*tile->heightAtFrac(0.5, 1.0), 102, 1e-9);
}

TEST(NoData, MissingSamplesAreAveragedOutOrGiveNone) {
  auto threeValid = parseDDM(ddm({-9999, 10, 20, 30}), {-9999});
  ASSERT_TRUE(threeValid.ok());
  // (10 + 20 + 30) / 3 = 20.
  EXPECT_DOUBLE_EQ(*threeValid->heightAtFrac(0.5, 0.5), 20);
  // The position has no weight once a sample is missing, so standing right on the missing corner
  // gives the same mean.
  EXPECT_DOUBLE_EQ(*threeValid->heightAtFrac(0.0, 0.0), 20);

  auto oneValid = parseDDM(ddm({-9999, -9999, 7, -9999}), {-9999});
  ASSERT_TRUE(oneValid.ok());
  // The single valid sample is returned unchanged.
  EXPECT_DOUBLE_EQ(*oneValid->heightAtFrac(0.1, 0.9), 7);

  auto none = parseDDM(ddm({-9999, -9999, -9999, -9999}), {-9999});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->heightAtFrac(0.5, 0.5).has_value());
}

TEST(NoData, NonFiniteSamplesCountAsMissing) {
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  auto tile = parseDDM(ddm({fnan, 10, 20, std::numeric_limits<float>::infinity()}));
  ASSERT_TRUE(tile.ok());
  // No no-data list is passed, yet NaN and infinity are skipped, leaving (10 + 20) / 2.
  EXPECT_DOUBLE_EQ(*tile->heightAtFrac(0.5, 0.5), 15);
}

}  // namespace
