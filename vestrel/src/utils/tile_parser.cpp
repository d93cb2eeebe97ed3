/*
 * Decodes a DDM payload into a square grid of heights and samples that grid at fractional
 * positions. Parsing settles the size from the byte count alone before it reads a value, then
 * hands the heights and the no-data list to the tile, which consults that list at each sampling.
 */
#include "vestrel/src/utils/tile_parser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

TileData::TileData(int size, std::vector<float> heights, std::vector<float> noData)
    : _size(size), _heights(std::move(heights)), _noData(std::move(noData)) {}

bool TileData::isNoData(float value) const {
  // Tested first because NaN equals nothing, so the search below could not find it.
  if (!std::isfinite(value)) return true;
  return std::find(_noData.begin(), _noData.end(), value) != _noData.end();
}

std::optional<double> TileData::heightAtFrac(double fx, double fy) const {
  if (_size < 2 || !std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  const double d = _size - 1;
  // Clamped while still a double so that far-off fractions never overflow an int.
  const double fi = std::clamp(std::floor(fx * d), 0.0, d - 1.0);
  // The upper bound d - 1 keeps row j + 1 inside the grid. On a 3 x 3 tile fy = 1 gives row 2,
  // clamped to 1, and ty becomes 1.
  const double fj = std::clamp(std::floor(fy * d), 0.0, d - 1.0);
  const size_t i = static_cast<size_t>(fi);
  const size_t j = static_cast<size_t>(fj);
  const size_t s = static_cast<size_t>(_size);
  const float samples[4] = {_heights[i + s * j], _heights[i + 1 + s * j], _heights[i + s * (j + 1)],
                            _heights[i + 1 + s * (j + 1)]};
  int valid = 0;
  double sum = 0;
  for (float v : samples) {
    if (isNoData(v)) continue;
    ++valid;
    sum += v;
  }
  if (valid == 0) return std::nullopt;
  if (valid < 4) return sum / valid;
  const double h00 = samples[0], h10 = samples[1], h01 = samples[2], h11 = samples[3];
  // Measured from the clamped cell, so tx may leave 0..1: fx = 2 on a 2 x 2 tile gives tx = 2,
  // which extrapolates.
  const double tx = fx * d - fi;
  const double ty = fy * d - fj;
  return (1 - ty) * (h00 * (1 - tx) + h10 * tx) + ty * (h01 * (1 - tx) + h11 * tx);
}

Result<TileData> parseDDM(ByteView payload, const std::vector<float>& noDataValues) {
  const size_t length = payload.size();
  if (length > kMaxDdmPayloadBytes) {
    return makeInternalError("DDM: payload of " + std::to_string(length) + " bytes is larger than a " +
                             std::to_string(kMaxDdmTileSide) + " x " + std::to_string(kMaxDdmTileSide) + " grid");
  }
  if (length % 4 != 0) {
    return makeInternalError("DDM: payload not multiple of float32: " + std::to_string(length));
  }
  const size_t n = length / 4;
  const long long s = std::llround(std::sqrt(static_cast<double>(n)));
  // The rounded root is squared back in integers: n = 3 rounds to 2, and 4 is not 3.
  if (static_cast<unsigned long long>(s) * static_cast<unsigned long long>(s) != n) {
    return makeInternalError("DDM: non-square grid: n=" + std::to_string(n) + " sqrt=" + std::to_string(s));
  }
  std::vector<float> heights(n);
  for (size_t k = 0; k < n; ++k) {
    // Built by shifts, so the host's byte order does not matter.
    uint32_t bits = uint32_t(payload[4 * k]) | uint32_t(payload[4 * k + 1]) << 8 | uint32_t(payload[4 * k + 2]) << 16 |
                    uint32_t(payload[4 * k + 3]) << 24;
    heights[k] = std::bit_cast<float>(bits);
  }
  return TileData(static_cast<int>(s), std::move(heights), noDataValues);
}
