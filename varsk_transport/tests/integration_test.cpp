// The station's router and transport on 127.0.0.1 against the aircraft-side peer of the
// test kit. Guarantor time runs on a fake clock; the sockets are real, and every wait
// for a datagram is bounded.
#include <gtest/gtest.h>

#include "testkit/transport/aircraft_peer.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/raw_message.h"
#include "varsk_transport/src/transport.h"

namespace integration_test {
namespace {
// Link hands this one key to both the transport and the peer, since each side has to open what the
// other seals.
const char* kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);

// One station and one aircraft, built anew for each use. The order of the members matters: they
// are destroyed in reverse, so the subscriptions go before the transport and the peer, and the
// clock outlives the router and transport built on it. The listeners capture this, so a Link has
// to stay where it was constructed.
struct Link {
  FakeClock clock;
  UDPRouter router{false, clock};
  std::unique_ptr<AircraftPeer> peer;
  std::unique_ptr<Transport> transport;
  std::vector<MessageInfo> data;
  Subscription dataSub, sentSub, receivedSub;
  size_t stationSent = 0, stationReceived = 0;

  Link() {
    // Port 0 lets the system choose a free port, which is why the peer is told the address
    // afterwards through localEndpoint(). The checks are EXPECT because ASSERT returns from the
    // function and cannot be used in a constructor.
    EXPECT_TRUE(router.start(UDPConfig{"127.0.0.1", 0}).ok());
    auto p = AircraftPeer::start({kAircraft, kStation, kKeyHex, &clock});
    EXPECT_TRUE(p);
    peer = std::move(*p);
    peer->setStation(*router.localEndpoint());
    transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(*AesGcmCipher::fromHexKey(kKeyHex)),
                                            std::make_unique<Guarantor>(), kStation, kAircraft, router, clock);
    dataSub = transport->guarantor().dataStream().listen([this](const MessageInfo& m) { data.push_back(m); });
    // Adds the number of endpoints known at that moment: 0 for a message sent before the aircraft
    // was heard, 1 after hello().
    sentSub = transport->outgoingMessages().listen([this](const MessageInfo&) { stationSent += transport->endpoints().size(); });
    // Counted at the router rather than from delivered data, so duplicates and late copies count
    // too and quiet() can compare with the peer's total.
    receivedSub = router.defaultStream().listen([this](const ZEPacketWithEndpoint&) { ++stationReceived; });
  }
  // Every datagram either side sent has arrived.
  bool quiet() const { return peer->datagramsReceived() == stationSent && stationReceived == peer->datagramsSent(); }
  // The aircraft speaks first; the station learns its endpoint.
  void hello() {
    // This message also lands in data, so the sizes the tests wait for are one more than the
    // messages they send themselves.
    peer->sendData(1, Bytes(8, 0));
    ASSERT_TRUE(pumpEventsUntil([&] { return !transport->endpoints().empty(); }));
  }
  // Advances the guarantor's clock in 100 ms steps until done, pumping the sockets.
  bool runUntil(const std::function<bool()>& done, Millis limit) {
    // Both ends are included, so a limit of 3000 ms allows up to 31 steps.
    for (Millis t{0}; t <= limit && !done(); t += Millis(100)) {
      clock.advance(Millis(100));
      // Real datagrams have to catch up before fake time moves again; otherwise the guarantor
      // could resend or time out while an answer is still on the socket. The result is ignored: if
      // the link does not fall quiet in time, the loop simply takes its next step.
      pumpEventsUntil([&] { return quiet(); }, 1000);
    }
    return done();
  }
};
}  // namespace

TEST(TransportIntegrationTest, DataBothWays) {
  Link l;
  l.hello();
  EXPECT_EQ(l.transport->endpoints().front(), l.peer->endpoint());
  l.peer->sendData(5, {1, 2, 3});
  l.peer->sendData(5, {4});
  // Three are hello's message and the two above, so data[2] is the one with payload 4.
  ASSERT_TRUE(pumpEventsUntil([&] { return l.data.size() == 3; }));
  EXPECT_EQ(l.data[2].id, 5);
  EXPECT_EQ(l.data[2].payload.toBytes(), Bytes{4});

  l.transport->sendData(rawMessage(11, {9, 9}));
  l.transport->sendData(rawMessage(11, {8}));
  ASSERT_TRUE(pumpEventsUntil([&] { return l.peer->count(MessageClass::data) == 2; }));
  EXPECT_EQ(l.peer->received()[0].sequence, 1u);
  EXPECT_EQ(l.peer->received()[1].sequence, 2u);
  EXPECT_EQ(l.peer->received()[1].messageInfo.payload.toBytes(), Bytes{8});
  EXPECT_EQ(l.peer->undecryptable(), 0u);
  PeerStats s = l.transport->peerStats();
  EXPECT_EQ(s.dataSent, 2);
  EXPECT_EQ(s.dataReceived, 3);
}

