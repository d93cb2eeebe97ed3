#include <gtest/gtest.h>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/aircraft_codec.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "ulg/tests/allocation_count.h"
#include "varsk_transport/src/transport.h"

namespace receive_allocation_test {
namespace {
const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);

std::shared_ptr<AesGcmCipher> cipher() { return *AesGcmCipher::fromHexKey("8F3A11C02B9D4E5F60718293A4B5C6D7"); }
}  // namespace

// A link that has taken the aircraft's telemetry for longer than its window of numbers
// (12 s) takes each further datagram without asking the heap, from the socket's event to
// the data listener, and so does its periodic update: the window slides in the room its
// expired numbers leave. Two ids at 100 datagrams a second each; the datagrams are
// sealed and queued on the socket outside the count.
TEST(ReceiveAllocationTest, SteadyStateTakesEachDatagramWithoutAllocating) {
  FakeClock clock;
  FakeDatagramSocket* socket = nullptr;
  UDPRouter router(false, clock, fakeSocketFactory(socket));
  ASSERT_TRUE(router.start(UDPConfig{"127.0.0.1", 5000}).ok());
  Transport transport(std::make_shared<ZEPacketEncryptor>(cipher()), std::make_unique<Guarantor>(), kStation, kAircraft,
                      router, clock);
  size_t delivered = 0;
  Subscription sub = transport.guarantor().dataStream().listen([&](const MessageInfo&) { ++delivered; });
  AircraftCodec aircraft(kAircraft, kStation, cipher());
  const Endpoint path{"10.0.0.2", 7001};
  const Bytes payload(60, 7);

  size_t allocations = 0;
  constexpr int kWarm = 3000, kCounted = 3000;  // 15 s each, a datagram every 5 ms
  for (int i = 0; i < kWarm + kCounted; ++i) {
    socket->queueIncoming(aircraft.dataDatagram(i % 2 ? 5 : 33, payload), path);
    clock.advance(Millis(5));  // runs the update every 100 ms
    AllocationCount count;
    socket->fire(DatagramSocket::Event::read);
    if (i % 20 == 0) transport.guarantor().update(clock.now());
    if (i >= kWarm) allocations += count.allocations();
  }
  EXPECT_EQ(delivered, size_t(kWarm + kCounted));
  EXPECT_EQ(transport.peerStats().dataOtherNumbering, 0);
  EXPECT_EQ(allocations, 0u);
}
}  // namespace receive_allocation_test
