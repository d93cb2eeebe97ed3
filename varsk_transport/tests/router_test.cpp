#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <stdexcept>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/aircraft_peer.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "testkit/src/log_capture.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"
#include "varsk_transport/src/udp/udp_router.h"

namespace router_test {
namespace {
// Builds the wire form of a packet from node `src`. The default payload of 2 bytes makes a 17-byte
// datagram, the unit of most inbound counts below. The payload is plain bytes although `encrypted`
// is set: the router passes it on as it came, without opening it.
Bytes datagramFrom(uint32_t src, Bytes payload = {1, 2}, uint32_t dst = 0x99) {
  ZEPacket p;
  p.src = src;
  p.dst = dst;
  p.encrypted = true;
  p.payload = SharedBytes(std::move(payload));
  return *packDatagram(p);
}

// A router over a fake socket, with a listener that records whatever the default stream delivers.
// The member order matters: the router's factory uses `socket`, `starts` and `failBind`, so they
// come before it, and `allSub` comes last because it needs both the router and `all`. The factory
// and the listener hold `this`, so a Harness has to stay where it was built.
struct Harness {
  FakeClock clock;
  FakeDatagramSocket* socket = nullptr;  // the socket of the current start
  int starts = 0;
  bool failBind = false;
  // Runs at each start of the router. The router takes ownership of the new fake and `socket`
  // keeps a plain pointer to it, so after a stop and a start tests must go through `h.socket`
  // again rather than a pointer saved earlier.
  UDPRouter router{false, clock, [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
                     if (failBind) return makeInternalError("Address already in use");
                     auto s = std::make_unique<FakeDatagramSocket>();
                     socket = s.get();
                     ++starts;
                     return std::unique_ptr<DatagramSocket>(std::move(s));
                   }};
  std::vector<ZEPacketWithEndpoint> all;
  Subscription allSub = router.defaultStream().listen([this](const ZEPacketWithEndpoint& p) { all.push_back(p); });

  // A void function of its own because ASSERT_TRUE can only be used where nothing is returned.
  void start() { ASSERT_TRUE(router.start(UDPConfig{"127.0.0.1", 5000}).ok()); }
};

// A packet from node 1 to `dst`. With its default payload of one byte it packs to 16 bytes, the
// unit of the outbound counts below.
ZEPacket outgoing(uint32_t dst, Bytes payload = {5}) {
  ZEPacket p;
  p.src = 1;
  p.dst = dst;
  p.encrypted = true;
  p.payload = SharedBytes(std::move(payload));
  return p;
}
}  // namespace

TEST(UDPConfigTest, JsonHoldsOnlyThePort) {
  QJsonObject j = UDPConfig{"192.168.168.5", 7777}.toJson();
  // A single key means that the address, though set in the config, is left out of the JSON.
  EXPECT_EQ(j.size(), 1);
  EXPECT_EQ(j.value("port").toInt(), 7777);
}

// Writing with no socket counts as success for the caller: the packet is dropped, the log tells of
// it, and the destination's counters stay at their initial values, since nothing went out.
TEST(UDPRouterTest, WriteBeforeStartDropsWithoutError) {
  LogCapture log;
  Harness h;
  EXPECT_TRUE(h.router.writeTo("10.0.0.1", 1, outgoing(2)).ok());
  EXPECT_TRUE(log.contains("Socket is not initialized"));
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(2)), UdpTrafficCounters());
}

TEST(UDPRouterTest, WritePacksAndCountsOutboundForTheDestination) {
  Harness h;
  h.start();
  ZEPacket p = outgoing(0xAB, {1, 2, 3});
  ASSERT_TRUE(h.router.writeTo("10.0.0.1", 4000, p).ok());
  ASSERT_EQ(h.socket->sent.size(), 1u);
  EXPECT_EQ(h.socket->sent[0].bytes, *packDatagram(p));
  EXPECT_EQ(h.socket->sent[0].address, "10.0.0.1");
  // The 3 payload bytes and 15 of framing: what is counted is the size on the wire, under the
  // packet's `dst` and not under the IP address it was sent to.
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(0xAB)).outboundBytes(), 18);
}

