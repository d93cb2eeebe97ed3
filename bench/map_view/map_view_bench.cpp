// One map frame's own work, without a window: placing the 200 visible tiles (each looked
// up by its tile number as the tile layer does) and framing fourteen polygon layers of
// 36-point fences with borders, plus the one-off preparation and triangulation when a
// layer's data changes, and a dashed line whose far end is up to 10 000 km out of view.
// The whole frame on the software renderer is map_frame_bench's.
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <benchmark/benchmark.h>

#include "kelvane/map_view/map_frame.h"

using namespace mapview;

namespace {

// 4864 x 2304 px around a tile corner at zoom 15: 20 x 10 tiles.
MapCamera frameCamera() {
  const ScreenPoint corner{19000.0 * kTileSizePx, 14000.0 * kTileSizePx};
  return MapCamera(unproject(corner, 15), 15, {8, 17}, {4864, 2304});
}

std::vector<PolygonShape> fences(const LatLng& centre) {
  std::vector<PolygonShape> out;
  for (int layer = 0; layer < 14; ++layer) {
    PolygonShape fence;
    const double radiusDeg = 0.002 + 0.0005 * layer;
    for (int i = 0; i < 36; ++i) {
      const double a = 2 * std::numbers::pi * i / 36;
      // A slightly star-shaped outline, so that ear clipping meets concave corners.
      const double r = radiusDeg * (i % 2 == 0 ? 1.0 : 0.85);
      fence.points.push_back({centre.latitude + r * std::sin(a), centre.longitude + r * std::cos(a)});
    }
    fence.fillArgb = 0x4000FF00;
    fence.borderArgb = 0xFF00AA00;
    fence.borderWidthPx = 2;
    fence.borderStyle = layer % 2 == 0 ? LineStyle::solid() : LineStyle::dashed(8, 6);
    out.push_back(std::move(fence));
  }
  return out;
}

void BM_MapFrame(benchmark::State& state) {
  MapCamera camera = frameCamera();
  std::vector<PreparedPolygon> layers;
  for (auto& fence : fences(camera.centre())) layers.push_back(preparePolygon(std::move(fence)));
  std::unordered_map<TileId, int, TileIdHash> loaded;
  std::vector<TilePlacement> placements;
  planVisibleTiles(camera, {}, placements);
  for (const auto& p : placements) loaded.emplace(p.tile, 1);
  std::vector<ColoredVertex> vertices;
  size_t framed = 0;
  double step = 0.5;
  for (auto _ : state) {
    camera.panBy(step = -step, 0);  // a drag to and fro: every frame moves, the fences stay in view
    placements.clear();
    planVisibleTiles(camera, {}, placements);
    int drawn = 0;
    for (const auto& p : placements) drawn += loaded.count(p.tile) ? 1 : 0;
    for (const auto& layer : layers) {
      vertices.clear();
      appendPolygon(layer, camera, vertices);
      benchmark::DoNotOptimize(vertices.data());
      framed += vertices.size();
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["tiles"] = static_cast<double>(placements.size());
  state.counters["polygon_layers"] = static_cast<double>(layers.size());
  state.counters["vertices"] = benchmark::Counter(static_cast<double>(framed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);

// The dashed home line of an aircraft far from home, framed at the closest zoom in a
// 1280 x 800 view: the line runs from the view's centre due south by the given distance
// (arg: km). Only the part in view may cost anything.
void BM_DashedLineFarAway(benchmark::State& state) {
  const LatLng aircraft{47.0, 8.0};
  const MapCamera camera(aircraft, 17, {8, 17}, {1280, 800});
  const double km = static_cast<double>(state.range(0));
  PolylineShape line;
  line.points = {aircraft, {aircraft.latitude - km / 111.195, aircraft.longitude}};
  line.colorArgb = 0xFFFFAA00;
  line.widthPx = 3;
  line.style = LineStyle::dashed(10, 6);
  std::vector<ColoredVertex> vertices;
  for (auto _ : state) {
    vertices.clear();
    appendPolyline(line, camera, vertices);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_DashedLineFarAway)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PrepareFourteenFences(benchmark::State& state) {
  const std::vector<PolygonShape> shapes = fences(frameCamera().centre());
  for (auto _ : state) {
    for (const auto& shape : shapes) benchmark::DoNotOptimize(preparePolygon(shape).triangles().size());
  }
}
BENCHMARK(BM_PrepareFourteenFences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
