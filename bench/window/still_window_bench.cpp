// What the station window costs while nothing changes: the running station (no aircraft)
// on the main flight screen, with the video and then the map as the main view, and on the
// settings page. Each iteration is one second of stillness (the station's fake clock runs
// as fast as real time); the counters are the frames the window rendered per second and
// the process's CPU time in per cent of one core. Offscreen, software-free: whatever the
// offscreen platform renders with.

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "bench/common/window_bench.h"
#include "testkit/station/flight_station.h"

namespace {

struct StillStation {
  FlightStation fs{FlightStationOptions::withoutAircraft()};
  std::atomic<int> frames{0};
  bool started = false;

  StillStation() {
    started = fs.start().ok();
    if (!started) return;
    QObject::connect(fs.window->window(), &QQuickWindow::frameSwapped, fs.window->window(), [this] { ++frames; },
                     Qt::DirectConnection);
  }
  // Real time with the fake clock alongside; the event loop waits as the station's does.
  void run(int ms) {
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [this] { fs.h.clock.advance(Millis(20)); });
    tick.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

// Made at the first benchmark, destroyed before the application.
std::unique_ptr<StillStation> gStation;
StillStation& station() {
  if (!gStation) gStation = std::make_unique<StillStation>();
  return *gStation;
}

void measure(benchmark::State& state) {
  StillStation& s = station();
  s.run(2000);  // what the last change started has been drawn
  int frames = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const int f0 = s.frames;
    const double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer t;
    t.start();
    s.run(1000);
    frames += s.frames - f0;
    cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    wall += double(t.nsecsElapsed()) * 1e-9;
  }
  state.counters["frames_per_s"] = frames / wall;
  state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

void BM_StillFlightScreenVideoMain(benchmark::State& state) {
  if (!station().started) return state.SkipWithError("the station did not start");
  measure(state);
}
void BM_StillFlightScreenMapMain(benchmark::State& state) {
  if (!station().started) return state.SkipWithError("the station did not start");
  tapInset(station().fs);
  measure(state);
  tapInset(station().fs);
}
void BM_StillSettingsPage(benchmark::State& state) {
  if (!station().started) return state.SkipWithError("the station did not start");
  station().fs.window->push("/settings");
  measure(state);
  station().fs.window->pop();
}
BENCHMARK(BM_StillFlightScreenVideoMain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillFlightScreenMapMain)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StillSettingsPage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return runWindowBenchmarks(argc, argv, [] { gStation.reset(); });
}
