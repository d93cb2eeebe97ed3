// The link's receive and send paths against bare OpenSSL AES-GCM of the same bytes.
//
//   ReceiveCore    unpack datagram, open, guarantor dispatch, envelope parse, data event
//   ReceiveFull    the same through a UDPRouter and a Transport (socket event to data event)
//   ReceiveOverSocket  the same over a real UDP socket on loopback: bursts of
//                  kSocketBurst datagrams, each burst sent while the timing is paused,
//                  then the event loop run until they are delivered (the wake-up and
//                  the socket's reads in the figure; per iteration, so per burst)
//   SendCore       guarantor message, datagram sealed in one pass
//   SendFull       Transport::sendData down to the socket's send call
//   BareOpen/Seal  EVP AES-GCM of the bytes the link seals (message + 10 header bytes),
//                  context keyed once, output preallocated
//
// After the run the ratios of the receive and send paths to bare open and seal are
// printed per size (16 to 8000 bytes), with the time each path adds to bare AES-GCM.
// Goals: both paths within 2x of bare AES-GCM at 64 bytes and within 1.5x at 1200 bytes,
// and no heap allocation per datagram in the steady state.
//
// Allocations (every operator new of the process is counted): allocs_per_datagram counts
// the timed loop alone; the fresh links made every kBatch datagrams while the timing is
// paused are setup_allocs_per_link. A link of the timed rows lives for a few
// milliseconds, so its first datagrams and its growing window of numbers are in the
// timed loop too. The steady state is therefore counted apart, after the rows: a link fed
// at the aircraft's highest plausible pace on a clock that steps 1 ms a datagram, its
// update running every 100 ms, counted once its window of numbers has been full for a
// while. --steady_state=false leaves that count out (a profile of the timed rows).
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "varsk_transport/src/guarantor.h"
#include "common/logger/logger.h"
#include "varsk_transport/src/transport.h"

#include "bench/common/counting_new.h"

namespace {
const uint8_t kKey[16] = {0x5A, 0x1F, 0x00, 0xC3, 0xD2, 0xE1, 0xF0, 0xA9, 0xB8, 0xC7, 0xD6, 0xE5, 0xF4, 0x03, 0x12, 0x21};
const NodeAddress kStation(1);
const NodeAddress kAircraft(2);
constexpr size_t kBatch = 4096;

class Payload : public Serializable {
 public:
  explicit Payload(size_t n) : _n(n) {}
  size_t serializedSize() const override { return _n; }
  Status serialize(std::span<uint8_t> t) const override {
    std::memset(t.data(), 0x5C, _n);
    return {};
  }
  std::string toString() const override { return "Payload"; }

 private:
  size_t _n;
};

// Allocations of the timed loop per iteration, and those of the fresh links made while
// the timing is paused (between pause() and resume()) per link.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state) : _state(state), _start(g_allocations.load()) {}
  ~AllocationCount() {
    if (_state.iterations() == 0) return;
    const uint64_t all = g_allocations.load() - _start;
    _state.counters["allocs_per_datagram"] = double(all - _setup) / double(_state.iterations());
    if (_links > 0) _state.counters["setup_allocs_per_link"] = double(_setup) / double(_links);
  }
  void pause() {
    _state.PauseTiming();
    _pausedAt = g_allocations.load();
  }
  void resume() {
    _setup += g_allocations.load() - _pausedAt;
    ++_links;
    _state.ResumeTiming();
  }

 private:
  benchmark::State& _state;
  uint64_t _start;
  uint64_t _pausedAt = 0;
  uint64_t _setup = 0;
  uint64_t _links = 0;
};

std::shared_ptr<AesGcmCipher> cipher() { return *AesGcmCipher::fromKey(ByteView(kKey, 16)); }

