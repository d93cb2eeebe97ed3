/*
 * Drives a UdpSendQueue against a scripted socket and a hand-moved clock, so that waiting, expiry
 * and failure can be watched without real I/O. A test enqueues a datagram, then reads the outcome
 * from what the socket recorded, from the queue's size and from the callback that reports sent
 * datagrams. Where the socket refuses a write, the test plays the event loop itself: it lets the
 * socket accept again, moves the clock and calls flush.
 */
#include <gtest/gtest.h>

#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "testkit/src/log_capture.h"
#include "varsk_transport/src/udp/udp_send_queue.h"

namespace send_queue_test {
namespace {
struct Harness {
  FakeClock clock;
  FakeDatagramSocket socket;
  std::vector<std::pair<int64_t, std::optional<NodeAddress>>> onSent;
  // Declared last so that the socket, the clock and onSent exist before the queue and are
  // destroyed after it. The callback captures this, so a Harness must stay where it was built.
  UdpSendQueue queue{socket, clock, [this](int64_t n, std::optional<NodeAddress> tag) { onSent.emplace_back(n, tag); }};
};
SharedBytes bytes(size_t n, uint8_t fill = 1) { return SharedBytes(Bytes(n, fill)); }
}  // namespace

TEST(UdpSendQueueTest, IdleSocketSendsWithinTheCall) {
  Harness h;
  EXPECT_TRUE(h.queue.enqueue(bytes(40), "10.1.1.1", 900, NodeAddress(5)));
  ASSERT_EQ(h.socket.sent.size(), 1u);
  EXPECT_EQ(h.socket.sent[0].address, "10.1.1.1");
  EXPECT_EQ(h.socket.sent[0].port, 900);
  ASSERT_EQ(h.onSent.size(), 1u);
  EXPECT_EQ(h.onSent[0].first, 40);
  EXPECT_EQ(h.onSent[0].second, NodeAddress(5));
  EXPECT_EQ(h.queue.size(), 0u);
  EXPECT_FALSE(h.socket.writeEventsEnabled());
  // The final state alone would not show write events being switched on and off again; a direct
  // send must not touch them.
  EXPECT_EQ(h.socket.writeEventSwitches, 0);
}

TEST(UdpSendQueueTest, BusySocketWaitsForTheWriteEventAndRefusesASecondDatagram) {
  LogCapture log;
  Harness h;
  h.socket.acceptWrites = false;
  EXPECT_TRUE(h.queue.enqueue(bytes(10, 1), "10.1.1.1", 1));
  EXPECT_EQ(h.queue.size(), 1u);
  EXPECT_TRUE(h.socket.writeEventsEnabled());
  // The first datagram holds the slot, so the newcomer is the one refused; the fill bytes 1 and 2
  // tell them apart below.
  EXPECT_FALSE(h.queue.enqueue(bytes(10, 2), "10.1.1.1", 1));
  EXPECT_TRUE(log.contains("UDP send queue overflow, dropping datagram"));
  h.socket.acceptWrites = true;
  // One millisecond short of the limit, so the datagram still goes out.
  h.clock.advance(Millis(49));
  h.queue.flush();  // the write event
  ASSERT_EQ(h.socket.sent.size(), 1u);
  EXPECT_EQ(h.socket.sent[0].bytes, Bytes(10, 1));
  EXPECT_FALSE(h.socket.writeEventsEnabled());
  EXPECT_EQ(h.onSent.size(), 1u);
}

TEST(UdpSendQueueTest, DatagramOlderThanFiftyMillisecondsIsDropped) {
  LogCapture log;
  Harness h;
  h.socket.acceptWrites = false;
  EXPECT_TRUE(h.queue.enqueue(bytes(10), "10.1.1.1", 1));
  h.socket.acceptWrites = true;
  // An age equal to the limit already counts as too old.
  h.clock.advance(Millis(50));
  h.queue.flush();
  EXPECT_TRUE(h.socket.sent.empty());
  EXPECT_EQ(h.queue.size(), 0u);
  EXPECT_FALSE(h.socket.writeEventsEnabled());
  EXPECT_TRUE(log.contains("UDP datagram dropped: exceeded send timeout of 50 ms"));
  EXPECT_TRUE(h.onSent.empty());
}

TEST(UdpSendQueueTest, ClearDropsTheWaitingDatagram) {
  Harness h;
  h.socket.acceptWrites = false;
  EXPECT_TRUE(h.queue.enqueue(bytes(10, 1), "10.1.1.1", 1));
  h.queue.clear();
  h.socket.acceptWrites = true;
  EXPECT_TRUE(h.queue.enqueue(bytes(10, 2), "10.1.1.1", 1));
  ASSERT_EQ(h.socket.sent.size(), 1u);
  EXPECT_EQ(h.socket.sent[0].bytes, Bytes(10, 2));
}

// A send that fails for any reason other than "cannot take it now" is dropped with one
// error line instead of being retried in a loop until it is 50 ms old.
TEST(UdpSendQueueTest, HardFailuresAreDroppedWithOneErrorLine) {
  struct Case {
    int64_t result;
    const char* line;
  };
  for (Case c : {Case{-1, "UDP datagram dropped: socket send failed. fake send failure"},
                 Case{3, "Unexpected error in socket send"}}) {
    LogCapture log;
    Harness h;
    // The script covers one attempt. A result of 3 for a 10-byte datagram is a short write, which
    // is treated as a failure.
    h.socket.sendScript = {c.result};
    EXPECT_TRUE(h.queue.enqueue(bytes(10), "10.1.1.1", 1));
    EXPECT_EQ(h.socket.sendAttempts, 1) << c.result;
    EXPECT_EQ(h.queue.size(), 0u);
    EXPECT_EQ(log.count(c.line), 1u) << log.text();
    EXPECT_TRUE(h.onSent.empty());
    EXPECT_TRUE(h.queue.enqueue(bytes(10), "10.1.1.1", 1));  // the slot is free again
    EXPECT_EQ(h.socket.sent.size(), 1u);
  }
}

TEST(UdpSendQueueTest, OnSentMayEnqueueTheNextDatagram) {
  FakeClock clock;
  FakeDatagramSocket socket;
  int sentCount = 0;
  std::unique_ptr<UdpSendQueue> queue;
  queue = std::make_unique<UdpSendQueue>(socket, clock, [&](int64_t, std::optional<NodeAddress>) {
    // The callback runs inside enqueue, so the slot must be free before it is called or the nested
    // enqueue would return false. Datagram 0 makes the count 1 and queues {1}, that makes it 2 and
    // queues {2}, and the third send stops the chain.
    if (++sentCount < 3) {
      EXPECT_TRUE(queue->enqueue(SharedBytes(Bytes{uint8_t(sentCount)}), "10.1.1.1", 1));
    }
  });
  EXPECT_TRUE(queue->enqueue(SharedBytes(Bytes{0}), "10.1.1.1", 1));
  ASSERT_EQ(socket.sent.size(), 3u);
  EXPECT_EQ(socket.sent[2].bytes, Bytes{2});
  EXPECT_EQ(queue->size(), 0u);
}
}  // namespace send_queue_test
