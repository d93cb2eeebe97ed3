// Elevation tile parsing and sampling, and the tile enumeration of a sector.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vestrel/src/utils/mercator.h"
#include "vestrel/src/utils/tile_parser.h"

namespace {

// Row by row, size × size float heights between 350 and 450, 4 bytes each: 262,144 bytes for size
// 256.
Bytes syntheticTile(int size) {
  Bytes out;
  out.reserve(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float h = 400.0f + 50.0f * std::sin(x * 0.05f) * std::cos(y * 0.03f);
      const uint32_t bits = std::bit_cast<uint32_t>(h);
      // Least significant byte first whatever the host's order: the first height, 400.0f
      // (0x43C80000), goes out as 00 00 C8 43.
      for (int k = 0; k < 4; ++k) out.push_back(uint8_t(bits >> (8 * k)));
    }
  }
  return out;
}

void BM_ParseDDM(benchmark::State& state) {
  const Bytes payload = syntheticTile(int(state.range(0)));
  for (auto _ : state) {
    // The tile dies at the end of each pass, so freeing it is timed along with the parse.
    auto tile = parseDDM(payload);
    benchmark::DoNotOptimize(tile);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
}
BENCHMARK(BM_ParseDDM)->Arg(256)->Arg(512);

void BM_HeightAtFrac(benchmark::State& state) {
  auto tile = parseDDM(syntheticTile(int(state.range(0))));
  double fx = 0.0001, fy = 0.0002, sum = 0;
  for (auto _ : state) {
    fx += 0.000731;
    fy += 0.000377;
    // Wrapping keeps both fractions below 1; the unequal steps spread the samples over the tile.
    if (fx >= 1) fx -= 1;
    if (fy >= 1) fy -= 1;
    // The sum keeps the lookups from being optimised away; a missing height adds 0.
    sum += tile->heightAtFrac(fx, fy).value_or(0);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HeightAtFrac)->Arg(256)->Arg(512);

// A 10 km x 10 km area at 47.4 N, enumerated over zooms 8 to 17 on the map grid.
void BM_EnumerateSectorTiles(benchmark::State& state) {
  const double south = 47.35, west = 8.45;
  const double north = south + 10.0 / 111.2;
  // A degree of longitude shrinks with the cosine of latitude: 10 km is about 0.133° here, against
  // 0.090° of latitude.
  const double east = west + 10.0 / (111.2 * std::cos(47.4 * 3.141592653589793 / 180));
  size_t tiles = 0;
  for (auto _ : state) {
    // Restarted each pass, so the counter reports one enumeration, not the total.
    tiles = 0;
    for (int z = 8; z <= 17; ++z) {
      auto range = tileRangeInBounds(z, south, west, north, east, TileGrid::map);
      range->forEach([&](TileCoordinates t) {
        benchmark::DoNotOptimize(t);
        ++tiles;
      });
    }
  }
  state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_EnumerateSectorTiles);

}  // namespace

BENCHMARK_MAIN();