// The router holds one datagram while the socket takes no writes. The first write is kept and
// reported as ok; the second finds the place taken and is refused with an error, so the flush
// sends one datagram, not two. Write events must be off again afterwards, as nothing is left to
// send.
TEST(UDPRouterTest, OverflowWhileADatagramWaits) {
  Harness h;
  h.start();
  h.socket->acceptWrites = false;
  ASSERT_TRUE(h.router.writeTo("10.0.0.1", 1, outgoing(2)).ok());
  Status s = h.router.writeTo("10.0.0.1", 1, outgoing(2));
  ASSERT_FALSE(s);
  EXPECT_EQ(static_cast<const InternalError&>(*s.error()).message(), "UDP send queue overflow");
  // The write event flushes the waiting one.
  h.socket->acceptWrites = true;
  h.socket->fire(DatagramSocket::Event::write);
  EXPECT_EQ(h.socket->sent.size(), 1u);
  EXPECT_FALSE(h.socket->writeEventsEnabled());
}

TEST(UDPRouterTest, PacketsReachTheirNodeStreamAndTheDefaultStream) {
  Harness h;
  h.start();
  std::vector<ZEPacketWithEndpoint> node7;
  bool node7Done = false;
  Subscription s = h.router.getCreateStream(NodeAddress(7)).listen(
      [&](const ZEPacketWithEndpoint& p) { node7.push_back(p); }, [&] { node7Done = true; });
  // Asking twice gives the very same stream object, so separate callers for one node share it.
  EXPECT_EQ(&h.router.getCreateStream(NodeAddress(7)), &h.router.getCreateStream(NodeAddress(7)));

  h.socket->queueIncoming(datagramFrom(7), {"10.0.0.7", 1234});
  h.socket->queueIncoming(datagramFrom(8, {1, 2, 3}));
  h.socket->fire(DatagramSocket::Event::read);  // both are read in one event
  ASSERT_EQ(node7.size(), 1u);
  EXPECT_EQ(node7[0].endpoint, (Endpoint{"10.0.0.7", 1234}));
  EXPECT_EQ(node7[0].packet.payload.toBytes(), (Bytes{1, 2}));
  EXPECT_EQ(h.all.size(), 2u);
  // Node 8 has no stream and is counted all the same, headers included.
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(8)).inboundBytes(), 18);

  // Removing a stream closes it, which runs the done callback of its listeners. The node's next
  // packet then goes to the default stream alone, and a later getCreateStream makes a new stream
  // that works.
  h.router.removeStream(NodeAddress(7));
  EXPECT_TRUE(node7Done);
  h.socket->deliver(datagramFrom(7));
  EXPECT_EQ(node7.size(), 1u);
  EXPECT_EQ(h.all.size(), 3u);
  std::vector<ZEPacketWithEndpoint> fresh;
  Subscription s2 = h.router.getCreateStream(NodeAddress(7)).listen([&](const auto& p) { fresh.push_back(p); });
  h.socket->deliver(datagramFrom(7));
  EXPECT_EQ(fresh.size(), 1u);
}

TEST(UDPRouterTest, MalformedDatagramIsLoggedAndTheNextOneHandled) {
  LogCapture log;
  Harness h;
  h.start();
  // Two bad datagrams of different lengths, 2 and 10 bytes, come ahead of a good one in the same
  // read event. Neither may end the batch: the good packet still arrives, and the log holds both
  // kinds of complaint.
  h.socket->queueIncoming(Bytes{1, 2});
  h.socket->queueIncoming(Bytes(10, 0));
  h.socket->queueIncoming(datagramFrom(3));
  h.socket->fire(DatagramSocket::Event::read);
  EXPECT_EQ(h.all.size(), 1u);
  EXPECT_TRUE(log.contains("[SEVERE]"));
  EXPECT_TRUE(log.contains("wrong frame size"));
  EXPECT_TRUE(log.contains("wrong packet size"));
}

