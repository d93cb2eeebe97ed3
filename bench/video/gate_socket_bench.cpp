// The gate's receive path over a real UDP socket on loopback, per fragment: the event
// loop's wake-up, the socket's reads, open, window, the acknowledgement sent at once,
// reassembly and delivery, as the station's GUI thread spends them. Beside it the floor
// that the gate's rules leave: on the same wake-ups, one read, one AES-GCM open and one
// 25-byte send per datagram, nothing else.
//
// Each iteration sends kSocketFrames frames of ten 1200-byte fragments to the receiver
// while the timing is paused (loopback puts them in the receiver's queue within the send),
// then runs the event loop until they are handled. The figure is the receiving thread's
// CPU time per datagram; allocs_per_datagram counts the process's heap allocations in the
// timed part (the receiving thread is the only one).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kelvane/video_gate/video_gate_service.h"
#include "testkit/video/video_sender.h"

extern std::atomic<uint64_t> g_allocations;

namespace {

constexpr uint32_t kSocketNode = 0x55667788;
const Bytes kSocketKey(16, 0x37);
constexpr size_t kSocketFragments = 10;  // per frame, 1200 bytes each
constexpr size_t kSocketFrames = 4;      // per iteration: well inside the default receive buffer
constexpr size_t kSocketBatchFrames = 1500;

const std::vector<Bytes>& socketDatagrams() {
  static const std::vector<Bytes> all = [] {
    VideoFragmenter f(kSocketNode, 0, *AesGcmCipher::fromKey(kSocketKey), 1200);
    std::vector<Bytes> out;
    VideoData d;
    d.video_format = VideoFormat::h264;
    d.payload.assign(1200 * kSocketFragments - 43 - 5, 0xAB);
    for (size_t i = 0; i < kSocketBatchFrames; ++i) {
      d.timestamp = int64_t(i);
      for (auto& s : f.fragmentFrame(VideoFragmenter::frameBytes(d), int64_t(i) * 33'333))
        out.push_back(std::move(s.datagram));
    }
    return out;
  }();
  return all;
}

// A frame every 33.333 ms, as the stream times say: the clock reads the first frame's
// time of the datagrams just sent (all of an iteration lies within 0.2 s of it).
class FramePacedClock : public Clock {
 public:
  TimePoint now() const override { return at; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis, std::function<void()>) override { return nullptr; }
  void atDatagram(size_t i) {
    at = TimePoint(std::chrono::seconds(1000)) + Micros(int64_t(i / kSocketFragments) * 33'333);
  }
  TimePoint at{};
};

// A plain non-blocking UDP socket on 127.0.0.1, a port of the system's choice.
struct LoopbackSocket {
  LoopbackSocket() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LoopbackSocket() { ::close(fd); }
  void sendTo(uint16_t to, ByteView bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(to);
    (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  void drain() const {
    uint8_t b[2048];
    while (::recv(fd, b, sizeof b, MSG_DONTWAIT) >= 0) {
    }
  }
  int fd = -1;
  uint16_t port = 0;
};

// Runs the event loop until `done` holds; false when it does not come (datagrams lost).
template <class Done>
bool spinUntil(Done done) {
  for (int i = 0; i < 100'000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  return done();
}

struct SocketCounters {
  explicit SocketCounters(benchmark::State& s) : state(s) {}
  void pause() {
    state.PauseTiming();
    allocations += g_allocations.load(std::memory_order_relaxed) - allocationsAt;
  }
  void resume() {
    allocationsAt = g_allocations.load(std::memory_order_relaxed);
    state.ResumeTiming();
  }
  void report(size_t datagrams) {
    if (datagrams == 0) return;
    state.counters["allocs_per_datagram"] = double(allocations) / double(datagrams);
    state.SetItemsProcessed(int64_t(datagrams));
  }
  benchmark::State& state;
  uint64_t allocations = 0, allocationsAt = 0;
};

void BM_GateReceiveOverSocket(benchmark::State& state) {
  const auto& all = socketDatagrams();
  CameraStateNotifier camera;
  FramePacedClock clock;
  VideoGateService gate(camera, clock);
  if (!gate.start(VideoGateConfig{0}).ok() || !gate.boundPort()) return state.SkipWithError("the gate did not bind");
  const uint16_t port = *gate.boundPort();
  LoopbackSocket aircraft;
  const Endpoint from{"127.0.0.1", aircraft.port};
  int64_t delivered = 0;
  Subscription sub;
  size_t i = all.size(), datagrams = 0;
  SocketCounters counters(state);
  for (auto _ : state) {
    counters.pause();
    aircraft.drain();
    if (i + kSocketFrames * kSocketFragments > all.size()) {
      // A fresh stream, its window's slots given their buffers before the timing.
      sub.cancel();
      gate.removeStream(NodeAddress(kSocketNode), 0);
      (void)gate.addStream(NodeAddress(kSocketNode), 0, kSocketKey);
      sub = gate.getVideoStream(NodeAddress(kSocketNode), 0)->listen([&](const VideoData&) { ++delivered; });
      for (i = 0; i < VideoStream::fragmentWindow; ++i) {
        clock.atDatagram(i);
        (void)gate.handleDatagram(all[i], from);
      }
      aircraft.drain();
    }
    clock.atDatagram(i);
    for (size_t k = 0; k < kSocketFrames * kSocketFragments; ++k) aircraft.sendTo(port, all[i++]);
    datagrams += kSocketFrames * kSocketFragments;
    const int64_t expected = delivered + int64_t(kSocketFrames);
    counters.resume();
    if (!spinUntil([&] { return delivered >= expected; })) {
      counters.pause();
      state.SkipWithError("datagrams were lost on loopback");
      counters.resume();
      break;
    }
  }
  counters.report(datagrams);
}
BENCHMARK(BM_GateReceiveOverSocket);

void BM_BareSocketOpenAck(benchmark::State& state) {
  const auto& all = socketDatagrams();
  LoopbackSocket station, aircraft;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, kSocketKey.data(), nullptr);
  uint8_t in[65536], out[65536], ack[25] = {13, 20};
  size_t handled = 0;
  QSocketNotifier readable(qintptr(station.fd), QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    for (;;) {
      sockaddr_in src{};
      socklen_t len = sizeof src;
      const ssize_t n = ::recvfrom(station.fd, in, sizeof in, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
      if (n < 17 + 16) return;
      int outLen = 0;
      EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, in + 5);
      EVP_DecryptUpdate(ctx, nullptr, &outLen, in, 5);
      EVP_DecryptUpdate(ctx, out, &outLen, in + 17, int(n - 17 - 16));
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, in + n - 16);
      if (EVP_DecryptFinal_ex(ctx, out + outLen, &outLen) == 1) std::memcpy(ack + 5, out, 8);
      (void)::sendto(station.fd, ack, sizeof ack, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), len);
      ++handled;
    }
  });
  size_t i = 0, datagrams = 0;
  SocketCounters counters(state);
  for (auto _ : state) {
    counters.pause();
    aircraft.drain();
    if (i + kSocketFrames * kSocketFragments > all.size()) i = 0;
    for (size_t k = 0; k < kSocketFrames * kSocketFragments; ++k) aircraft.sendTo(station.port, all[i++]);
    datagrams += kSocketFrames * kSocketFragments;
    const size_t expected = handled + kSocketFrames * kSocketFragments;
    counters.resume();
    if (!spinUntil([&] { return handled >= expected; })) {
      counters.pause();
      state.SkipWithError("datagrams were lost on loopback");
      counters.resume();
      break;
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  counters.report(datagrams);
}
BENCHMARK(BM_BareSocketOpenAck);

}  // namespace
