// The gate's reads share the one event loop with the station's timers: a flood on the
// video port, of copies of the aircraft's fragment or of forged datagrams as large as an
// IPv4 socket carries, over the real socket on loopback.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "kelvane/video_gate/tests/event_wait.h"
#include "kelvane/video_gate/video_gate_service.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/datagram_flood.h"
#include "testkit/video/video_sender.h"

namespace gate_flood_test {
namespace {

constexpr uint32_t kNode = 0x00C0FFEE;
const Bytes kKey(16, 0x5A);

// The aircraft's socket on 127.0.0.1; the gate's acknowledgements are left unread.
struct AircraftSocket {
  AircraftSocket() { fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
  ~AircraftSocket() { ::close(fd); }
  void sendTo(uint16_t port, ByteView bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  int fd = -1;
};

// The aircraft's clear head and nonce, then bytes no key sealed, to the largest size an
// IPv4 socket carries: the gate reads and authenticates all of it before it can refuse it.
Bytes forgedLargest(const Bytes& fragment) {
  Bytes forged(fragment.begin(), fragment.begin() + PacketHeader::sealedOffset);
  std::mt19937 random(11);
  while (forged.size() < 65507) forged.push_back(uint8_t(random()));
  return forged;
}

struct GateFloodCase {
  const char* name;
  bool forgedLargest;  // else copies of the aircraft's first fragment
  int senders;         // each as fast as it can
};
void PrintTo(const GateFloodCase& c, std::ostream* os) { *os << c.name; }

class GateFloodTest : public ::testing::TestWithParam<GateFloodCase> {};

// A 20 ms timer of the event loop (the heartbeat's timer is one like it) goes on firing,
// never held for long, while the video port is flooded for 1.5 s as fast as this machine
// sends: the gate reads a bounded batch per read event, and the loop runs its timers
// between batches. Read until empty, the loop is held for the whole flood.
TEST_P(GateFloodTest, TimersRunWhileTheVideoPortIsFlooded) {
  CameraStateNotifier camera;
  FakeClock clock;
  VideoGateService gate(camera, clock);
  ASSERT_TRUE(gate.addStream(NodeAddress(kNode), 0, kKey).ok());
  ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
  const uint16_t port = *gate.boundPort();
  int delivered = 0;
  Subscription counted = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData&) { ++delivered; });

  // The aircraft's first frame, in fragments of 1200 bytes, sent once: the stream is
  // followed, and a copy of a fragment is a duplicate, acknowledged to the aircraft.
  VideoFragmenter fragmenter(kNode, 0, *AesGcmCipher::fromKey(kKey), 1200);
  const auto fragments = fragmenter.fragmentFrame(
      VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(Bytes(3000, 0x41), true, 0)), 0);
  AircraftSocket aircraft;
  for (const auto& f : fragments) aircraft.sendTo(port, f.datagram);
  ASSERT_TRUE(runEventsUntil([&] { return delivered == 1; }));

  const Bytes& captured = fragments.at(0).datagram;
  const Bytes datagram = GetParam().forgedLargest ? forgedLargest(captured) : captured;
  // The forged datagram names the followed stream: it reaches the open, which refuses it.
  ASSERT_EQ(gate.handleDatagram(datagram, Endpoint{"127.0.0.1", 9}).ok(), !GetParam().forgedLargest);

  constexpr auto kPeriod = std::chrono::milliseconds(20);
  const uint64_t duplicatesBefore = gate.getStreamsStats().at(0).duplicates;
  const FloodFigures f =
      timeTheLoopUnderFlood(datagram, port, 0, GetParam().senders, std::chrono::milliseconds(1500), kPeriod);
  const uint64_t duplicates = gate.getStreamsStats().at(0).duplicates - duplicatesBefore;
  std::printf("[ flood    ] %s: %.0f datagrams/s sent, %.0f/s duplicates acknowledged, longest timer gap %lld ms\n",
              GetParam().name, double(f.sent) / f.seconds, double(duplicates) / f.seconds,
              static_cast<long long>(f.longestTimerGapMs));
  if (!GetParam().forgedLargest) {
    EXPECT_GT(duplicates, 0u);
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_GT(f.timerFired, 1500 / kPeriod.count() / 2);
  EXPECT_LT(f.longestTimerGapMs, 400) << "the loop was held by the gate's reads";
}

INSTANTIATE_TEST_SUITE_P(Floods, GateFloodTest,
                         ::testing::Values(GateFloodCase{"CopiesOfAFragmentOneSender", false, 1},
                                           GateFloodCase{"CopiesOfAFragmentThreeSenders", false, 3},
                                           GateFloodCase{"ForgedLargestThreeSenders", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gate_flood_test