TEST(TransportIntegrationTest, RequestAnsweredAfterResends) {
  Link l;
  l.hello();
  // Echoes the request's first byte, so a request in this test needs a payload of at least one
  // byte.
  l.peer->setRequestHandler([](const MessageInfo& m) -> std::optional<QuelmoProtocolMessage> {
    return rawMessage(46, {m.payload[0], 0});
  });
  l.peer->dropNextInbound(2);  // the first send and the first resend are lost
  Completer<MessageInfo> c = l.transport->sendRequest(rawMessage(37, {7}));
  ASSERT_TRUE(l.runUntil([&] { return c.isCompleted(); }, Millis(3000)));
  ASSERT_TRUE(c.result()->ok());
  EXPECT_EQ(c.result()->value().id, 46);
  EXPECT_EQ(c.result()->value().payload.toBytes(), (Bytes{7, 0}));
  EXPECT_EQ(l.transport->peerStats().requestRetries, 2);
  EXPECT_EQ(l.peer->datagramsDroppedInbound(), 2u);
}

TEST(TransportIntegrationTest, UnansweredRequestTimesOut) {
  Link l;
  l.hello();
  Completer<MessageInfo> c = l.transport->sendRequest(rawMessage(37, {}));
  ASSERT_TRUE(l.runUntil([&] { return c.isCompleted(); }, Millis(4000)));
  ASSERT_FALSE(c.result()->ok());
  EXPECT_TRUE(isTimeoutError(c.result()->error()));
  EXPECT_EQ(static_cast<const InternalError&>(*c.result()->error()).message(), "Request timeout");
  // Six datagrams for one request: the first send and five resends. They cross a real socket, so
  // the count is waited for, while the failure is counted once for the whole request.
  ASSERT_TRUE(pumpEventsUntil([&] { return l.peer->count(MessageClass::request) == 6; }));
  EXPECT_EQ(l.transport->peerStats().requestsFailed, 1);
}