// Each listener samples on its own one-second rhythm from the moment it subscribes. On the fake
// clock `a` starts at 0 ms and samples at 1000 and 2000; `b` and `quiet` start at 500 and sample
// at 1500. Rates cover the bytes since that listener's previous sample, while totals cover the
// node's whole count.
TEST(UDPRouterTest, TrafficStatsPerListenerOncePerSecond) {
  Harness h;
  h.start();
  std::vector<UdpTrafficStats> a, b, quiet;
  Subscription sa = h.router.trafficStatsStream(NodeAddress(4)).listen([&](const auto& s) { a.push_back(s); });
  h.socket->deliver(datagramFrom(4, Bytes(85)));  // 100 bytes
  ASSERT_TRUE(h.router.writeTo("10.0.0.4", 1, outgoing(4, Bytes(35))).ok());  // 50 bytes
  h.clock.advance(Millis(500));
  Subscription sb = h.router.trafficStatsStream(NodeAddress(4)).listen([&](const auto& s) { b.push_back(s); });
  Subscription sq = h.router.trafficStatsStream(NodeAddress(77)).listen([&](const auto& s) { quiet.push_back(s); });
  h.clock.advance(Millis(500));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].inboundBytesPerSecond, 100.0);
  EXPECT_EQ(a[0].outboundBytesPerSecond, 50.0);
  EXPECT_EQ(a[0].inboundTotalBytes, 100);
  EXPECT_TRUE(b.empty());  // b samples on its own second
  h.socket->deliver(datagramFrom(4, Bytes(5)));  // 20 bytes
  h.clock.advance(Millis(500));
  // At 1500 ms `b` reports a rate of 20, from the datagram delivered at 1000, but a total of 120,
  // which includes the 100 bytes that came before it subscribed.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].inboundBytesPerSecond, 20.0);  // b's first sample started after the first 100 bytes
  EXPECT_EQ(b[0].inboundTotalBytes, 120);
  // A node without any traffic still yields a sample, with zeros, rather than silence.
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].inboundBytesPerSecond, 0.0);
  EXPECT_EQ(quiet[0].inboundTotalBytes, 0);
  h.clock.advance(Millis(500));
  ASSERT_EQ(a.size(), 2u);
  // The 20 bytes delivered at 1000 ms came just after the first sample of `a`, so they fall into
  // its second one.
  EXPECT_EQ(a[1].inboundBytesPerSecond, 20.0);
  // Three more seconds pass without another sample once the subscription is cancelled.
  sa.cancel();
  h.clock.advance(Millis(3000));
  EXPECT_EQ(a.size(), 2u);
}

// Stopping gives up the socket but not the streams: the listener made before the stop receives
// from the second socket without subscribing again, and the inbound count goes on from 17 to 34.
TEST(UDPRouterTest, StopAndStartKeepStreamsAndCounters) {
  Harness h;
  h.start();
  std::vector<ZEPacketWithEndpoint> node5;
  Subscription s = h.router.getCreateStream(NodeAddress(5)).listen([&](const auto& p) { node5.push_back(p); });
  h.socket->deliver(datagramFrom(5));
  h.router.stop();
  EXPECT_FALSE(h.router.running());
  h.start();
  EXPECT_EQ(h.starts, 2);
  h.socket->deliver(datagramFrom(5));
  EXPECT_EQ(node5.size(), 2u);
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(5)).inboundBytes(), 34);
}

TEST(UDPRouterTest, FailedBindIsReturnedAndLeavesTheRouterStopped) {
  Harness h;
  h.start();
  // The router is already running at this point, so the failing start must also end the earlier
  // run instead of leaving it going behind an error.
  h.failBind = true;
  Status s = h.router.start(UDPConfig{"127.0.0.1", 5000});
  ASSERT_FALSE(s);
  EXPECT_FALSE(h.router.running());
}

TEST(UDPRouterTest, ClosedSocketStopsTheRouter) {
  // Both events end the run, and each gets a new Harness because the first one leaves its router
  // stopped.
  for (auto e : {DatagramSocket::Event::closed, DatagramSocket::Event::readClosed}) {
    Harness h;
    h.start();
    h.socket->fire(e);
    EXPECT_FALSE(h.router.running());
  }
}

TEST(UDPRouterTest, DisposeClosesEveryStream) {
  Harness h;
  h.start();
  bool nodeDone = false, defaultDone = false;
  Subscription s1 = h.router.getCreateStream(NodeAddress(1)).listen([](const auto&) {}, [&] { nodeDone = true; });
  Subscription s2 = h.router.defaultStream().listen([](const auto&) {}, [&] { defaultDone = true; });
  h.router.dispose();
  EXPECT_TRUE(nodeDone);
  EXPECT_TRUE(defaultDone);
  EXPECT_FALSE(h.router.running());
  // A stream asked for after dispose comes back already closed, so a late caller gets an ended
  // stream and not one that stays silent for good.
  EXPECT_TRUE(h.router.getCreateStream(NodeAddress(2)).closed());
}

