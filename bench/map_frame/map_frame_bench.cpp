// The map's whole frame on Qt Quick's software renderer, as the station draws it without
// a GPU, beside a bare QPainter frame of the same shapes.
//
// BM_StationFrame: the running station (testkit's FlightStation, no aircraft) at
// 1280 x 800, the map as the main view at zoom 16, with N stored fences in view (36-point
// stars of 40 to 120 m, both zone types, opacity 0.4): each iteration pans the map one
// pixel and waits for the frame; its time is the wall time of the move and of the frame
// (from the scene graph's synchronisation to the swap: the software renderer paints on
// the GUI thread, with Qt's helper threads filling large spans), and "gui_cpu_ms" the GUI
// thread's CPU time from the move to the swap.
// BM_BareFrame: the same view's tiles (one image each, at their places) and the same
// fences' shapes, as the station's fence rules make them (fills with their border pen,
// warning bands, hatch lines with round caps), painted with QPainter, no antialiasing,
// into an image of the window's size; its wall and CPU time.
// BM_LargeFenceComesIntoView: "Show on map" of a 300 km allowed square not yet seen (one
// of several stored far apart, a new one each iteration): the GUI thread's CPU time from
// the request until the frames have stopped (counter "frames": how many, the tiles of the
// new place fading in), "first_frame_ms" the wall time to the first frame, which shows the
// fence, and "answered_ms" to the last. BM_BareLargeFence paints the same view bare.
// BM_StationFrameManyInOneArea: 10,000 small fences in a 10 km square, at zoom 16 (some
// 300 in view) and zoom 14 (all of them), beside BM_BareFrameManyInOneArea.
//
//   build/bench/map_frame/map_frame_bench --benchmark_filter=Frame/100
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <optional>
#include <numbers>
#include <random>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "bench/common/window_bench.h"
#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/map_frame.h"
#include "testkit/station/layout_faults.h"
#include "testkit/station/stored_fences.h"

namespace {

constexpr LatLng kCentre{47.0, 8.0};
constexpr double kZoom = 16;
constexpr int kLargeFences = 6;

LatLng offset(LatLng from, double northMeters, double eastMeters) {
  constexpr double kMetresPerDegree = 111195.0;
  return {from.latitude + northMeters / kMetresPerDegree,
          from.longitude + eastMeters / (kMetresPerDegree * std::cos(from.latitude * std::numbers::pi / 180))};
}

// N fences within the view about kCentre at zoom 16 (about 2 km by 1.3 km).
std::vector<GeoFence> fencesInView(int n) {
  std::mt19937 rng(14);
  std::uniform_real_distribution<double> east(-900, 900), north(-550, 550), size(40, 120);
  std::vector<GeoFence> out;
  for (int i = 0; i < n; ++i) {
    const LatLng c = offset(kCentre, north(rng), east(rng));
    const double r = size(rng);
    std::vector<LatLng> ring;
    for (int k = 0; k < 36; ++k) {
      const double a = -2 * std::numbers::pi * k / 36;
      const double rk = r * (k % 2 == 0 ? 1.0 : 0.85);
      ring.push_back(offset(c, rk * std::sin(a), rk * std::cos(a)));
    }
    out.emplace_back(0, 0, "Zone", i % 2 ? ZoneType::restricted : ZoneType::allowed, GeoFencePolygon(std::move(ring)),
                     0.4);
  }
  return out;
}

// 10,000 small fences (15 to 80 m, circles and polygons of 4 to 36 points) in a 10 km
// square about kCentre.
std::vector<GeoFence> fencesInOneArea() {
  std::mt19937 rng(63);
  std::uniform_real_distribution<double> place(-5000, 5000), size(15, 80);
  std::uniform_int_distribution<int> corners(4, 36);
  std::vector<GeoFence> out;
  for (int i = 0; i < 10000; ++i) {
    const LatLng c = offset(kCentre, place(rng), place(rng));
    const ZoneType type = i % 3 == 0 ? ZoneType::restricted : ZoneType::allowed;
    const double r = size(rng);
    if (i % 4 == 0) {
      out.emplace_back(0, 0, "Zone", type, GeoFenceCircle(c, r), 0.4);
      continue;
    }
    std::vector<LatLng> ring;
    const int n = corners(rng);
    for (int k = 0; k < n; ++k) {
      const double a = -2 * std::numbers::pi * k / n;
      const double rk = r * (k % 2 == 0 ? 1.0 : 0.7);
      ring.push_back(offset(c, rk * std::sin(a), rk * std::cos(a)));
    }
    out.emplace_back(0, 0, "Zone", type, GeoFencePolygon(std::move(ring)), 0.4);
  }
  return out;
}

// 300 km allowed squares 8° of longitude apart, east of the view.
std::vector<GeoFence> largeFences() {
  std::vector<GeoFence> out;
  for (int i = 0; i < kLargeFences; ++i) {
    const LatLng c{kCentre.latitude, kCentre.longitude + 8.0 * (i + 1)};
    const double h = 150000;
    out.emplace_back(0, 0, "Large", ZoneType::allowed,
                     GeoFencePolygon({offset(c, h, -h), offset(c, h, h), offset(c, -h, h), offset(c, -h, -h)}), 0.4);
  }
  return out;
}

// The running station with the given fences stored before its start, the map as the
// main view at kCentre, every fence listed.
class StationScene {
 public:
  explicit StationScene(std::vector<GeoFence> fences) : _count(fences.size()), fs(options(std::move(fences))) {
    if (!fs.start().ok()) return;
    fs.flight().swapViews();
    if (!spinUntil([this] { return canvas() != nullptr; }, 5000)) return;
    canvas()->moveTo(kCentre.latitude, kCentre.longitude, kZoom);
    auto& list = fs.station->map()->geoFences.list();
    ready = fs.advanceUntil([&] { return list.state().size() == _count; }, Millis(60000));
    spinUntil([] { return false; }, 1000);  // tiles and the first frames
  }

