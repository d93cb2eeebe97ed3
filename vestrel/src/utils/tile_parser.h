#pragma once
// The DDM elevation tile format: no header, no trailer, no compression; a run of
// little-endian IEEE-754 float32 heights in metres, n = size x size values, row-major,
// row 0 along the north edge, column 0 along the west edge. Samples span the tile edge
// to edge: sample (i, j) stands at fraction (i / (size - 1), j / (size - 1)). An empty
// payload is a valid tile of size 0.

#include <cstddef>
#include <optional>
#include <vector>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

// One parsed elevation tile; immutable once made.
class TileData {
 public:
  TileData() = default;
  TileData(int size, std::vector<float> heights, std::vector<float> noData);

  int size() const { return _size; }
  // Sample of column x and row y at index x + size * y.
  const std::vector<float>& heights() const { return _heights; }
  const std::vector<float>& noData() const { return _noData; }

  // A sample equal to a no-data value, or not finite (a NaN or infinite height would
  // poison every interpolation it takes part in), is missing.
  bool isNoData(float value) const;

  // Height at a fraction of the tile: bilinear over the four samples around it when all
  // are valid, their mean when one to three are, none when none is or the grid is
  // smaller than 2 x 2, or the fraction is not finite. A fraction outside [0, 1] uses
  // the edge cell and extrapolates linearly.
  std::optional<double> heightAtFrac(double fx, double fy) const;

 private:
  int _size = 0;
  std::vector<float> _heights;
  std::vector<float> _noData;
};

// The largest grid a DDM tile may have: 1024 x 1024 samples, 4 MiB. That is many times
// what a zoom-14 tile of any elevation model needs (samples one arc-second apart put
// about 80 across it); a larger payload is junk, refused before a value is read, and the
// tile client stops a download at this size.
inline constexpr int kMaxDdmTileSide = 1024;
inline constexpr size_t kMaxDdmPayloadBytes = size_t{kMaxDdmTileSide} * kMaxDdmTileSide * 4;

// Parses a DDM payload. Errors (InternalError):
//   "DDM: payload of <byte length> bytes is larger than a 1024 x 1024 grid"
//   "DDM: payload not multiple of float32: <byte length>"
//   "DDM: non-square grid: n=<n> sqrt=<nearest integer root>"
Result<TileData> parseDDM(ByteView payload, const std::vector<float>& noDataValues = {});