// Sources are unauthenticated: a flood of made-up node addresses must not grow the
// counters without bound, while nodes with a stream are always counted.
TEST(UDPRouterTest, CountersOfStreamlessSourcesAreCapped) {
  Harness h;
  h.start();
  // Has its stream before the flood begins, so that it can still be counted once the places for
  // streamless nodes are used up.
  Subscription s = h.router.getCreateStream(NodeAddress(0xF0000000)).listen([](const auto&) {});
  for (uint32_t i = 0; i < 1000; ++i) h.socket->queueIncoming(datagramFrom(i + 1));
  // One read event takes only a batch, so the thousand datagrams need several.
  h.socket->fireReadsUntilTaken();
  EXPECT_EQ(h.router.countedNodeCount(), UDPRouter::kMaxCountedNodes);
  h.socket->deliver(datagramFrom(0xF0000000));
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(0xF0000000)).inboundBytes(), 17);
  // Places go to the nodes that come first: node 1 was counted, while node 999 came after the cap
  // was reached and reads as zero.
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(1)).inboundBytes(), 17);
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(999)).inboundBytes(), 0);
  EXPECT_EQ(h.all.size(), 1001u);  // counting aside, every packet is delivered
}

// However many datagrams wait, one read event handles a bounded batch of them, so that
// the loop's timers run between batches; the next events take the rest, in order.
TEST(UDPRouterTest, OneReadEventHandlesABoundedBatch) {
  Harness h;
  h.start();
  const size_t batch = UDPRouter::kMaxDatagramsPerReadEvent;
  // Two full batches and one more: the first event leaves batch + 1 waiting, which takes exactly
  // two further events. The sources run from 1 upwards, so the source of each packet also shows
  // its place in the order.
  for (uint32_t i = 0; i < 2 * batch + 1; ++i) h.socket->queueIncoming(datagramFrom(i + 1));
  h.socket->fire(DatagramSocket::Event::read);
  EXPECT_EQ(h.all.size(), batch);
  EXPECT_EQ(h.socket->fireReadsUntilTaken(), 2);
  ASSERT_EQ(h.all.size(), 2 * batch + 1);
  for (uint32_t i = 0; i < h.all.size(); ++i) EXPECT_EQ(h.all[i].packet.src, i + 1) << i;
}

// A listener that throws is logged; the packet still reaches the default stream, and
// the node's later packets reach its stream as before.
TEST(UDPRouterTest, ThrowingNodeListenerNeitherStarvesTheDefaultStreamNorSilencesTheNode) {
  LogCapture log;
  Harness h;
  h.start();
  std::vector<ZEPacketWithEndpoint> node6;
  // Shares the node's stream with `good`, which must still get the packet that this one throws on.
  Subscription bad = h.router.getCreateStream(NodeAddress(6)).listen([](const auto&) {
    throw std::runtime_error("listener failed");
  });
  Subscription good = h.router.getCreateStream(NodeAddress(6)).listen([&](const auto& p) { node6.push_back(p); });
  h.socket->deliver(datagramFrom(6));
  EXPECT_EQ(node6.size(), 1u);
  EXPECT_EQ(h.all.size(), 1u);
  EXPECT_TRUE(log.contains("listener failed"));
  bad.cancel();
  for (int i = 0; i < 3; ++i) h.socket->deliver(datagramFrom(6));
  // One packet from before the cancel and three after it.
  EXPECT_EQ(node6.size(), 4u);
  EXPECT_EQ(h.all.size(), 4u);
}