TEST(TransportIntegrationTest, StationAnswersTheAircraftsRequestOnceAndRepeatsTheStoredResponse) {
  Link l;
  l.hello();
  int asked = 0;
  Subscription s = l.transport->requestStream().listen([&](const IncomingRequest& r) {
    ++asked;
    r.completer.complete(rawMessage(61, {r.messageInfo.payload[0]}));
  });
  FaultSchedule dup;
  // With a probability of 1 the request goes out twice under the same number. The handler runs for
  // the first copy only; the second brings the stored response again, which is the one response
  // retry counted below.
  dup.duplicate = 1.0;
  l.peer->setOutboundFaults(dup);
  uint32_t n = l.peer->sendRequest(60, {42});
  ASSERT_TRUE(pumpEventsUntil([&] { return l.peer->count(MessageClass::response) == 2; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(l.peer->received().back().sequence, n);
  EXPECT_EQ(l.peer->received().back().messageInfo.payload.toBytes(), Bytes{42});
  EXPECT_EQ(l.transport->peerStats().responseRetries, 1);
}

TEST(TransportIntegrationTest, DuplicatesAndReorderingAreCounted) {
  Link l;
  l.hello();  // id 1, number 1
  l.peer->sendData(9, {1});
  FaultSchedule reorder;
  reorder.reorder = 1.0;
  l.peer->setOutboundFaults(reorder);
  l.peer->sendData(9, {2});  // held back
  l.peer->sendData(9, {3});  // sent, then 2 follows
  l.peer->setOutboundFaults(FaultSchedule{});
  FaultSchedule dup;
  dup.duplicate = 1.0;
  l.peer->setOutboundFaults(dup);
  l.peer->sendData(9, {4});
  FaultSchedule delay;
  delay.delay = 1.0;
  delay.delayBy = Millis(200);
  l.peer->setOutboundFaults(delay);
  l.peer->sendData(9, {5});  // overtaken by 6, arrives late
  l.peer->setOutboundFaults(FaultSchedule{});
  l.peer->sendData(9, {6});
  // Number 5 is still held by the peer here. Waiting for 6 before moving the clock makes sure that
  // 5 arrives behind it.
  ASSERT_TRUE(pumpEventsUntil([&] { return !l.data.empty() && l.data.back().payload[0] == 6; }));
  l.clock.advance(Millis(200));
  // Sent after 5 was released, so its delivery marks the point where the counters can be read.
  l.peer->sendData(9, {7});
  ASSERT_TRUE(pumpEventsUntil([&] { return !l.data.empty() && l.data.back().payload[0] == 7; }));
  std::vector<uint8_t> order;
  for (auto& m : l.data)
    if (m.id == 9) order.push_back(m.payload[0]);
  // The station sees 1, 3, 2, 4, 4, 6, 5, 7. The late 2 and 5 are dropped as out of order, and the
  // second 4 as a duplicate. The gaps 1 to 3 and 4 to 6 count as two lost, and the late arrivals
  // do not take that back.
  EXPECT_EQ(order, (std::vector<uint8_t>{1, 3, 4, 6, 7}));
  PeerStats s = l.transport->peerStats();
  EXPECT_EQ(s.dataOutOfOrder, 2);
  EXPECT_EQ(s.dataLost, 2);
  EXPECT_EQ(s.dataDuplicate, 1);
  EXPECT_EQ(s.resets, 0);
}

// A seeded schedule of drops and duplicates: whatever arrives, the station delivers
// every number once, in increasing order, and its counters add up. (Late copies below
// the oldest retained number reset the sequences by design, see the reorder test.)
TEST(TransportIntegrationTest, SeededFaultScheduleKeepsTheCountersConsistent) {
  for (uint32_t seed : {3u, 11u, 2024u}) {
    Link l;
    l.hello();
    FaultSchedule f;
    f.seed = seed;
    f.drop = 0.25;
    f.duplicate = 0.25;
    // Sent before the faults begin, so that number 1 surely starts the sequence and the sum below
    // can count from it.
    l.peer->sendData(20, {1});
    ASSERT_TRUE(pumpEventsUntil([&] { return l.data.size() == 2; }));
    l.peer->setOutboundFaults(f);
    for (uint8_t i = 2; i <= 60; ++i) l.peer->sendData(20, {i});
    l.peer->setOutboundFaults(FaultSchedule{});
    // The marker has an id of its own: under id 20 it would add to the numbers being checked and
    // expose losses at the end of the run.
    l.peer->sendData(21, {0});  // end marker
    ASSERT_TRUE(pumpEventsUntil([&] { return !l.data.empty() && l.data.back().id == 21; })) << seed;
    std::vector<int> seen;
    for (auto& m : l.data)
      if (m.id == 20) seen.push_back(m.payload[0]);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // adjacent_find sees only neighbours, so it finds every repeat only because the list is
    // sorted.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a number delivered twice";
    PeerStats s = l.transport->peerStats();
    const int64_t delivered20 = int64_t(seen.size());
    EXPECT_EQ(s.dataReceived, delivered20 + 2);  // plus hello and the marker
    // If 1, 3, 4 and 7 arrive, 4 delivered and 3 lost make 7, the last number seen. Drops after
    // that last number stay uncounted, as no later number of id 20 reveals them.
    EXPECT_EQ(delivered20 + s.dataLost, seen.back()) << seed;
    // These two make sure the seed really produced both kinds of fault; without them a faultless
    // run would pass.
    EXPECT_GT(s.dataLost, 0) << seed;
    EXPECT_GT(s.dataDuplicate, 0) << seed;
    EXPECT_EQ(s.dataOutOfOrder, 0);
    EXPECT_EQ(s.resets, 0);
  }
}

// One seed, one schedule: later tests can rely on the same faults run after run.
TEST(TransportIntegrationTest, FaultScheduleIsDeterministicPerSeed) {
  // Each run builds its own Link, so nothing but the seed differs. The numbers that get through
  // serve as the fingerprint of the schedule.
  auto run = [](uint32_t seed) {
    Link l;
    l.hello();
    FaultSchedule f;
    f.seed = seed;
    f.drop = 0.5;
    l.peer->setOutboundFaults(f);
    for (uint8_t i = 1; i <= 40; ++i) l.peer->sendData(20, {i});
    l.peer->setOutboundFaults(FaultSchedule{});
    l.peer->sendData(21, {0});
    EXPECT_TRUE(pumpEventsUntil([&] { return l.data.back().id == 21; }));
    std::vector<int> seen;
    for (auto& m : l.data)
      if (m.id == 20) seen.push_back(m.payload[0]);
    return seen;
  };
  std::vector<int> a = run(5), b = run(5), c = run(6);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // About 20 of the 40 should survive; the wide bounds only rule out a schedule that drops nearly
  // everything or nearly nothing.
  EXPECT_GT(a.size(), 5u);
  EXPECT_LT(a.size(), 35u);
}

TEST(TransportIntegrationTest, TrafficStatisticsOfTheLink) {
  Link l;
  l.hello();
  std::vector<UdpTrafficStats> samples;
  Subscription s = l.transport->udpTrafficStats().listen([&](const UdpTrafficStats& t) { samples.push_back(t); });
  l.peer->sendData(5, Bytes(100));
  l.transport->sendData(rawMessage(11, Bytes(50)));
  // Both datagrams must be counted before the clock moves, because the sample is taken when the
  // second has passed.
  ASSERT_TRUE(pumpEventsUntil([&] { return l.data.size() == 2 && l.peer->count(MessageClass::data) == 1; }));
  l.clock.advance(Millis(1000));
  ASSERT_EQ(samples.size(), 1u);
  // 15 datagram header bytes, 28 of sealing, 10 of guarantor message and envelope.
  EXPECT_EQ(samples[0].inboundBytesPerSecond, 100.0 + 53);
  EXPECT_EQ(samples[0].outboundBytesPerSecond, 50.0 + 53);
  // The total of 214 includes hello's 61 bytes, which came before the subscription; the rate of
  // 153 above covers only the later message.
  EXPECT_EQ(samples[0].inboundTotalBytes, 8 + 53 + 100 + 53);
  EXPECT_EQ(samples[0].outboundTotalBytes, 50 + 53);
}

TEST(TransportIntegrationTest, RouterRestartKeepsStreamsAndCounters) {
  Link l;
  l.hello();
  l.peer->sendData(5, {1});
  ASSERT_TRUE(pumpEventsUntil([&] { return l.data.size() == 2; }));
  int64_t before = l.router.trafficCounters(kAircraft).inboundBytes();
  l.router.stop();
  ASSERT_TRUE(l.router.start(UDPConfig{"127.0.0.1", 0}).ok());
  // Port 0 was asked for again, so the router may now have another port and the peer needs the new
  // address.
  l.peer->setStation(*l.router.localEndpoint());
  l.peer->sendData(5, {2});
  ASSERT_TRUE(pumpEventsUntil([&] { return l.data.size() == 3; }));
  // Greater than before means the counter went on from its old value through the stop and start.
  EXPECT_GT(l.router.trafficCounters(kAircraft).inboundBytes(), before);
  // No second hello is needed: the transport still knows the aircraft's endpoint from before the
  // restart.
  l.transport->sendData(rawMessage(11, {1}));
  ASSERT_TRUE(pumpEventsUntil([&] { return l.peer->count(MessageClass::data) == 1; }));
}

TEST(TransportIntegrationTest, AfterDisposePacketsReachOnlyTheDefaultStream) {
  Link l;
  l.hello();
  Completer<MessageInfo> pending = l.transport->sendRequest(rawMessage(37, {}));
  std::vector<ZEPacketWithEndpoint> all;
  Subscription s = l.router.defaultStream().listen([&](const auto& p) { all.push_back(p); });
  l.transport->dispose();
  // Read without pumping: dispose() itself has to complete the pending request with the error.
  EXPECT_EQ(static_cast<const InternalError&>(*pending.result()->error()).message(), "Guarantor terminated");
  l.peer->sendData(5, {1});
  // Seeing the packet on the default stream proves it arrived; only then does the unchanged data,
  // still just hello's message, show that the transport no longer delivers.
  ASSERT_TRUE(pumpEventsUntil([&] { return all.size() == 1; }));
  EXPECT_EQ(l.data.size(), 1u);
}
}  // namespace integration_test
