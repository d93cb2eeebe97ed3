// How the real datagram socket's read events share the one event loop: a flood on
// loopback leaves the timers running, and an error the system queues for the socket (an
// ICMP "port unreachable" with IP_RECVERR on) is read rather than left to wake the loop
// again and again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <memory>
#include <thread>
#include <vector>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/aircraft_peer.h"
#include "varsk_transport/src/transport.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"

namespace read_events_test {
namespace {
const char* kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);

// Sends one datagram to 127.0.0.1:port again and again from a thread of its own, in
// batches of one system call, at `perSecond` datagrams a second (0: as fast as it can),
// for `duration` or until stopped. Several of them make more than the station can read.
class Flood {
 public:
  Flood(Bytes datagram, uint16_t port, double perSecond, std::chrono::milliseconds duration)
      : _datagram(std::move(datagram)) {
    _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _thread = std::thread([this, to, perSecond, duration] { run(to, perSecond, duration); });
  }
  ~Flood() {
    stop();
    if (_fd >= 0) ::close(_fd);
  }
  void stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  uint64_t sent() const { return _sent; }
  bool finished() const { return _finished; }

 private:
  void run(sockaddr_in to, double perSecond, std::chrono::milliseconds duration) {
    constexpr unsigned kBatch = 64;
    std::array<iovec, kBatch> parts{};
    std::array<mmsghdr, kBatch> messages{};
    for (unsigned i = 0; i < kBatch; ++i) {
      parts[i] = iovec{_datagram.data(), _datagram.size()};
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const auto start = std::chrono::steady_clock::now();
    uint64_t sent = 0;
    while (!_stop && std::chrono::steady_clock::now() - start < duration) {
      if (perSecond > 0) {
        const auto due = start + std::chrono::duration<double>(double(sent) / perSecond);
        if (std::chrono::steady_clock::now() < due) {
          std::this_thread::sleep_until(due);
          continue;
        }
      }
      const int n = ::sendmmsg(_fd, messages.data(), kBatch, 0);
      if (n > 0) sent += unsigned(n);
      _sent = sent;
    }
    _finished = true;
  }

  Bytes _datagram;
  int _fd = -1;
  std::atomic<bool> _stop{false};
  std::atomic<uint64_t> _sent{0};
  std::atomic<bool> _finished{false};
  std::thread _thread;
};

// The station's side of the link on 127.0.0.1, over the real router and transport, and
// the number of packets its router has handled.
struct Station {
  FakeClock clock;
  UDPRouter router{false, clock};
  std::unique_ptr<Transport> transport;
  uint64_t handled = 0;
  Subscription counted;

  Station() {
    EXPECT_TRUE(router.start(UDPConfig{"127.0.0.1", 0}).ok());
    transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(*AesGcmCipher::fromHexKey(kKeyHex)),
                                            std::make_unique<Guarantor>(), kStation, kAircraft, router, clock);
    counted = router.defaultStream().listen([this](const ZEPacketWithEndpoint&) { ++handled; });
  }
  uint16_t port() const { return router.localEndpoint()->port; }
};

// One data message of the aircraft as it left the aircraft: the datagram a replayer has
// captured.
Bytes capturedDatagram(Station& station) {
  auto peer = AircraftPeer::start({kAircraft, kStation, kKeyHex, &station.clock});
  EXPECT_TRUE(peer);
  (*peer)->setStation(*station.router.localEndpoint());
  std::optional<Bytes> captured;
  Subscription s = station.router.defaultStream().listen(
      [&](const ZEPacketWithEndpoint& p) { captured = *UDPRouter::pack(p.packet); });
  (*peer)->sendData(5, Bytes(40, 0x5A));
  EXPECT_TRUE(pumpEventsUntil([&] { return captured.has_value(); }));
  return captured.value_or(Bytes{});
}

// A datagram as large as an IPv4 socket carries, framed as the aircraft's but forged:
// the station reads and authenticates all of it before it can refuse it.
Bytes forgedLargestDatagram() {
  ZEPacket p;
  p.src = kAircraft.value();
  p.dst = kStation.value();
  p.encrypted = true;
  Bytes payload(65507 - ZEPacket::kDatagramOverhead);
  std::mt19937 random(7);
  for (uint8_t& b : payload) b = uint8_t(random());
  p.payload = SharedBytes(std::move(payload));
  return *packDatagram(p);
}

struct FloodCase {
  const char* name;
  bool forgedLargest;
  double perSecond;  // per sending thread; 0: as fast as it can
  int threads = 1;
};
void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class RouterFloodTest : public ::testing::TestWithParam<FloodCase> {};

// A 20 ms timer of the event loop (the heartbeat's timer is one like it) goes on firing,
// never held for long, while the station's socket is flooded for 1.5 s, however fast: the
// router reads a bounded batch per read event, and the loop runs its timers between
// batches. Read until empty, the loop is held for the whole flood.
TEST_P(RouterFloodTest, TimersRunWhileTheSocketIsFlooded) {
  Station station;
  const Bytes datagram = GetParam().forgedLargest ? forgedLargestDatagram() : capturedDatagram(station);
  ASSERT_FALSE(datagram.empty());

  constexpr int kPeriodMs = 20;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QElapsedTimer sinceLast;
  qint64 longestGapMs = 0;
  int fired = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++fired;
    longestGapMs = std::max(longestGapMs, sinceLast.elapsed());
    sinceLast.start();
  });
  timer.start(kPeriodMs);
  sinceLast.start();

  const uint64_t handledBefore = station.handled;
  std::vector<std::unique_ptr<Flood>> floods;
  for (int i = 0; i < GetParam().threads; ++i)
    floods.push_back(
        std::make_unique<Flood>(datagram, station.port(), GetParam().perSecond, std::chrono::milliseconds(1500)));
  QElapsedTimer running;
  running.start();
  // The floods end on their own clock: a loop that never returns to its timers shows as
  // one long gap, not as a hang.
  auto flooding = [&] {
    return std::any_of(floods.begin(), floods.end(), [](const auto& f) { return !f->finished(); });
  };
  while (flooding()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  longestGapMs = std::max(longestGapMs, sinceLast.elapsed());
  uint64_t sent = 0;
  for (auto& flood : floods) {
    flood->stop();
    sent += flood->sent();
  }
  const double seconds = double(running.elapsed()) / 1000.0;
  timer.stop();

  const uint64_t handled = station.handled - handledBefore;
  std::printf("[ flood    ] %s: %.0f datagrams/s sent, %.0f/s handled, longest timer gap %lld ms\n", GetParam().name,
              double(sent) / seconds, double(handled) / seconds, static_cast<long long>(longestGapMs));
  EXPECT_GT(handled, 0u);
  EXPECT_GT(fired, 1500 / kPeriodMs / 2);
  EXPECT_LT(longestGapMs, 400) << "the loop was held by the socket's reads";
}