// A listener may end the router from inside the router's own delivery. Two datagrams wait each
// time, and the second must not be delivered: the read loop has to notice, after each call to a
// listener, that the router was stopped or no longer exists.
TEST(UDPRouterTest, ListenerStoppingOrDestroyingTheRouterMidReadIsSafe) {
  {
    Harness h;
    h.start();
    Subscription s = h.router.defaultStream().listen([&](const auto&) { h.router.stop(); });
    h.socket->queueIncoming(datagramFrom(1));
    h.socket->queueIncoming(datagramFrom(2));
    FakeDatagramSocket* socket = h.socket;
    socket->fire(DatagramSocket::Event::read);
    EXPECT_EQ(h.all.size(), 1u);
  }
  {
    FakeClock clock;
    FakeDatagramSocket* socket = nullptr;
    std::unique_ptr<FakeDatagramSocket> keep;
    auto router = std::make_unique<UDPRouter>(false, clock, fakeSocketFactory(socket));
    ASSERT_TRUE(router->start(UDPConfig{}).ok());
    int seen = 0;
    // The subscription outlives the router here, so its destructor runs when the stream it
    // listened to is already gone.
    Subscription s = router->defaultStream().listen([&](const auto&) {
      ++seen;
      router.reset();
    });
    socket->queueIncoming(datagramFrom(1));
    socket->queueIncoming(datagramFrom(2));
    // The fake is destroyed with the router; fire through a handler copy.
    socket->fire(DatagramSocket::Event::read);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(router, nullptr);
  }
}

// A node's run of datagrams is routed without looking its stream up again; whatever
// changes the streams in between must be seen by the next datagram of that node.
struct StreamChangeCase {
  // One way to change the streams between two datagrams of node 7, with the number of packets each
  // listener should then get.
  const char* name;
  // A new listener's subscription goes into `freshSub`, which belongs to the test, so that it
  // lasts beyond this call.
  std::function<void(Harness&, std::vector<ZEPacketWithEndpoint>& fresh, Subscription& freshSub)> change;
  size_t toOldListener;  // of the one datagram sent after the change
  size_t toFreshListener;
  size_t toDefault;
};

void PrintTo(const StreamChangeCase& c, std::ostream* os) { *os << c.name; }

class RouterStreamChangeTest : public ::testing::TestWithParam<StreamChangeCase> {};

TEST_P(RouterStreamChangeTest, NextDatagramOfTheNodeSeesTheChange) {
  const StreamChangeCase& c = GetParam();
  Harness h;
  h.start();
  std::vector<ZEPacketWithEndpoint> old, fresh;
  Subscription oldSub = h.router.getCreateStream(NodeAddress(7)).listen([&](const auto& p) { old.push_back(p); });
  Subscription freshSub;
  // Several in a row, so that the router is in the middle of a run of node 7 when the change
  // comes.
  for (int i = 0; i < 3; ++i) h.socket->deliver(datagramFrom(7));
  ASSERT_EQ(old.size(), 3u);
  c.change(h, fresh, freshSub);
  // From here the records hold only what the next datagram brings. `fresh` is not cleared here, so
  // a case that fills it during its change has to empty it itself.
  old.clear();
  h.all.clear();
  h.socket->deliver(datagramFrom(7));
  EXPECT_EQ(old.size(), c.toOldListener);
  EXPECT_EQ(fresh.size(), c.toFreshListener);
  EXPECT_EQ(h.all.size(), c.toDefault);
  // Counted whatever the streams, headers included: 17 bytes each.
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(7)).inboundBytes(), 4 * 17);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouterStreamChangeTest,
    ::testing::Values(
        StreamChangeCase{"Nothing", [](Harness&, auto&, auto&) {}, 1, 0, 1},
        StreamChangeCase{"Removed", [](Harness& h, auto&, auto&) { h.router.removeStream(NodeAddress(7)); }, 0, 0, 1},
        StreamChangeCase{"RemovedAndMadeAgain",
                         [](Harness& h, auto& fresh, Subscription& sub) {
                           // The old subscription belongs to the closed stream and does not move
                           // over to the new one, hence 0 for the old listener and 1 for the fresh
                           // one.
                           h.router.removeStream(NodeAddress(7));
                           sub = h.router.getCreateStream(NodeAddress(7)).listen(
                               [&fresh](const auto& p) { fresh.push_back(p); });
                         },
                         0, 1, 1},
        StreamChangeCase{"OtherNodesInBetween",
                         [](Harness& h, auto& fresh, Subscription& sub) {
                           // Node 8 has a stream and node 9 has none, so the run of node 7 is
                           // broken by both kinds. The fresh listener belongs to node 8: anything
                           // it got from node 7 would mean that the wrong stream was remembered.
                           sub = h.router.getCreateStream(NodeAddress(8)).listen(
                               [&fresh](const auto& p) { fresh.push_back(p); });
                           h.socket->deliver(datagramFrom(8));
                           h.socket->deliver(datagramFrom(9));
                           fresh.clear();
                         },
                         1, 0, 1},
        StreamChangeCase{"StoppedAndStarted",
                         [](Harness& h, auto&, auto&) {
                           h.router.stop();
                           // Makes a new fake, which `h.socket` then points to, so the test's last
                           // datagram goes in through the new socket.
                           h.start();
                         },
                         1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Outbound bytes are counted per destination, whichever was sent to last.
TEST(UDPRouterTest, OutboundBytesOfAlternatingDestinationsAreCountedApart) {
  Harness h;
  h.start();
  // The order has both a switch of destination and a repeat: three packets to 0xAB make 48 bytes
  // and two to 0xCD make 32.
  for (uint32_t dst : {0xABu, 0xCDu, 0xABu, 0xABu, 0xCDu}) ASSERT_TRUE(h.router.writeTo("10.0.0.1", 1, outgoing(dst)).ok());
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(0xAB)).outboundBytes(), 3 * 16);
  EXPECT_EQ(h.router.trafficCounters(NodeAddress(0xCD)).outboundBytes(), 2 * 16);
}

