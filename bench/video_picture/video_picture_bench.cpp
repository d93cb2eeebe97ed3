// The video picture of Qt Quick's software scene graph (VideoFramePicture, covering a
// 1280 × 800 window) fed by the station's player:
// - BM_FrameToWindow: from a complete 1080p H.264 frame handed to the player to the end of
//   the window frame that shows its picture, frame by frame, side by side with
//   BM_BareDecode, bare libavcodec decode of the same frames (p50, p99 in ms over three
//   passes of a 90-frame clip, after a pass that is not counted);
// - BM_FrameToWindowSleepingLoop: the same with the event loop asleep between events, as
//   the station's is, where BM_FrameToWindow keeps it busy (on two cores that takes one
//   from the decoder and the conversion);
// - BM_StreamShare: the CPU time of the event loop's thread (which also renders the
//   window) and of the whole process per wall time, the window frames and the event
//   loop thread's wake-ups (voluntary context switches) a second,
//   while the same clip plays at 30 fps (9 s, after a 3 s pass that is not counted).
// Run with --benchmark_repetitions=3 for medians; the added time is printed at the end.
// Offscreen unless QT_QPA_PLATFORM names another platform (QT_QPA_PLATFORM=xcb DISPLAY=:N
// on a virtual X screen, where the station draws on the software scene graph too);
// picture_figures.py runs it with busy_window_bench, before and after, on either.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include <sys/resource.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "kelvane/app/flight/controls/flight_controls.h"
#include "kelvane/app/flight/controls/video_frame_picture.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"
#include "testkit/video/test_clip.h"
#include "bench/common/latency.h"

namespace {

using bench::msSince;
using bench::percentile;
using Steady = bench::SteadyClock;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
// The times the calling thread has gone to sleep and been woken (its voluntary context
// switches): the event loop's wake-ups, whatever woke it.
long threadWakeUps() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_nvcsw;
}
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// The window with only the picture in it, shown, and the player feeding it (no sink: no
// media backend, as in the station).
struct Stage {
  Stage() {
    registerFlightControlsQmlTypes();
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Kelvane.FlightControls\nVideoFramePicture { width: 1280; height: 800 }",
                      QUrl());
    picture.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!picture) return;
    window.resize(1280, 800);
    picture->setParentItem(window.contentItem());
    if (auto* painted = qobject_cast<VideoFramePicture*>(picture.get())) painted->setFeed(player.pictureFeed());
    bool swapped = false;
    auto first = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.show();
    const auto t0 = Steady::now();
    while (!swapped && msSince(t0) < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents);
    QObject::disconnect(first);
    player.setMedia(LiveVideoPlayer::liveMedia);
    player.setState(PlayerState::playing);
    player.setCodec(LiveVideoCodec::h264);
  }
  bool ok() const { return picture != nullptr; }

  QQuickWindow window;
  QQmlEngine engine;
  LiveVideoPlayer player;
  std::unique_ptr<QQuickItem> picture;
};

// Timed passes over the clip; one pass before them warms the caches and allocators up.
constexpr int kPasses = 3;

std::map<std::string, std::pair<double, double>> g_latency;  // name -> (p50, p99) ms of the last run

// How the event loop waits for the window frame that shows a picture.
enum class Waiting {
  // Busy: events are handled as they come, never sleeping (the time is the path's alone,
  // but the loop takes a core from the decoder and the conversion).
  spinning,
  // Asleep until an event comes, as the station's event loop is between events.
  sleeping,
};

void frameToWindow(benchmark::State& state, Waiting waiting, const char* name) {
  const auto& clip = testClip1080();
  if (clip.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    Stage stage;
    if (!stage.ok()) {
      state.SkipWithError("VideoFramePicture did not load");
      return;
    }
    // The picture is made on the decoding side: a window frame counts once it carries the
    // frame's picture.
    auto* picture = qobject_cast<VideoFramePicture*>(stage.picture.get());
    uint64_t paintedBefore = 0;
    bool swapped = false;
    QEventLoop loop;
    auto swaps = QObject::connect(&stage.window, &QQuickWindow::frameSwapped, [&] {
      swapped = swapped || picture->picturesPainted() > paintedBefore;
      if (swapped && waiting == Waiting::sleeping) loop.quit();
    });
    for (int pass = 0; pass <= kPasses; ++pass) {
      for (const auto& f : clip) {
        swapped = false;
        paintedBefore = picture->picturesPainted();
        const auto t0 = Steady::now();
        stage.player.appendBuffer(f.data.data(), f.data.size(), 0);
        if (waiting == Waiting::spinning) {
          while (!swapped && msSince(t0) < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents);
        } else {
          // The timer only bounds a picture that never comes.
          QTimer bound;
          bound.setSingleShot(true);
          QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
          bound.start(2000);
          if (!swapped) loop.exec();
        }
        if (swapped && pass > 0) latencies.push_back(msSince(t0));
      }
    }
    QObject::disconnect(swaps);
  }
  const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
  state.counters["frames"] = double(latencies.size());
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  g_latency[name] = {p50, p99};
}

