// Gate receive path (open, window, acknowledge, reassemble) per 1200-byte fragment, side
// by side with bare AES-GCM open of the same datagrams; and the player layer's latency
// from appendBuffer to the picture at the sink over a 1080p30 H.264 clip, side by side
// with bare libavcodec decode of the same frames. Ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <malloc.h>
#include <unistd.h>
#include <openssl/evp.h>

#include "testkit/src/fake_clock.h"
#include "testkit/video/test_clip.h"
#include "kelvane/video_gate/video_controllers/live_video_player.h"
#include "kelvane/video_gate/video_gate_service.h"
#include "testkit/video/video_sender.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/common/counting_new.h"
#include "bench/common/latency.h"

namespace {

using bench::msSince;
using bench::percentile;
using bench::SteadyClock;

constexpr uint32_t kNode = 0x11223344;
const Bytes kKey(16, 0x24);
constexpr size_t kFragmentData = 1200;
constexpr size_t kFragmentsPerFrame = 10;
constexpr size_t kBatchFrames = 2000;

// Takes every datagram at once.
class NullSocket : public DatagramSocket {
 public:
  int64_t send(ByteView data, const std::string&, uint16_t) override { return int64_t(data.size()); }
  std::optional<ReceivedDatagram> receive() override { return std::nullopt; }
  void setWriteEventsEnabled(bool on) override { _write = on; }
  bool writeEventsEnabled() const override { return _write; }
  void setEventHandler(EventHandler) override {}
  void close() override {}
  std::string errorString() const override { return {}; }
  Endpoint localEndpoint() const override { return {"127.0.0.1", 1}; }