// A node's listener that destroys the router ends the handling of that datagram: the
// default stream, gone with the router, gets nothing.
TEST(UDPRouterTest, NodeListenerDestroyingTheRouterIsSafe) {
  FakeClock clock;
  FakeDatagramSocket* socket = nullptr;
  auto router = std::make_unique<UDPRouter>(false, clock, fakeSocketFactory(socket));
  ASSERT_TRUE(router->start(UDPConfig{}).ok());
  int toNode = 0, toDefault = 0;
  // Subscribed before the node's listener and still gets nothing: the node's stream is served
  // ahead of the default one, whatever the order of subscribing.
  Subscription d = router->defaultStream().listen([&](const auto&) { ++toDefault; });
  Subscription n = router->getCreateStream(NodeAddress(3)).listen([&](const auto&) {
    ++toNode;
    router.reset();
  });
  socket->queueIncoming(datagramFrom(3));
  socket->queueIncoming(datagramFrom(3));
  socket->fire(DatagramSocket::Event::read);
  EXPECT_EQ(toNode, 1);
  EXPECT_EQ(toDefault, 0);
  EXPECT_EQ(router, nullptr);
}

// ---- The real socket on 127.0.0.1 ----


TEST(QtDatagramSocketTest, BroadcastIsOffUnlessAsked) {
  // Port 0 lets the system choose a free port, so tests do not collide; localEndpoint() then tells
  // the real one.
  auto off = QtDatagramSocket::bind("127.0.0.1", 0, false);
  auto on = QtDatagramSocket::bind("127.0.0.1", 0, true);
  ASSERT_TRUE(off);
  ASSERT_TRUE(on);
  EXPECT_FALSE((*off)->broadcastOption());
  EXPECT_TRUE((*on)->broadcastOption());
  EXPECT_NE((*off)->localEndpoint().port, 0);
  EXPECT_EQ((*off)->localEndpoint().address, "127.0.0.1");
  EXPECT_FALSE(QtDatagramSocket::bind("not an address", 0, false));
}

// A UDP socket can be written to nearly all the time, so write events left on would wake the loop
// over and over. They are off after bind, and switching them off inside the handler must hold at
// once, which the exact count of 1 checks.
TEST(QtDatagramSocketTest, WriteEventsComeOnlyWhileSwitchedOn) {
  auto s = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(s);
  int writes = 0;
  (*s)->setEventHandler([&](DatagramSocket::Event e) {
    if (e == DatagramSocket::Event::write) {
      ++writes;
      (*s)->setWriteEventsEnabled(false);  // as the send queue does once it is empty
    }
  });
  EXPECT_FALSE((*s)->writeEventsEnabled());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(writes, 0);
  (*s)->setWriteEventsEnabled(true);
  ASSERT_TRUE(pumpEventsUntil([&] { return writes == 1; }));
  // Gives a second write event the chance to show up before the count is checked again.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(writes, 1);
}