// The sealed datagram of data message number seq, as the aircraft sends it.
SharedBytes aircraftDatagram(const ZEPacketEncryptor& enc, const QuelmoProtocolMessage& m, uint32_t seq) {
  ZEPacket p;
  p.src = kAircraft.value();
  p.dst = kStation.value();
  p.encrypted = true;
  p.payload = Guarantor::Header::pack(MessageClass::data, seq, m);
  return SharedBytes(*packDatagram(*enc.encrypt(p)));
}

// Sealed datagrams of data messages numbered 1..kBatch.
std::vector<SharedBytes> aircraftDatagrams(size_t n) {
  ZEPacketEncryptor enc(cipher());
  QuelmoProtocolMessage m = QuelmoProtocolMessage::of(5, Payload(n));
  std::vector<SharedBytes> out;
  for (uint32_t seq = 1; seq <= kBatch; ++seq) out.push_back(aircraftDatagram(enc, m, seq));
  return out;
}

// The steady state's clock: it moves only when told, running the periodic calls that
// fall due (the transport's update); single calls are never due.
class SteppingClock : public Clock {
 public:
  TimePoint now() const override { return _now; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis interval, std::function<void()> fn) override {
    _periodic.push_back(Periodic{Micros(interval), _now + Micros(interval), std::move(fn), std::make_shared<bool>(true)});
    return std::make_unique<Handle>(_periodic.back().active);
  }
  void advance(Micros by) {
    _now += by;
    for (Periodic& p : _periodic)
      while (*p.active && p.due <= _now) {
        p.due += p.interval;
        p.fn();
      }
  }