 private:
  bool _write = false;
};

// A batch of sealed fragments: frames of ten 1200-byte fragments carrying one VideoData.
const std::vector<Bytes>& datagrams() {
  static const std::vector<Bytes> all = [] {
    VideoFragmenter f(kNode, 0, *AesGcmCipher::fromKey(kKey), kFragmentData);
    std::vector<Bytes> out;
    VideoData d;
    d.video_format = VideoFormat::h264;
    d.payload.assign(kFragmentData * kFragmentsPerFrame - 43 - 5, 0xAB);
    for (size_t i = 0; i < kBatchFrames; ++i) {
      d.timestamp = int64_t(i);
      for (auto& s : f.fragmentFrame(VideoFragmenter::frameBytes(d), int64_t(i) * 33'333))
        out.push_back(std::move(s.datagram));
    }
    // Copied once more, one after another in memory, as the fragments-only batch lies:
    // the rows compare the gate's work, not where the sealing left its output.
    std::vector<Bytes> compact;
    compact.reserve(out.size());
    for (const Bytes& d : out) compact.push_back(d);
    return compact;
  }();
  return all;
}

// The same fragments with a fragment count that never completes a frame: the
// per-fragment part of the path alone (open, window, acknowledge), no reassembly.
const std::vector<Bytes>& datagramsWithoutFrames() {
  static const std::vector<Bytes> all = [] {
    VideoFragmenter f(kNode, 0, *AesGcmCipher::fromKey(kKey), kFragmentData);
    std::vector<Bytes> out;
    const Bytes data(kFragmentData, 0xCD);
    uint32_t fragSeq = 0;
    for (size_t i = 0; i < kBatchFrames; ++i)
      for (uint16_t k = 0; k < kFragmentsPerFrame; ++k) {
        StreamFragment h;
        h.stream_timestamp = int64_t(i) * 33'333;
        h.frag_seq = fragSeq++;
        h.frame_seq = uint32_t(i);
        h.frag_idx = k;
        h.frags_total = 4096;
        out.push_back(f.seal(h, data));
      }
    return out;
  }();
  return all;
}

std::map<std::string, double> g_nsPerOp;

// The arrival of each datagram as the aircraft's stream times imply (a frame every
// 33.333 ms): the gate takes a fragment only while it keeps its stream's clock, which a
// batch fed faster than real time would not.
class StreamPacedClock : public Clock {
 public:
  TimePoint now() const override { return at; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis, std::function<void()>) override { return nullptr; }
  void atDatagram(size_t i) { at = TimePoint(std::chrono::seconds(1000)) + Micros(int64_t(i / kFragmentsPerFrame) * 33'333); }
  TimePoint at{};
};

// The steady state: each batch starts on a freshly registered stream whose first window
// of fragments (the slots getting their buffers) is fed before the timing goes on.
void BM_GateReceivePath(benchmark::State& state) {
  const auto& all = state.range(0) ? datagrams() : datagramsWithoutFrames();
  CameraStateNotifier camera;
  NullSocket socket;
  StreamPacedClock clock;
  auto gate = std::make_unique<VideoGateService>(camera, clock);
  gate->attachSocket(&socket);
  const Endpoint from{"127.0.0.1", 4000};
  size_t i = all.size();
  int64_t delivered = 0;
  Subscription sub;
  uint64_t allocations = 0;
  for (auto _ : state) {
    if (i == all.size()) {
      state.PauseTiming();
      sub.cancel();
      gate->removeStream(NodeAddress(kNode), 0);
      (void)gate->addStream(NodeAddress(kNode), 0, kKey);
      sub = gate->getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData&) { ++delivered; });
      for (i = 0; i < VideoStream::fragmentWindow; ++i) {
        clock.atDatagram(i);
        (void)gate->handleDatagram(all[i], from);
      }
      state.ResumeTiming();
    }
    clock.atDatagram(i);
    const uint64_t allocationsBefore = g_allocations.load(std::memory_order_relaxed);
    Status s = gate->handleDatagram(all[i++], from);
    allocations += g_allocations.load(std::memory_order_relaxed) - allocationsBefore;
    benchmark::DoNotOptimize(s);
  }
  gate->attachSocket(nullptr);
  state.counters["allocs_per_datagram"] = double(allocations) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kFragmentData));
  state.counters["frames"] = double(delivered);
}
BENCHMARK(BM_GateReceivePath)->ArgName("reassemble")->Arg(1)->Arg(0);

// The process's resident set, in bytes.
double residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// What the gate holds after a minute of honest video (the batch, a frame of ten fragments
// every 33 ms), with or without one authenticated 64 KB fragment of a faulty aircraft
// first: the heap in use and the resident set, grown from before the gate was made.
void BM_GateMemoryAfterOversizedFragment(benchmark::State& state) {
  const auto& all = datagrams();
  Bytes oversized;
  {
    VideoFragmenter f(kNode, 0, *AesGcmCipher::fromKey(kKey), kFragmentData);
    StreamFragment h;
    h.frag_seq = 0x7FFF0000;
    h.frame_seq = 0x7FFF0000;
    h.frags_total = 1;
    oversized = f.seal(h, Bytes(64 * 1024, 0x5A));
  }
  for (auto _ : state) {
    const size_t heapBefore = mallinfo2().uordblks;
    const double residentBefore = residentBytes();
    {
      CameraStateNotifier camera;
      NullSocket socket;
      StreamPacedClock clock;
      VideoGateService gate(camera, clock);
      gate.attachSocket(&socket);
      (void)gate.addStream(NodeAddress(kNode), 0, kKey);
      const Endpoint from{"127.0.0.1", 4000};
      clock.atDatagram(0);
      if (state.range(0)) (void)gate.handleDatagram(oversized, from);
      for (size_t i = 0; i < all.size(); ++i) {
        clock.atDatagram(i + kFragmentsPerFrame * 31);  // after the oversized fragment's second
        (void)gate.handleDatagram(all[i], from);
      }
      state.counters["heap_mb"] = double(mallinfo2().uordblks - std::min(mallinfo2().uordblks, heapBefore)) / 1e6;
      state.counters["rss_mb"] = (residentBytes() - residentBefore) / 1e6;
      gate.attachSocket(nullptr);
    }
  }
}
BENCHMARK(BM_GateMemoryAfterOversizedFragment)->ArgName("oversized")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareAesGcmOpen(benchmark::State& state) {
  const auto& all = datagrams();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, kKey.data(), nullptr);
  Bytes out(2048);
  size_t i = 0;
  for (auto _ : state) {
    if (i == all.size()) i = 0;
    const Bytes& d = all[i++];
    const size_t n = d.size() - 17 - 16;
    int len = 0;
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, d.data() + 5);
    EVP_DecryptUpdate(ctx, nullptr, &len, d.data(), 5);
    EVP_DecryptUpdate(ctx, out.data(), &len, d.data() + 17, int(n));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<uint8_t*>(d.data() + 17 + n));
    const int ok = EVP_DecryptFinal_ex(ctx, out.data() + len, &len);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kFragmentData));
}
BENCHMARK(BM_BareAesGcmOpen);

