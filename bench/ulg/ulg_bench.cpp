// Flight-data log throughput: recording a realistic message mix into the ring buffer, and
// exporting a full 64 MiB buffer beside writing the same number of bytes with one plain
// buffered file write into the same folder. The export is an atomic save that syncs the
// file to disk before the rename, so BM_PlainWriteSynced (the same write followed by one
// fsync) is the disk's limit it is measured against; BM_PlainWrite only reaches the page
// cache. The export starts the disk's writeback as it goes, so building the later pieces
// overlaps writing the earlier ones. The entries are read once: the file's topics come
// from the ring's census of the kinds it holds, so planning reads only until it has met
// each kind; what remains above the synced write is building the pieces and the tail's
// sync. Goal: the export within 1.2x of
// BM_PlainWriteSynced. BM_FullRingResidentMemory shows what a full buffer costs the
// process against its configured size (run it on its own: the other benchmarks' buffers
// stay resident).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "bench/ulg/manual_clock.h"
#include "kelvane/ulg/ulg_log_service.h"

namespace {

constexpr int kBufferMb = 64;

// One second of a typical link: (message id, payload bytes, messages per second).
struct MixItem {
  uint8_t id;
  size_t payload;
  int perSecond;
};
const MixItem kMix[] = {
    {50, 60, 50},  // imu data
    {2, 66, 20},   // vehicle position
    {6, 48, 20},   // local position
    {11, 16, 25},  // manual control, outgoing
    {10, 40, 10},  // gimbal status
    {5, 40, 5},    // vehicle status
    {7, 36, 2},    // telemetry stats
    {12, 24, 2},   // radio link status
    {1, 8, 1},     // heartbeat
    {33, 72, 1},   // status text
};

std::vector<MessageInfo> messageMix() {
  std::vector<MessageInfo> out;
  for (const MixItem& item : kMix)
    for (int i = 0; i < item.perSecond; ++i) {
      Bytes payload(item.payload, uint8_t(i));
      out.push_back(MessageInfo{item.id, uint32_t(payload.size()), SharedBytes(std::move(payload))});
    }
  return out;
}

void BM_RecordMessageMix(benchmark::State& state) {
  ManualClock clock;
  UlgLogService service(kBufferMb, TopicRegistry(), clock);
  BroadcastStream<MessageInfo> incoming, outgoing;
  service.start(incoming, outgoing);
  const auto mix = messageMix();
  // Full before the timing starts, as in flight: every message evicts.
  size_t n = 0;
  while (service.usedBytes() + 256 < service.maxBufferBytes()) incoming.add(mix[n++ % mix.size()]);
  for (auto _ : state) {
    const MessageInfo& m = mix[n++ % mix.size()];
    (m.id == 11 ? outgoing : incoming).add(m);
    clock.tick();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["held"] = double(service.entryCount());
}
BENCHMARK(BM_RecordMessageMix);

// The ring buffer alone, without the stream delivery around it.
void BM_RingBufferAppendMix(benchmark::State& state) {
  UlgLogger logger(TopicRegistry(), ByteCapacityRingBuffer::reserve(size_t(kBufferMb) * kBytesPerMiB).value());
  const auto mix = messageMix();
  uint64_t n = 0;
  while (logger.usedBytes() + 256 < logger.capacityBytes()) {
    const MessageInfo& m = mix[n % mix.size()];
    logger.record(m.id, m.payload, n++);
  }
  for (auto _ : state) {
    const MessageInfo& m = mix[n % mix.size()];
    logger.record(m.id, m.payload, n++);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["held"] = double(logger.entryCount());
}
BENCHMARK(BM_RingBufferAppendMix);

struct FullLog {
  ManualClock clock;
  QTemporaryDir dir;
  std::unique_ptr<UlgLogService> service;
  size_t fileBytes = 0;

  FullLog() {
    const QString folder = dir.path();
    service = std::make_unique<UlgLogService>(kBufferMb, UlgLogService::buildRegistry(), clock,
                                              [folder] { return std::optional<QString>(folder); });
    BroadcastStream<MessageInfo> incoming, outgoing;
    service->start(incoming, outgoing);
    const auto mix = messageMix();
    // Fill well past the capacity, so the buffer is full and has evicted; each message
    // brings its own payload, as the link's do.
    const size_t target = service->maxBufferBytes() + service->maxBufferBytes() / 8;
    size_t pushed = 0;
    for (size_t n = 0; pushed < target; ++n) {
      const MessageInfo& m = mix[n % mix.size()];
      incoming.add(MessageInfo{m.id, m.size, SharedBytes::copyOf(m.payload.view())});
      pushed += logEntrySize(LogEntry{m.id, kLogEntryFlags, 0, m.payload});
      clock.tick();
    }
    service->stop();
    fileBytes = service->buildUlg().value().size();
  }
};

FullLog& fullLog() {
  static FullLog log;
  return log;
}

void BM_Export64MiB(benchmark::State& state) {
  FullLog& log = fullLog();
  for (auto _ : state) {
    const Result<QString> path = log.service->exportToFile();
    if (!path.ok()) {
      state.SkipWithError(path.error()->format().c_str());
      break;
    }
    state.PauseTiming();
    QFile::remove(path.value());
    log.clock.tick();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * log.fileBytes));
  state.counters["entries"] = double(log.service->entryCount());
}
BENCHMARK(BM_Export64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same number of bytes, already in memory, in one buffered write.
void plainWrite(benchmark::State& state, bool sync) {
  FullLog& log = fullLog();
  const std::vector<char> bytes(log.fileBytes, 'x');
  const std::string path = (log.dir.path() + "/plain.bin").toStdString();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    if (sync) fsync(fileno(f));
    std::fclose(f);
    benchmark::DoNotOptimize(written);
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * log.fileBytes));
}
void BM_PlainWrite(benchmark::State& state) { plainWrite(state, false); }
void BM_PlainWriteSynced(benchmark::State& state) { plainWrite(state, true); }
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file built in memory alone: the encoding cost without the disk.
void BM_BuildOnly(benchmark::State& state) {
  FullLog& log = fullLog();
  for (auto _ : state) {
    auto r = log.service->buildUlg();
    benchmark::DoNotOptimize(r.value().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * log.fileBytes));
}
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's resident set in bytes, from /proc; 0 where there is none.
size_t residentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
  return 0;
}