 private:
  struct Periodic {
    Micros interval;
    TimePoint due;
    std::function<void()> fn;
    std::shared_ptr<bool> active;
  };
  struct Handle : TimerHandle {
    explicit Handle(std::shared_ptr<bool> a) : on(std::move(a)) {}
    ~Handle() override { *on = false; }
    void cancel() override { *on = false; }
    bool active() const override { return *on; }
    std::shared_ptr<bool> on;
  };
  TimePoint _now{std::chrono::seconds(1'700'000'000)};
  std::vector<Periodic> _periodic;
};

// Receives as the Qt socket does, less the system calls: the datagram it hands out, made in
// its place, shares the bytes received (one at a time: a deque's blocks would be counted),
// and its sender is a copy of the text kept for the last sender.
class NullSocket : public DatagramSocket {
 public:
  const SharedBytes* inbox = nullptr;
  Endpoint sender{"127.0.0.1", 7000};
  EventHandler handler;
  int64_t send(ByteView d, const std::string&, uint16_t) override {
    benchmark::DoNotOptimize(d.data());
    return int64_t(d.size());
  }
  std::optional<ReceivedDatagram> receive() override {
    if (!inbox) return std::nullopt;
    return std::optional<ReceivedDatagram>(std::in_place, *std::exchange(inbox, nullptr), sender);
  }
  void setWriteEventsEnabled(bool) override {}
  bool writeEventsEnabled() const override { return false; }
  void setEventHandler(EventHandler h) override { handler = std::move(h); }
  void close() override {}
  std::string errorString() const override { return {}; }
  Endpoint localEndpoint() const override { return {"127.0.0.1", 1}; }
};

// A router over a NullSocket and a transport to the aircraft.
struct Station {
  NullSocket* socket = nullptr;
  UDPRouter router;
  std::unique_ptr<Transport> transport;
  size_t delivered = 0;
  Subscription sub;

  explicit Station(Clock& clock = Clock::system())
      : router(false, clock, [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
          auto s = std::make_unique<NullSocket>();
          socket = s.get();
          return std::unique_ptr<DatagramSocket>(std::move(s));
        }) {
    (void)router.start(UDPConfig{});
    transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(cipher()), std::make_unique<Guarantor>(),
                                            kStation, kAircraft, router, clock);
    sub = transport->guarantor().dataStream().listen([this](const MessageInfo& m) { delivered += m.payload.size(); });
  }
  void receive(const SharedBytes& d) {
    socket->inbox = &d;
    socket->handler(DatagramSocket::Event::read);
  }
};

void ReceiveCore(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<SharedBytes> datagrams = aircraftDatagrams(n);
  ZEPacketEncryptor enc(cipher());
  const TimePoint now = MonotonicClock::now();
  auto g = std::make_unique<Guarantor>();
  size_t delivered = 0;
  auto sub = g->dataStream().listen([&](const MessageInfo& m) { delivered += m.payload.size(); });
  size_t i = 0;
  {
    AllocationCount counted(state);
    for (auto _ : state) {
      if (i == kBatch) {  // numbers start again: a fresh link
        counted.pause();
        sub.cancel();
        g = std::make_unique<Guarantor>();
        sub = g->dataStream().listen([&](const MessageInfo& m) { delivered += m.payload.size(); });
        i = 0;
        counted.resume();
      }
      Result<ZEPacket> p = unpackDatagram(datagrams[i++]);
      Result<ZEPacket> plain = enc.decrypt(*p);
      // As the transport tells datagrams apart: by 4 bytes of the nonce.
      uint32_t tag = 0;
      for (int b = 3; b >= 0; --b) tag = tag << 8 | p->payload[size_t(b)];
      g->processIncomingMessage(plain->payload, tag, now);
    }
  }
  if (delivered != state.iterations() * n) state.SkipWithError("messages were not delivered");
  state.SetBytesProcessed(int64_t(state.iterations() * n));
}

void ReceiveFull(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<SharedBytes> datagrams = aircraftDatagrams(n);
  auto station = std::make_unique<Station>();
  size_t i = 0, delivered = 0;
  {
    AllocationCount counted(state);
    for (auto _ : state) {
      if (i == kBatch) {
        counted.pause();
        delivered += station->delivered;
        station = std::make_unique<Station>();
        i = 0;
        counted.resume();
      }
      station->receive(datagrams[i++]);
    }
  }
  delivered += station->delivered;
  if (delivered != state.iterations() * n) state.SkipWithError("messages were not delivered");
  state.SetBytesProcessed(int64_t(state.iterations() * n));
}

// A router on a real socket on 127.0.0.1 and a transport to the aircraft, fed by a plain
// socket as the aircraft's.
constexpr size_t kSocketBurst = 8;
struct SocketStation {
  UDPRouter router;
  std::unique_ptr<Transport> transport;
  size_t delivered = 0;
  Subscription sub;
  int aircraft = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};