INSTANTIATE_TEST_SUITE_P(Rates, RouterFloodTest,
                         ::testing::Values(FloodCase{"Duplicate400k", false, 400'000},
                                           FloodCase{"Duplicate700k", false, 700'000},
                                           FloodCase{"DuplicateUnpacedThreeSenders", false, 0, 3},
                                           FloodCase{"ForgedLargestUnpacedThreeSenders", true, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port nobody has bound on the loopback: what is sent to it gets an ICMP "port
// unreachable" back.
uint16_t closedPort(const char* address) {
  auto s = QtDatagramSocket::bind(address, 0, false);
  EXPECT_TRUE(s);
  return s ? (*s)->localEndpoint().port : 0;
}

struct ErrorQueueCase {
  const char* name;
  const char* address;
  int level;
  int option;
};
void PrintTo(const ErrorQueueCase& c, std::ostream* os) { *os << c.name; }

class DatagramErrorQueueTest : public ::testing::TestWithParam<ErrorQueueCase> {};

// With IP_RECVERR on, the system queues every ICMP error for the socket and reports the
// socket readable until the queue is read: the socket reads it, tells of it as an error
// event, and does not wake the loop for it again. The socket stays usable.
TEST_P(DatagramErrorQueueTest, AQueuedErrorIsReadOnceAndTheSocketGoesOn) {
  const ErrorQueueCase& c = GetParam();
  auto socket = QtDatagramSocket::bind(c.address, 0, false);
  if (!socket && std::string(c.address) == "::1") GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_TRUE(socket);
  QtDatagramSocket& s = **socket;
  int on = 1;
  ASSERT_EQ(::setsockopt(s.descriptor(), c.level, c.option, &on, sizeof on), 0) << std::strerror(errno);
  int reads = 0, errors = 0;
  std::vector<Bytes> got;
  std::string errorText;
  s.setEventHandler([&](DatagramSocket::Event e) {
    if (e == DatagramSocket::Event::read) {
      ++reads;
      while (std::optional<ReceivedDatagram> d = s.receive()) got.push_back(d->data.toBytes());
    }
    if (e == DatagramSocket::Event::error) {
      ++errors;
      errorText = s.errorString();
    }
  });

  ASSERT_EQ(s.send(Bytes(8, 1), c.address, closedPort(c.address)), 8);
  ASSERT_TRUE(pumpEventsUntil([&] { return errors > 0; }, 2000)) << reads << " read events, no error";
  // What the loop does with the socket once the error is told: nothing, until a datagram
  // comes.
  reads = 0;
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_LE(reads, 2) << "read events for an error already read";
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(s.queuedErrors(), 1u);
  EXPECT_NE(errorText.find("refused"), std::string::npos) << errorText;

  auto sender = QtDatagramSocket::bind(c.address, 0, false);
  ASSERT_TRUE(sender);
  ASSERT_EQ((*sender)->send(Bytes(4, 9), c.address, s.localEndpoint().port), 4);
  ASSERT_TRUE(pumpEventsUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got.front(), Bytes(4, 9));
}

INSTANTIATE_TEST_SUITE_P(Families, DatagramErrorQueueTest,
                         ::testing::Values(ErrorQueueCase{"IPv4", "127.0.0.1", IPPROTO_IP, IP_RECVERR},
                                           ErrorQueueCase{"IPv6", "::1", IPPROTO_IPV6, IPV6_RECVERR}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace read_events_test