// The link's cipher object on the same datagrams: what the gate's open costs by itself.
void BM_AesGcmCipherOpen(benchmark::State& state) {
  const auto& all = datagrams();
  auto cipher = *AesGcmCipher::fromKey(kKey);
  size_t i = 0;
  for (auto _ : state) {
    if (i == all.size()) i = 0;
    const ByteView d = all[i++];
    auto plain = cipher->open(d.subspan(17), d.subspan(5, 12), d.first(5));
    benchmark::DoNotOptimize(plain);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kFragmentData));
}
BENCHMARK(BM_AesGcmCipherOpen);


// 60 s of 30 fps video (a key frame every 30 frames, 10 fragments; other frames 3) with
// 10 % of the datagrams delayed by 40 to 80 ms and none lost, through the gate on a fake
// clock: how many frames reach the player, and how long after their sending (p50, p99,
// max on the fake clock). One run per iteration; the figures are the counters.
void BM_GateReorderedDelivery(benchmark::State& state) {
  constexpr int kFrames = 1800;
  constexpr int64_t kFrameUs = 33'333;
  struct Arrival {
    int64_t atUs;
    int64_t sentUs;
    size_t index;
    Bytes datagram;
  };
  std::vector<Arrival> arrivals;
  {
    VideoFragmenter f(kNode, 0, *AesGcmCipher::fromKey(kKey), kFragmentData);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int64_t> delay(40'000, 80'000);
    for (int i = 0; i < kFrames; ++i) {
      VideoData d;
      d.video_format = VideoFormat::h264;
      d.timestamp = int64_t(i) * kFrameUs;
      const bool key = i % 30 == 0;
      if (key) d.flags.set(VideoFlags::video_flags_keyframe);
      d.payload.assign((key ? 10 : 3) * kFragmentData - 100, 0xAB);
      int64_t at = d.timestamp;
      for (auto& s : f.fragmentFrame(VideoFragmenter::frameBytes(d), d.timestamp)) {
        at += 100;  // back to back
        arrivals.push_back({at + (u(rng) < 0.1 ? delay(rng) : 0), d.timestamp, arrivals.size(), std::move(s.datagram)});
      }
    }
    std::sort(arrivals.begin(), arrivals.end(),
              [](const Arrival& a, const Arrival& b) { return std::tie(a.atUs, a.index) < std::tie(b.atUs, b.index); });
  }
  int64_t delivered = 0;
  std::vector<double> latencyMs;
  for (auto _ : state) {
    FakeClock clock(TimePoint{});
    CameraStateNotifier camera;
    NullSocket socket;
    VideoGateService gate(camera, clock);
    gate.attachSocket(&socket);
    (void)gate.addStream(NodeAddress(kNode), 0, kKey);
    delivered = 0;
    latencyMs.clear();
    auto sub = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData& d) {
      ++delivered;
      latencyMs.push_back(double(std::chrono::duration_cast<Micros>(clock.now() - TimePoint{}).count() - d.timestamp) / 1000);
    });
    const Endpoint from{"127.0.0.1", 4000};
    for (const Arrival& a : arrivals) {
      clock.advance(Micros(a.atUs) - std::chrono::duration_cast<Micros>(clock.now() - TimePoint{}));
      (void)gate.handleDatagram(a.datagram, from);
    }
    gate.attachSocket(nullptr);
  }
  state.counters["frames"] = kFrames;
  state.counters["delivered"] = double(delivered);
  state.counters["ratio"] = double(delivered) / kFrames;
  state.counters["p50_ms"] = percentile(latencyMs, 0.5);
  state.counters["p99_ms"] = percentile(latencyMs, 0.99);
  state.counters["max_ms"] = latencyMs.empty() ? 0 : *std::max_element(latencyMs.begin(), latencyMs.end());
}