  SocketStation() {
    (void)router.start(UDPConfig{"127.0.0.1", 0});
    transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(cipher()), std::make_unique<Guarantor>(),
                                            kStation, kAircraft, router);
    sub = transport->guarantor().dataStream().listen([this](const MessageInfo& m) { delivered += m.payload.size(); });
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(router.localEndpoint() ? router.localEndpoint()->port : 0);
  }
  ~SocketStation() { ::close(aircraft); }
  void send(const SharedBytes& d) const {
    (void)::sendto(aircraft, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
};

void ReceiveOverSocket(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  std::vector<SharedBytes> datagrams = aircraftDatagrams(n);
  auto station = std::make_unique<SocketStation>();
  size_t i = 0, delivered = 0, sent = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (i == kBatch) {
      delivered += station->delivered;
      station = std::make_unique<SocketStation>();
      i = 0;
    }
    for (size_t k = 0; k < kSocketBurst; ++k) station->send(datagrams[i++]);
    sent += kSocketBurst;
    const size_t expected = station->delivered + kSocketBurst * n;
    const uint64_t before = g_allocations.load();
    state.ResumeTiming();
    for (int spins = 0; station->delivered < expected && spins < 100'000; ++spins)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    allocations += g_allocations.load() - before;
  }
  delivered += station->delivered;
  if (delivered != sent * n) state.SkipWithError("messages were not delivered");
  if (sent > 0) state.counters["allocs_per_datagram"] = double(allocations) / double(sent);
  state.SetItemsProcessed(int64_t(sent));
  state.SetBytesProcessed(int64_t(sent * n));
}

void SendCore(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  ZEPacketEncryptor enc(cipher());
  QuelmoProtocolMessage m = QuelmoProtocolMessage::of(5, Payload(n));
  uint32_t seq = 0;
  {
    AllocationCount counted(state);
    for (auto _ : state) {
      ZEPacket p;
      p.src = kStation.value();
      p.dst = kAircraft.value();
      p.encrypted = true;
      p.payload = Guarantor::Header::pack(MessageClass::data, ++seq, m);
      Result<SharedBytes> d = enc.sealDatagram(p);
      benchmark::DoNotOptimize(d->data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * n));
}

void SendFull(benchmark::State& state) {
  const size_t n = size_t(state.range(0));
  Station station;
  station.receive(aircraftDatagrams(1)[0]);  // the endpoint is learned
  QuelmoProtocolMessage m = QuelmoProtocolMessage::of(5, Payload(n));
  {
    AllocationCount counted(state);
    for (auto _ : state) station.transport->sendData(m);
  }
  if (station.transport->peerStats().dataSent != int64_t(state.iterations())) state.SkipWithError("not sent");
  state.SetBytesProcessed(int64_t(state.iterations() * n));
}

struct BareGcm {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  BareGcm() {
    EVP_EncryptInit_ex(enc, EVP_aes_128_gcm(), nullptr, kKey, nullptr);
    EVP_DecryptInit_ex(dec, EVP_aes_128_gcm(), nullptr, kKey, nullptr);
  }
  ~BareGcm() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

// The link seals the guarantor message: the message plus 10 header bytes.
size_t sealedPlainSize(size_t n) { return n + 10; }

void BareSeal(benchmark::State& state) {
  const size_t n = sealedPlainSize(size_t(state.range(0)));
  BareGcm g;
  Bytes plain(n, 0x5C), out(n), aad(11, 1), nonce(12, 7);
  uint8_t tag[16];
  int len = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex(g.enc, nullptr, nullptr, nullptr, nonce.data());
    EVP_EncryptUpdate(g.enc, nullptr, &len, aad.data(), int(aad.size()));
    EVP_EncryptUpdate(g.enc, out.data(), &len, plain.data(), int(n));
    EVP_EncryptFinal_ex(g.enc, out.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(g.enc, EVP_CTRL_GCM_GET_TAG, 16, tag);
    benchmark::DoNotOptimize(tag);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * state.range(0)));
}

void BareOpen(benchmark::State& state) {
  const size_t n = sealedPlainSize(size_t(state.range(0)));
  BareGcm g;
  Bytes plain(n, 0x5C), sealed(n), out(n), aad(11, 1), nonce(12, 7);
  uint8_t tag[16];
  int len = 0;
  EVP_EncryptInit_ex(g.enc, nullptr, nullptr, nullptr, nonce.data());
  EVP_EncryptUpdate(g.enc, nullptr, &len, aad.data(), int(aad.size()));
  EVP_EncryptUpdate(g.enc, sealed.data(), &len, plain.data(), int(n));
  EVP_EncryptFinal_ex(g.enc, sealed.data() + len, &len);
  EVP_CIPHER_CTX_ctrl(g.enc, EVP_CTRL_GCM_GET_TAG, 16, tag);
  for (auto _ : state) {
    EVP_DecryptInit_ex(g.dec, nullptr, nullptr, nullptr, nonce.data());
    EVP_DecryptUpdate(g.dec, nullptr, &len, aad.data(), int(aad.size()));
    EVP_DecryptUpdate(g.dec, out.data(), &len, sealed.data(), int(n));
    EVP_CIPHER_CTX_ctrl(g.dec, EVP_CTRL_GCM_SET_TAG, 16, tag);
    if (EVP_DecryptFinal_ex(g.dec, out.data() + len, &len) != 1) state.SkipWithError("tag mismatch");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * state.range(0)));
}

constexpr int kSizes[] = {16, 64, 256, 1200, 4000, 8000};
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}
BENCHMARK(ReceiveCore)->Apply(sizes);
BENCHMARK(ReceiveFull)->Apply(sizes);
BENCHMARK(ReceiveOverSocket)->Arg(64)->Arg(1200);
BENCHMARK(BareOpen)->Apply(sizes);
BENCHMARK(SendCore)->Apply(sizes);
BENCHMARK(SendFull)->Apply(sizes);
BENCHMARK(BareSeal)->Apply(sizes);