  mapview::MapCanvas* canvas() const {
    QObject* view = qvariant_cast<QObject*>(fs.item("mainView")->property("item"));
    return view ? qobject_cast<mapview::MapCanvas*>(findByName(view, "mapCanvas")) : nullptr;
  }
  QQuickWindow* window() const { return fs.screen->window(); }
  const std::vector<GeoFence>& listed() { return fs.station->map()->geoFences.list().state(); }

  // Runs the event loop until no frame has come for quietMs; the frames that came, when
  // the first and the last were swapped.
  int framesUntilQuiet(int quietMs, QElapsedTimer& sinceStart, qint64& firstFrameMs, qint64& lastFrameMs) {
    int frames = 0;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(window(), &QQuickWindow::frameSwapped, &loop, [&] {
      if (frames++ == 0) firstFrameMs = sinceStart.elapsed();
      lastFrameMs = sinceStart.elapsed();
      quiet.start(quietMs);
    });
    quiet.start(std::max(quietMs, 500));  // the first frame may take long
    loop.exec();
    return frames;
  }

  // Runs the event loop until the window swaps a frame (or 10 s pass); the frame's wall
  // time, from the scene graph's synchronisation to the swap.
  std::optional<double> nextFrameSeconds() {
    QElapsedTimer clock;
    QEventLoop loop;
    auto sync = QObject::connect(window(), &QQuickWindow::beforeSynchronizing, &loop, [&] { clock.start(); },
                                 Qt::DirectConnection);
    QObject::connect(window(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });
    const bool swapped = loop.exec() == 0;
    QObject::disconnect(sync);
    if (!swapped || !clock.isValid()) return std::nullopt;
    return double(clock.nsecsElapsed()) * 1e-9;
  }

 private:
  size_t _count = 0;

 public:
  FlightStation fs;
  bool ready = false;