std::map<std::string, std::pair<double, double>> g_latency;  // name -> (p50, p99) ms

void BM_PlayerAppendToPicture(benchmark::State& state) {
  const auto& clip = testClip1080();
  if (clip.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    LiveVideoPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    player.setMedia(LiveVideoPlayer::liveMedia);
    player.setState(PlayerState::playing);
    player.setCodec(LiveVideoCodec::h264);
    bool shown = false;
    player.onFramePresented = [&] { shown = true; };
    for (const auto& f : clip) {
      shown = false;
      const auto t0 = SteadyClock::now();
      player.appendBuffer(f.data.data(), f.data.size(), 0);
      // Busy-wait on the event loop: the measured time is the player's, not a timer's.
      while (!shown) QCoreApplication::processEvents(QEventLoop::AllEvents);
      latencies.push_back(msSince(t0));
    }
  }
  const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  g_latency["player"] = {p50, p99};
}
BENCHMARK(BM_GateReorderedDelivery)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PlayerAppendToPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareDecode(benchmark::State& state) {
  const auto& clip = testClip1080();
  if (clip.empty()) {
    state.SkipWithError("no libx264 encoder");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    // The same decoder settings as the player's: slice threads, low delay.
    const std::vector<double> run = bareDecodeMs(clip);
    latencies.insert(latencies.end(), run.begin(), run.end());
  }
  const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
  state.counters["p50_ms"] = p50;
  state.counters["p99_ms"] = p99;
  g_latency["bare"] = {p50, p99};
}
BENCHMARK(BM_BareDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time per iteration for the ratios (on a shared machine the wall
// time of one row and the next may see different loads; these rows run on one thread).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.iterations > 0) g_nsPerOp[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  LiveVideoPlayer::setGlobalOption("log", "off");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto gate = g_nsPerOp.find("BM_GateReceivePath/reassemble:1");
  auto gateNoFrames = g_nsPerOp.find("BM_GateReceivePath/reassemble:0");
  auto aes = g_nsPerOp.find("BM_BareAesGcmOpen");
  if (gate != g_nsPerOp.end() && aes != g_nsPerOp.end() && aes->second > 0)
    std::printf("gate receive path / bare AES-GCM open per 1200-byte fragment: %.2fx (target within 1.5x)\n",
                gate->second / aes->second);
  if (gateNoFrames != g_nsPerOp.end() && aes != g_nsPerOp.end() && aes->second > 0)
    std::printf("  of which without reassembly and delivery (open, window, acknowledge): %.2fx\n",
                gateNoFrames->second / aes->second);
  auto overSocket = g_nsPerOp.find("BM_GateReceiveOverSocket");
  auto socketFloor = g_nsPerOp.find("BM_BareSocketOpenAck");
  if (overSocket != g_nsPerOp.end() && socketFloor != g_nsPerOp.end() && socketFloor->second > 0)
    std::printf("gate over a loopback socket / its floor (read, open, 25-byte ack) per fragment: %.2fx\n",
                overSocket->second / socketFloor->second);
  if (g_latency.count("player") && g_latency.count("bare")) {
    const auto [pp50, pp99] = g_latency["player"];
    const auto [bp50, bp99] = g_latency["bare"];
    std::printf("1080p30 H.264 append-to-picture p50 %.2f ms p99 %.2f ms; bare decode p50 %.2f ms p99 %.2f ms; "
                "added p50 %.2f ms p99 %.2f ms (target under one frame interval, 33.3 ms)\n",
                pp50, pp99, bp50, bp99, pp50 - bp50, pp99 - bp99);
  }
  return 0;
}