TEST(QtDatagramSocketTest, SendReportsFailuresAsNegative) {
  auto s = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(s);
  Bytes d(8, 1);
  EXPECT_LT((*s)->send(d, "no address", 9), 0);
  EXPECT_FALSE((*s)->errorString().empty());
  EXPECT_LT((*s)->send(Bytes(70000, 1), "127.0.0.1", 9), 0);  // larger than any datagram
  // The two failures before this leave the socket usable. A UDP send succeeds whether or not
  // anybody listens on the port, and returns the number of bytes sent.
  EXPECT_EQ((*s)->send(d, "127.0.0.1", 9), 8);
  (*s)->close();
  // After close() both directions fail quietly: send gives a negative number and receive gives
  // nothing.
  EXPECT_LT((*s)->send(d, "127.0.0.1", 9), 0);
  EXPECT_FALSE((*s)->receive().has_value());
}

// Datagrams are read into a buffer used again once the reader has let go of the last
// one: whatever the sizes in a row, each datagram holds its own bytes when read, and one
// still held keeps them while later ones arrive.
struct ReceiveRun {
  const char* name;
  std::vector<size_t> sizes;  // of the datagrams, in the order sent; every other one is kept
};
void PrintTo(const ReceiveRun& r, std::ostream* os) { *os << r.name; }

class QtDatagramReceiveTest : public ::testing::TestWithParam<ReceiveRun> {};

TEST_P(QtDatagramReceiveTest, EachDatagramHoldsItsOwnBytes) {
  const std::vector<size_t>& sizes = GetParam().sizes;
  auto from = QtDatagramSocket::bind("127.0.0.1", 0, false);
  auto to = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(from);
  ASSERT_TRUE(to);
  // Each datagram has a fill byte of its own, 0xA0 for the first and 0xA2 for the third, so bytes
  // left over from another datagram in a reused buffer would show.
  auto bytesOf = [](size_t i, size_t n) { return Bytes(n, uint8_t(0xA0 + i)); };
  std::vector<SharedBytes> kept;
  size_t read = 0;
  (*to)->setEventHandler([&](DatagramSocket::Event e) {
    if (e != DatagramSocket::Event::read) return;
    // An empty datagram is still a datagram: receive() returns a value with no bytes for it, and
    // only nullopt means that none is waiting.
    while (std::optional<ReceivedDatagram> d = (*to)->receive()) {
      EXPECT_EQ(d->data.toBytes(), bytesOf(read, sizes[read])) << "datagram " << read;
      // Keeps the SharedBytes itself, not a copy of its bytes, so its buffer is still in use while
      // later datagrams are read.
      if (read % 2 == 0) kept.push_back(d->data);
      ++read;
    }
  });
  const Endpoint target = (*to)->localEndpoint();
  for (size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_EQ((*from)->send(bytesOf(i, sizes[i]), target.address, target.port), int64_t(sizes[i]));
    ASSERT_TRUE(pumpEventsUntil([&] { return read == i + 1; }));  // one at a time: each read may reuse
  }
  // Every second datagram was kept, so kept[k] is datagram 2k: in the first run kept[1] is the
  // 700-byte one, filled with 0xA2.
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].toBytes(), bytesOf(2 * k, sizes[2 * k])) << "kept " << k;
}