 private:
  FlightStationOptions options(std::vector<GeoFence> fences) {
    FlightStationOptions o = FlightStationOptions::withoutAircraft();
    o.loaded = [this, fences = std::move(fences)](LoadedWindow&) {
      const Status stored = storeFences(fs, fences);
      if (!stored.ok()) std::fprintf(stderr, "storing the fences failed: %s\n", stored.error()->format().c_str());
    };
    return o;
  }
};

std::unique_ptr<StationScene> g_scene;
int g_sceneKind = -3;  // fences in view, or -1: the large fences, -2: 10,000 in one area

StationScene& sceneOf(int kind) {
  if (kind != g_sceneKind) {
    g_scene.reset();
    g_scene = std::make_unique<StationScene>(kind == -1 ? largeFences() : kind == -2 ? fencesInOneArea() : fencesInView(kind));
    g_sceneKind = kind;
  }
  return *g_scene;
}

void stationFrames(benchmark::State& state, StationScene& scene, double zoom) {
  if (!scene.ready) {
    state.SkipWithError("the station did not start or list its fences");
    return;
  }
  mapview::MapCanvas* canvas = scene.canvas();
  if (canvas->camera().zoom() != zoom) {
    canvas->moveTo(kCentre.latitude, kCentre.longitude, zoom);
    spinUntil([] { return false; }, 2000);  // what comes into view is made, tiles load
  }
  int step = 1;
  double cpu = 0;
  for (auto _ : state) {
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer move;
    move.start();
    // A drag to and fro: every frame moves by one pixel.
    step = -step;
    canvas->move(canvas->toLatLng({canvas->width() / 2 + step, canvas->height() / 2}), zoom);
    const double moveSeconds = double(move.nsecsElapsed()) * 1e-9;
    const std::optional<double> frame = scene.nextFrameSeconds();
    if (!frame) {
      state.SkipWithError("no frame");
      return;
    }
    state.SetIterationTime(moveSeconds + *frame);
    cpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
  }
  state.counters["fences"] = double(scene.listed().size());
  state.counters["gui_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_StationFrame(benchmark::State& state) { stationFrames(state, sceneOf(int(state.range(0))), kZoom); }
BENCHMARK(BM_StationFrame)->Arg(0)->Arg(1)->Arg(14)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bare frame's shapes, in the layers' order, in screen pixels of the camera.
struct BareShapes {
  std::vector<mapview::PolygonShape> polygons;  // fills and bands, in order
  std::vector<size_t> linesAfter;               // where each hatch group goes among them
  std::vector<std::vector<mapview::PolylineShape>> lines;
};

BareShapes bareShapes(const std::vector<GeoFence>& fences) {
  using namespace fencelayers;
  const LoadedFenceState loaded = loadedFenceState({});
  const double d = effectiveWarningDistanceMeters({});
  BareShapes s;
  auto add = [&](std::vector<mapview::PolygonShape> more) {
    for (auto& p : more) s.polygons.push_back(std::move(p));
  };
  auto hatch = [&](std::vector<mapview::PolylineShape> more) {
    s.linesAfter.push_back(s.polygons.size());
    s.lines.push_back(std::move(more));
  };
  add(savedFencePolygons(fences, std::nullopt, loaded, ZoneType::allowed));
  add(warningBandPolygons(fences, std::nullopt, loaded, ZoneType::allowed, d));
  hatch(warningHatchLines(fences, std::nullopt, loaded, ZoneType::allowed, d));
  add(warningBandPolygons(fences, std::nullopt, loaded, ZoneType::restricted, d));
  hatch(warningHatchLines(fences, std::nullopt, loaded, ZoneType::restricted, d));
  add(savedFencePolygons(fences, std::nullopt, loaded, ZoneType::restricted));
  return s;
}

QColor colour(uint32_t argb) { return QColor::fromRgba(argb); }

QPolygonF onScreen(const std::vector<LatLng>& points, const mapview::MapCamera& camera) {
  QPolygonF out;
  out.reserve(qsizetype(points.size()));
  for (const LatLng& p : points) {
    const mapview::ScreenPoint s = camera.toScreen(p);
    out.append({s.x, s.y});
  }
  return out;
}

void paintBare(QPainter& painter, const BareShapes& shapes, const QImage& tile, const mapview::MapCamera& camera) {
  std::vector<mapview::TilePlacement> tiles;
  mapview::planVisibleTiles(camera, {}, tiles);
  for (const auto& t : tiles) painter.drawImage(QRectF(t.rect.x, t.rect.y, t.rect.width, t.rect.height), tile);
  size_t group = 0;
  auto lines = [&](size_t upTo) {
    for (; group < shapes.lines.size() && shapes.linesAfter[group] <= upTo; ++group) {
      for (const auto& line : shapes.lines[group]) {
        QPen pen(colour(line.colorArgb), line.widthPx);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(onScreen(line.points, camera));
      }
    }
  };
  for (size_t i = 0; i < shapes.polygons.size(); ++i) {
    lines(i);
    const mapview::PolygonShape& p = shapes.polygons[i];
    painter.setBrush(colour(p.fillArgb));
    painter.setPen(p.borderWidthPx > 0 ? QPen(colour(p.borderArgb), p.borderWidthPx) : QPen(Qt::NoPen));
    if (p.holes.empty()) {
      painter.drawPolygon(onScreen(p.points, camera));
    } else {
      QPainterPath path;
      path.addPolygon(onScreen(p.points, camera));
      for (const auto& h : p.holes) path.addPolygon(onScreen(h, camera));
      painter.drawPath(path);
    }
  }
  lines(shapes.polygons.size());
}

void bareFrames(benchmark::State& state, const std::vector<GeoFence>& fences, mapview::MapCamera camera) {
  const BareShapes shapes = bareShapes(fences);
  QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(QColor(40, 90, 60));
  int step = 1;
  for (auto _ : state) {
    step = -step;
    camera.panBy(step, 0);
    QPainter painter(&frame);
    paintBare(painter, shapes, tile, camera);
  }
}

void BM_BareFrame(benchmark::State& state) {
  bareFrames(state, fencesInView(int(state.range(0))), mapview::MapCamera(kCentre, kZoom, {0, 20}, {1280, 800}));
}
BENCHMARK(BM_BareFrame)->Arg(0)->Arg(1)->Arg(14)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The 10,000 fences in one area at zoom 16 (some 300 in view) and 14 (all of them).
void BM_StationFrameManyInOneArea(benchmark::State& state) { stationFrames(state, sceneOf(-2), double(state.range(0))); }
BENCHMARK(BM_StationFrameManyInOneArea)->Arg(16)->Arg(14)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareFrameManyInOneArea(benchmark::State& state) {
  bareFrames(state, fencesInOneArea(), mapview::MapCamera(kCentre, double(state.range(0)), {0, 20}, {1280, 800}));
}
BENCHMARK(BM_BareFrameManyInOneArea)->Arg(16)->Arg(14)->Unit(benchmark::kMillisecond);

void BM_LargeFenceComesIntoView(benchmark::State& state) {
  g_sceneKind = -3;  // a station started anew for each repetition: no fence of it seen yet
  StationScene& scene = sceneOf(-1);
  if (!scene.ready) {
    state.SkipWithError("the station did not start or list its fences");
    return;
  }
  size_t next = 0;
  double frames = 0, firstMs = 0, answeredMs = 0;
  for (auto _ : state) {
    if (next == scene.listed().size()) {
      state.SkipWithError("every large fence has been shown");
      return;
    }
    QElapsedTimer since;
    since.start();
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    scene.fs.station->map()->geoFences.flyTo().set(scene.listed()[next++]);
    qint64 first = 0, last = 0;
    frames += scene.framesUntilQuiet(100, since, first, last);
    firstMs += double(first);
    answeredMs += double(last);
    state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["first_frame_ms"] = benchmark::Counter(firstMs, benchmark::Counter::kAvgIterations);
  state.counters["answered_ms"] = benchmark::Counter(answeredMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LargeFenceComesIntoView)->Iterations(kLargeFences)->UseManualTime()->Unit(benchmark::kMillisecond);

// The view "Show on map" gives the first large fence, painted bare.
void BM_BareLargeFence(benchmark::State& state) {
  const GeoFence fence = largeFences().front();
  mapview::MapCamera camera(kCentre, kZoom, {0, 20}, {1280, 800});
  LatLng lo = fence.renderPoints().front(), hi = lo;
  for (const LatLng& p : fence.renderPoints()) {
    lo = {std::min(lo.latitude, p.latitude), std::min(lo.longitude, p.longitude)};
    hi = {std::max(hi.latitude, p.latitude), std::max(hi.longitude, p.longitude)};
  }
  camera.fit({lo, hi}, 48);  // the padding "Show on map" fits with
  bareFrames(state, {fence}, camera);
}
BENCHMARK(BM_BareLargeFence)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runWindowBenchmarks(argc, argv, [] { g_scene.reset(); });
}