// Allocations of the whole receive path per datagram once the link is in its steady
// state: 30 s of datagrams at 1 ms apart warm it (its 12 s window of numbers full), then
// the next 30 s are counted, sealing apart.
double steadyStateAllocations(size_t n) {
  SteppingClock clock;
  Station station(clock);
  ZEPacketEncryptor enc(cipher());
  QuelmoProtocolMessage m = QuelmoProtocolMessage::of(5, Payload(n));
  constexpr uint32_t kWarm = 30'000, kCounted = 30'000;
  uint64_t counted = 0;
  for (uint32_t seq = 1; seq <= kWarm + kCounted; ++seq) {
    SharedBytes d = aircraftDatagram(enc, m, seq);
    const uint64_t before = g_allocations.load();
    clock.advance(Micros(1000));
    station.receive(d);
    if (seq > kWarm) counted += g_allocations.load() - before;
  }
  if (station.delivered != size_t(kWarm + kCounted) * n) std::printf("  (messages were not delivered)\n");
  return double(counted) / kCounted;
}

// Console output as usual, and the time per iteration of every run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the transport's update timer is a Qt timer
  // The station's process has threads (Qt's among them), so the reference counts of its
  // shared bytes and listeners are atomic operations; a process that never started one
  // counts without them. One thread, started and ended, makes the counts the station's.
  std::thread([] {}).join();
  benchmark::Initialize(&argc, argv);
  bool steadyState = true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--steady_state=false") == 0) steadyState = false;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatio to bare AES-GCM of the same bytes (lower is better), and the time added to it:\n");
  for (int n : kSizes) {
    auto get = [&](const char* name) {
      auto it = reporter.ns.find(std::string(name) + "/" + std::to_string(n));
      return it == reporter.ns.end() ? 0.0 : it->second;
    };
    double open = get("BareOpen"), seal = get("BareSeal");
    if (open <= 0 || seal <= 0) continue;
    std::printf(
        "  %4d B: receive core %.2fx (+%.0f ns), receive full %.2fx (+%.0f ns), send core %.2fx (+%.0f ns), "
        "send full %.2fx (+%.0f ns)\n",
        n, get("ReceiveCore") / open, get("ReceiveCore") - open, get("ReceiveFull") / open, get("ReceiveFull") - open,
        get("SendCore") / seal, get("SendCore") - seal, get("SendFull") / seal, get("SendFull") - seal);
  }
  for (int n : {64, 1200}) {
    auto it = reporter.ns.find("ReceiveOverSocket/" + std::to_string(n));
    if (it != reporter.ns.end())
      std::printf("  %4d B over a loopback socket: %.0f ns a datagram, the wake-up and the reads included\n", n,
                  it->second / double(kSocketBurst));
  }
  if (!steadyState) {
    benchmark::Shutdown();
    return 0;
  }
  std::printf("\nSteady state of the whole receive path (goal 0 allocations a datagram):\n");
  for (size_t n : {64u, 1200u}) std::printf("  %4zu B: %.4f allocations a datagram\n", n, steadyStateAllocations(n));
  benchmark::Shutdown();
  return 0;
}
