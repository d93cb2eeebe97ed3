// The event loop during a flight-data log export: the longest gap between the ticks of a
// 10 ms timer (the pace at which the aircraft link's heartbeats and the window's frames
// are served) while a full buffer is exported, once with the export done in one call on
// the event loop (exportToFile) and once with the background export. Goal: the longest
// gap of the background export under 50 ms at every buffer size the page allows; the
// call on the event loop shows what the loop would lose.
//
// The buffer sizes in MiB come from ULG_GAP_BENCH_MB (a comma-separated list; 64 unless
// given): the largest the page allows, 4096, takes about 5 GiB of memory and a minute
// to fill, too much for the smoke run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/ulg/manual_clock.h"
#include "kelvane/ulg/ulg_log_service.h"

namespace {

// One second of a typical link, as in ulg_bench: (id, payload bytes, per second).
std::vector<MessageInfo> messageMix() {
  struct Item {
    uint8_t id;
    size_t payload;
    int perSecond;
  };
  const Item mix[] = {{50, 60, 50}, {2, 66, 20}, {6, 48, 20}, {11, 16, 25}, {10, 40, 10},
                      {5, 40, 5},   {7, 36, 2},  {12, 24, 2}, {1, 8, 1},    {33, 72, 1}};
  std::vector<MessageInfo> out;
  for (const Item& item : mix)
    for (int i = 0; i < item.perSecond; ++i) {
      Bytes payload(item.payload, uint8_t(i));
      out.push_back(MessageInfo{item.id, uint32_t(payload.size()), SharedBytes(std::move(payload))});
    }
  return out;
}

// A full buffer; each entry's payload is its own, as the link's are.
struct FullBuffer {
  ManualClock clock;
  QTemporaryDir dir;
  std::unique_ptr<UlgLogService> service;
  BroadcastStream<MessageInfo> incoming, outgoing;

  explicit FullBuffer(int sizeMb) {
    const QString folder = dir.path();
    service = std::make_unique<UlgLogService>(sizeMb, UlgLogService::buildRegistry(), clock,
                                              [folder] { return std::optional<QString>(folder); });
    service->start(incoming, outgoing);
    const auto mix = messageMix();
    for (size_t n = 0; service->usedBytes() + 256 < service->maxBufferBytes(); ++n) {
      const MessageInfo& m = mix[n % mix.size()];
      const ByteView bytes = m.payload.view();
      incoming.add(MessageInfo{m.id, m.size, SharedBytes::copyOf(bytes)});
      clock.tick();
    }
  }
};

std::map<int, std::unique_ptr<FullBuffer>>& buffers() {
  static std::map<int, std::unique_ptr<FullBuffer>> held;
  return held;
}

void BM_LongestEventLoopGapDuringExport(benchmark::State& state) {
  const int sizeMb = int(state.range(0));
  const bool background = state.range(1) != 0;
  auto& held = buffers()[sizeMb];
  if (!held) held = std::make_unique<FullBuffer>(sizeMb);
  UlgLogService& service = *held->service;
  const auto mix = messageMix();
  double longestMs = 0;
  for (auto _ : state) {
    QEventLoop loop;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    size_t n = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceTick.nsecsElapsed());
      sinceTick.restart();
      // The link goes on delivering: recording continues during the export.
      const MessageInfo& m = mix[n++ % mix.size()];
      held->incoming.add(m);
    });
    Result<QString> path = makeInternalError("not run");
    auto run = [](UlgLogService* s, bool inBackground, Result<QString>* out, QEventLoop* l) -> Task<> {
      if (inBackground)
        *out = co_await s->exportInBackground();
      else
        *out = s->exportToFile();
      l->quit();
    };
    std::optional<Task<>> running;
    QTimer::singleShot(50, [&] { running.emplace(run(&service, background, &path, &loop)); });
    sinceTick.start();
    ticks.start();
    loop.exec();
    ticks.stop();
    longest = std::max(longest, sinceTick.nsecsElapsed());
    if (!path.ok()) {
      state.SkipWithError(path.error()->format().c_str());
      break;
    }
    state.PauseTiming();
    QFile::remove(path.value());
    held->clock.tick();
    state.ResumeTiming();
    longestMs = std::max(longestMs, double(longest) / 1e6);
  }
  state.counters["longest_gap_ms"] = longestMs;
  state.counters["entries"] = double(service.entryCount());
}

void registerSizes() {
  const char* env = std::getenv("ULG_GAP_BENCH_MB");
  const QStringList sizes = QString::fromLatin1(env && *env ? env : "64").split(QLatin1Char(','));
  for (const QString& size : sizes)
    for (int background : {0, 1})
      benchmark::RegisterBenchmark("BM_LongestEventLoopGapDuringExport", BM_LongestEventLoopGapDuringExport)
          ->Args({size.trimmed().toInt(), background})
          ->ArgNames({"MiB", "background"})
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  registerSizes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  buffers().clear();
  return 0;
}