// A 64 MiB buffer filled past its capacity with messages that each bring their own
// payload, as the link's do: the memory the process holds for it, how many entries that
// memory keeps, and the time per message of filling it from empty (the first touch of
// the memory included).
void BM_FullRingResidentMemory(benchmark::State& state) {
  const auto mix = messageMix();
  for (auto _ : state) {
    const size_t before = residentBytes();
    ManualClock clock;
    UlgLogService service(kBufferMb, TopicRegistry(), clock);
    BroadcastStream<MessageInfo> incoming, outgoing;
    service.start(incoming, outgoing);
    size_t pushed = 0;
    size_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; pushed < 2 * service.maxBufferBytes(); ++n) {
      const MessageInfo& m = mix[n % mix.size()];
      incoming.add(MessageInfo{m.id, m.size, SharedBytes::copyOf(m.payload.view())});
      pushed += m.payload.size() + kDataRecordOverhead;
      clock.tick();
    }
    const double fillNs = double(std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count());
    const size_t held = residentBytes() - before;
    state.counters["fill_ns_per_message"] = fillNs / double(n);
    state.counters["resident_mib"] = double(held) / double(kBytesPerMiB);
    state.counters["configured_mib"] = double(service.maxBufferBytes()) / double(kBytesPerMiB);
    state.counters["entries"] = double(service.entryCount());
    state.counters["resident_per_entry"] = double(held) / double(service.entryCount());
  }
}
BENCHMARK(BM_FullRingResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