INSTANTIATE_TEST_SUITE_P(Runs, QtDatagramReceiveTest,
                         ::testing::Values(ReceiveRun{"ShrinkingAndGrowing", {1200, 20, 700, 1200, 1, 1200}},
                                           ReceiveRun{"EmptyAmongOthers", {0, 64, 0, 0, 64}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Datagrams that wait together are all read in the one read event, each whole (the
// largest an IPv4 socket carries among them) and with its own sender, two senders taking
// turns.
TEST(QtDatagramSocketTest, DatagramsWaitingTogetherAreReadWholeWithTheirSenders) {
  auto a = QtDatagramSocket::bind("127.0.0.1", 0, false);
  auto b = QtDatagramSocket::bind("127.0.0.1", 0, false);
  auto to = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(a && b && to);
  (*to)->growReceiveBuffer(1 << 20);
  struct Sent {
    DatagramSocket* from;
    Bytes bytes;
  };
  const std::vector<Sent> sent{{a->get(), Bytes(1200, 0x11)},
                               {b->get(), Bytes(65507, 0x22)},
                               {a->get(), Bytes{}},
                               {b->get(), Bytes(20, 0x33)}};
  std::vector<ReceivedDatagram> got;
  int readEvents = 0;
  (*to)->setEventHandler([&](DatagramSocket::Event e) {
    if (e != DatagramSocket::Event::read) return;
    ++readEvents;
    while (std::optional<ReceivedDatagram> d = (*to)->receive()) got.push_back(std::move(*d));
  });
  const Endpoint target = (*to)->localEndpoint();
  // All are sent before the event loop runs again, so they are waiting together when the read
  // event comes.
  for (const Sent& s : sent) ASSERT_EQ(s.from->send(s.bytes, target.address, target.port), int64_t(s.bytes.size()));
  ASSERT_TRUE(pumpEventsUntil([&] { return got.size() == sent.size(); }));
  EXPECT_EQ(readEvents, 1);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].data.toBytes(), sent[i].bytes) << "datagram " << i;
    EXPECT_EQ(got[i].from.address, "127.0.0.1") << "datagram " << i;
    // Both senders have the same address, so the port alone tells them apart.
    EXPECT_EQ(got[i].from.port, sent[i].from->localEndpoint().port) << "datagram " << i;
  }
}

// A reader that stops before the socket has none left (a listener threw, say) is told
// again about the rest, though nothing new arrives.
TEST(QtDatagramSocketTest, DatagramsLeftUnreadBringAnotherReadEvent) {
  auto from = QtDatagramSocket::bind("127.0.0.1", 0, false);
  auto to = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(from && to);
  std::vector<Bytes> got;
  (*to)->setEventHandler([&](DatagramSocket::Event e) {
    if (e != DatagramSocket::Event::read) return;
    // Takes one datagram per event on purpose, so the three sent below need three events although
    // nothing new arrives after the first.
    if (std::optional<ReceivedDatagram> d = (*to)->receive()) got.push_back(d->data.toBytes());
  });
  const Endpoint target = (*to)->localEndpoint();
  for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ((*from)->send(Bytes(10, i), target.address, target.port), 10);
  ASSERT_TRUE(pumpEventsUntil([&] { return got.size() == 3; }));
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], Bytes(10, i));
}

TEST(QtDatagramSocketTest, BindingAPortInUseFails) {
  auto a = QtDatagramSocket::bind("127.0.0.1", 0, false);
  ASSERT_TRUE(a);
  // Fails only while `a` is alive and holds the port.
  auto b = QtDatagramSocket::bind("127.0.0.1", (*a)->localEndpoint().port, false);
  EXPECT_FALSE(b);
}

// Two default-built routers talk over real sockets. The same packets are counted under different
// nodes at each end: `a` counts them for their destination, node 2, and `b` for their source, node
// 1, which is also the stream they arrive on. Five packets of 16 bytes make 80 at both ends.
TEST(UDPRouterLoopbackTest, TwoRoutersExchangePackets) {
  UDPRouter a, b;
  ASSERT_TRUE(a.start(UDPConfig{"127.0.0.1", 0}).ok());
  ASSERT_TRUE(b.start(UDPConfig{"127.0.0.1", 0}).ok());
  std::vector<ZEPacketWithEndpoint> got;
  Subscription s = b.getCreateStream(NodeAddress(1)).listen([&](const auto& p) { got.push_back(p); });
  Endpoint to = *b.localEndpoint();
  for (uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(a.writeTo(to.address, to.port, outgoing(2, {i})).ok());
  ASSERT_TRUE(pumpEventsUntil([&] { return got.size() == 5; }));
  EXPECT_EQ(got[4].packet.payload.toBytes(), Bytes{4});
  // The sender as `b` saw it must be the endpoint `a` is bound to, so a reply to it would reach
  // `a`.
  EXPECT_EQ(got[0].endpoint, *a.localEndpoint());
  EXPECT_EQ(a.trafficCounters(NodeAddress(2)).outboundBytes(), 5 * 16);
  EXPECT_EQ(b.trafficCounters(NodeAddress(1)).inboundBytes(), 5 * 16);
}
}  // namespace router_test