void BM_FrameToWindow(benchmark::State& state) { frameToWindow(state, Waiting::spinning, "window"); }
BENCHMARK(BM_FrameToWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_FrameToWindowSleepingLoop(benchmark::State& state) { frameToWindow(state, Waiting::sleeping, "sleeping"); }
BENCHMARK(BM_FrameToWindowSleepingLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareDecode(benchmark::State& state) {
  const auto& clip = testClip1080();
  if (clip.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    for (int pass = 0; pass <= kPasses; ++pass) {
      const std::vector<double> run = bareDecodeMs(clip);
      if (pass > 0) latencies.insert(latencies.end(), run.begin(), run.end());
    }
  }
  const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  g_latency["bare"] = {p50, p99};
}
BENCHMARK(BM_BareDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// Waits on the event loop (sleeping in it, not spinning) until the deadline.
void runEventsUntil(Steady::time_point deadline) {
  const double ms = std::chrono::duration<double, std::milli>(deadline - Steady::now()).count();
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(int64_t(ms)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// The clip is played once before the count starts (the decoder made, its first key frame
// decoded, the picture's buffers and the window's backing store grown: what the busy
// screen has done before its own count starts), then kSharePasses times over, looping to
// its first (key) frame, at the same 30 frames a second throughout.
constexpr int kSharePasses = 3;

void BM_StreamShare(benchmark::State& state) {
  const auto& clip = testClip1080();
  if (clip.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  double guiShare = 0, processShare = 0, framesPerS = 0, wakeUpsPerS = 0;
  for (auto _ : state) {
    Stage stage;
    if (!stage.ok()) {
      state.SkipWithError("VideoFramePicture did not load");
      return;
    }
    int frames = 0;
    auto swaps = QObject::connect(&stage.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const auto interval = std::chrono::microseconds(33'333);
    const auto start = Steady::now();
    const int64_t warmUp = int64_t(clip.size()), total = warmUp * (1 + kSharePasses);
    Steady::time_point counted = start;
    double gui0 = 0, process0 = 0;
    long wakeUps0 = 0;
    for (int64_t i = 0; i <= total; ++i) {
      runEventsUntil(start + interval * i);
      if (i == warmUp) {
        counted = Steady::now();
        gui0 = threadCpuMs();
        process0 = processCpuMs();
        wakeUps0 = threadWakeUps();
        frames = 0;
      }
      if (i < total) {
        const auto& f = clip[size_t(i) % clip.size()];
        stage.player.appendBuffer(f.data.data(), f.data.size(), 0);
      }
    }
    const double wall = msSince(counted);
    guiShare = (threadCpuMs() - gui0) / wall;
    processShare = (processCpuMs() - process0) / wall;
    framesPerS = frames * 1e3 / wall;
    wakeUpsPerS = double(threadWakeUps() - wakeUps0) * 1e3 / wall;
    QObject::disconnect(swaps);
  }
  state.counters["gui_share_pct"] = guiShare * 100;
  state.counters["process_share_pct"] = processShare * 100;
  state.counters["frames_per_s"] = framesPerS;
  state.counters["gui_wakeups_per_s"] = wakeUpsPerS;
}
BENCHMARK(BM_StreamShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The scene graph without a GPU: the one on which the picture item draws the video.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  LiveVideoPlayer::setGlobalOption("log", "off");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_latency.count("window") && g_latency.count("bare")) {
    const auto [w50, w99] = g_latency["window"];
    const auto [b50, b99] = g_latency["bare"];
    std::printf("1080p30 H.264 complete frame to window frame (software scene graph) p50 %.2f ms p99 %.2f ms; "
                "bare decode p50 %.2f ms p99 %.2f ms; added p50 %.2f ms p99 %.2f ms (target: p99 +5 ms)\n",
                w50, w99, b50, b99, w50 - b50, w99 - b99);
  }
  if (g_latency.count("sleeping") && g_latency.count("bare")) {
    const auto [s50, s99] = g_latency["sleeping"];
    const auto [b50, b99] = g_latency["bare"];
    std::printf("the same with the event loop asleep between events: p50 %.2f ms p99 %.2f ms; added p50 %.2f ms "
                "p99 %.2f ms\n",
                s50, s99, s50 - b50, s99 - b99);
  }
  return 0;
}
