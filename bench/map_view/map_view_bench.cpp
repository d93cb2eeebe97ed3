// One map frame's own work, without a window: placing the 200 visible tiles (each looked
// up by its key as the tile layer does) and framing fourteen polygon layers of 36-point
// fences with borders, plus the one-off triangulation when a layer's data changes, and a
// dashed line whose far end is up to 10 000 km out of view.
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <QHash>
#include <QString>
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
  std::unordered_map<QString, int> loaded;
  std::vector<TilePlacement> placements;
  planVisibleTiles(camera, {}, placements);
  for (const auto& p : placements) {
    loaded.emplace(QStringLiteral("local-first-satellite-/x/{z}/{x}/{y}.jpg|%1/%2/%3").arg(p.tile.z).arg(p.tile.x).arg(p.tile.y), 1);
  }
  std::vector<ColoredVertex> vertices;
  double pan = 0;
  for (auto _ : state) {
    camera.panBy(pan = pan > 100 ? 0 : pan + 0.5, 0);  // a drag: every frame moves
    placements.clear();
    planVisibleTiles(camera, {}, placements);
    int drawn = 0;
    for (const auto& p : placements) {
      const QString key = QStringLiteral("local-first-satellite-/x/{z}/{x}/{y}.jpg|%1/%2/%3")
                              .arg(p.tile.z).arg(p.tile.x).arg(p.tile.y);
      drawn += loaded.count(key) ? 1 : 0;
    }
    for (const auto& layer : layers) {
      vertices.clear();
      appendPolygon(layer, camera, vertices);
      benchmark::DoNotOptimize(vertices.data());
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["tiles"] = static_cast<double>(placements.size());
  state.counters["polygon_layers"] = static_cast<double>(layers.size());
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
    for (const auto& shape : shapes) benchmark::DoNotOptimize(preparePolygon(shape));
  }
}
BENCHMARK(BM_PrepareFourteenFences)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
