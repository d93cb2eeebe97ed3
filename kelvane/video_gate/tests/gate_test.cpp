/*
 * Checks how the gate acknowledges, reassembles, delivers and counts sealed video fragments, and
 * how it holds its socket. The fixture's fragmenter seals the fragments; they go in through feed,
 * which returns the gate's status for one datagram, or are queued on the fake socket and taken in
 * by firing a read event. Results are read back from socket.sent (the acknowledgements), delivered
 * (the time stamps of the VideoData let through) and stats(). Fragment numbers and frame numbers
 * are separate, so tests that build several frames set nextFrameSeq before each call of
 * fragmentFrame. The socket lifecycle tests use real UDP ports instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "kelvane/video_gate/tests/gate_fixture.h"
#include "common/message/message_info.h"

namespace {

using namespace gate_testing;

// Pins the wire format byte by byte, so a change of field order, width or endianness fails here
// even if the parser changes along with it. The fragment is one of two, which shows that an
// acknowledgement does not wait for the whole frame.
TEST_F(GateTest, AcknowledgementBytes) {
  StreamFragment h = header(77, 0, 0, 2);
  // Eight different bytes expose a swapped order, and the set top bit makes the signed value
  // negative: it must come back bit for bit.
  h.send_timestamp = int64_t(0x8877665544332211ull);
  ASSERT_TRUE(feed(fragmenter.seal(h, Bytes{1, 2, 3})).ok());
  ASSERT_EQ(socket.sent.size(), 1u);
  // Integers are little-endian. The size counts only what follows the five-byte envelope head: 8 +
  // 4 + 4 + 4 = 20.
  const Bytes expected = {13, 20, 0, 0, 0,                                 // envelope id 13, size 20
                          0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // orig_send_timestamp
                          77, 0, 0, 0,                                     // frag_seq
                          0, 0, 0, 0,                                      // processing_dt (fake clock)
                          0, 0, 0, 0};                                     // ack_mask: nothing before it
  EXPECT_EQ(socket.sent[0].bytes, expected);
  EXPECT_EQ(socket.sent[0].address, "127.0.0.1");
  EXPECT_EQ(socket.sent[0].port, 5555);
}

TEST_F(GateTest, AckMaskBitZeroIsThePrecedingFragment) {
  // Fragments 10, 11, 13 of one big frame (a byte each); 12 missing; then 14 and, late, 12.
  struct Step {
    uint32_t seq;
    uint32_t mask;
  };
  // Bit n stands for fragment seq - 1 - n. For 13, bit 0 is the missing 12 and bits 1 and 2 are 11
  // and 10, giving 0b110. The late 12 reports only 11 and 10: 13 and 14 have arrived too, but the
  // mask looks backwards only.
  const Step steps[] = {{10, 0b0}, {11, 0b1}, {13, 0b110}, {14, 0b1101}, {12, 0b11}};
  for (const auto& st : steps) {
    StreamFragment h = header(st.seq, 0, uint16_t(st.seq - 10), 40);
    h.offset = st.seq - 10;
    ASSERT_TRUE(feed(fragmenter.seal(h, Bytes{1})).ok());
    auto ack = parseFragmentAck(socket.sent.back().bytes);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->frag_seq, st.seq);
    EXPECT_EQ(ack->ack_mask, st.mask) << "seq " << st.seq;
  }
}

TEST_F(GateTest, AckMaskCoversAtMost32) {
  // The last fragment, 39, has 39 received predecessors; its mask has room for 38 down to 7, so
  // all 32 bits are set and the older ones fall off. With a total of 100 the frame stays
  // incomplete throughout.
  for (uint32_t s = 0; s < 40; ++s) ASSERT_TRUE(feed(fragmenter.seal(header(s, 0, uint16_t(s), 100), Bytes{1})).ok());
  EXPECT_EQ(parseFragmentAck(socket.sent.back().bytes)->ack_mask, 0xFFFFFFFFu);
}

struct DeliveryCase {
  const char* name;
  std::vector<std::pair<uint32_t, bool>> frames;  // frame number, key frame
  std::vector<int64_t> delivered;                 // the frames' numbers (used as time stamps)
  // Frames skipped over by a delivered one. A frame that is itself held back adds nothing, so
  // gapOfTwoDropped expects 0 although 3 and 4 never came.
  uint64_t lost;
};

class GateDelivery : public GateTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(GateDelivery, DeliveryRuleAndLostCount) {
  for (auto [seq, key] : GetParam().frames) feedFrame(seq, videoData(seq, key));
  EXPECT_EQ(delivered, GetParam().delivered);
  EXPECT_EQ(stats().lostFrames, GetParam().lost);
}

// After frame 2, frame 5 leaves two missing and passes only as a key frame, which then counts 3
// and 4 as lost. Frame 9 leaves six missing (3 to 8) and passes without being one. In
// olderFrameIgnored, frame 3 has already counted 1 and 2 as lost; the late 2 is neither delivered,
// key frame or not, nor taken off the count.
INSTANTIATE_TEST_SUITE_P(
    Rule, GateDelivery,
    ::testing::Values(DeliveryCase{"inOrder", {{0, false}, {1, false}, {2, false}}, {0, 1, 2}, 0},
                      DeliveryCase{"gapOfTwoDropped", {{0, false}, {1, false}, {2, false}, {5, false}}, {0, 1, 2}, 0},
                      DeliveryCase{"gapOfTwoKeyFrame", {{0, false}, {1, false}, {2, false}, {5, true}}, {0, 1, 2, 5}, 2},
                      DeliveryCase{"gapOfSix", {{0, false}, {1, false}, {2, false}, {9, false}}, {0, 1, 2, 9}, 6},
                      // The first frame counts none lost: nothing before it was expected.
                      DeliveryCase{"firstIs1000", {{1000, false}}, {1000}, 0},
                      DeliveryCase{"olderFrameIgnored", {{0, false}, {3, true}, {2, true}}, {0, 3}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateTest, DeliveredFrameSetsTheCameraState) {
  int notified = 0;
  auto s = camera.addListener([&] { ++notified; });
  feedFrame(0, videoData(1234));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(camera.value().timestamp, 1234);
  EXPECT_DOUBLE_EQ(camera.value().fovHorizontal, 60);
  EXPECT_DOUBLE_EQ(camera.value().zoom, 2);
}

TEST_F(GateTest, DuplicateFragmentCountedAckedTwiceDeliveredOnce) {
  auto frags = fragmenter.fragmentFrame(VideoFragmenter::frameBytes(videoData(0)), 0);
  ASSERT_EQ(frags.size(), 1u);
  ASSERT_TRUE(feed(frags[0].datagram).ok());
  ASSERT_TRUE(feed(frags[0].datagram).ok());
  // The repeat is acknowledged again: a sender that missed the first acknowledgement would
  // otherwise go on believing the fragment lost.
  EXPECT_EQ(socket.sent.size(), 2u);
  EXPECT_EQ(stats().duplicates, 1u);
  EXPECT_EQ(delivered, std::vector<int64_t>{0});
}

TEST_F(GateTest, FrameSplitIntoManyFragmentsOutOfOrder) {
  VideoData d = videoData(55, true);
  d.payload.resize(300 * 1200);
  // The pattern repeats every 256 bytes, which does not divide the 1200-byte step, so a fragment
  // copied to its neighbour's place changes the payload.
  for (size_t i = 0; i < d.payload.size(); ++i) d.payload[i] = uint8_t(i * 7);
  std::vector<VideoData> got;
  // The fixture's delivered list keeps time stamps only; comparing payloads needs a listener of
  // its own.
  auto s = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData& v) { got.push_back(v); });
  auto frags = fragmenter.fragmentFrame(VideoFragmenter::frameBytes(d), 0);
  ASSERT_GT(frags.size(), 300u);
  // Even fragments first, then the odd ones backwards.
  for (size_t i = 0; i < frags.size(); i += 2) ASSERT_TRUE(feed(frags[i].datagram).ok());
  EXPECT_TRUE(got.empty());
  // Starts at the highest odd index: 299 for 301 fragments, 301 for 302. The loop must leave at
  // index 1 from inside, because i is unsigned and taking 2 from 1 would wrap round. Fragment 1 is
  // therefore the one that completes the frame.
  for (size_t i = frags.size() - (frags.size() % 2 ? 2 : 1);; i -= 2) {
    ASSERT_TRUE(feed(frags[i].datagram).ok());
    if (i < 2) break;
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, d.payload);
}

// Restarts, replays, late resends and the stream's clock: gate_freshness_test.cpp.
TEST_F(GateTest, WindowEdgeExactly4096BehindIsRefused) {
  // Newest 4096: fragment 0 lies 4096 behind it, fragment 1 only 4095.
  for (uint32_t f = 0; f <= 4096; ++f) ASSERT_TRUE(feed(fragmenter.seal(header(f, 0, uint16_t(f % 4000), 4096), Bytes{1})).ok());
  const size_t acked = socket.sent.size();
  Status refused = feed(fragmenter.seal(header(0, 0, 0, 4096), Bytes{1}));
  ASSERT_FALSE(refused.ok());
  // The message tells this refusal apart from others, such as a failed tag or bad bounds, which
  // would also return an error.
  EXPECT_NE(refused.error()->internalMessage().find("Fragment is too much in the past, ignore: seq=0"), std::string::npos);
  EXPECT_EQ(socket.sent.size(), acked);
  EXPECT_TRUE(feed(fragmenter.seal(header(1, 0, 1, 4096), Bytes{1})).ok());
  EXPECT_EQ(socket.sent.size(), acked + 1);
  // Duplicates go by fragment number, not by index. Fragments 4000 to 4096 reuse indices 0 to 96
  // and count none; the one counted is the second fragment 1. The refused fragment 0 is not
  // counted either.
  EXPECT_EQ(stats().duplicates, 1u);
}

struct BadDatagram {
  const char* name;
  // A function rather than ready bytes: the parameters exist before the fixture does, so sealing
  // has to wait until the test can pass its fragmenter in.
  std::function<Bytes(VideoFragmenter&)> make;
};

class GateRejects : public GateTest, public ::testing::WithParamInterface<BadDatagram> {};

TEST_P(GateRejects, DroppedBeforeAnythingIsRecorded) {
  // The whole stats value is compared, so a refused datagram may not even mark the stream active.
  const VideoStreamStats before = stats();
  Status s = feed(GetParam().make(fragmenter));
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(socket.sent.empty());
  EXPECT_EQ(stats(), before);  // not active: nothing recorded
  // The next good datagram is handled normally.
  feedFrame(0, videoData(1));
  EXPECT_EQ(delivered, std::vector<int64_t>{1});
}

StreamFragment hdr(uint16_t idx, uint16_t total) {
  StreamFragment h;
  h.frag_idx = idx;
  h.frags_total = total;
  return h;
}

// A plain head with zeros after it. Since 17 bytes of head and nonce come before the sealed part,
// the sizes used below fall one byte short of the nonce's end (16) and one short of a 16-byte tag
// (17 + 15).
Bytes headOnly(size_t n) {
  Bytes d = {0x0D, 0x0C, 0x0B, 0x0A, 0};
  d.resize(n, 0);
  return d;
}

// The size cases fail before decryption, garbageTag and wrongKey in it, and the rest only after
// it. For the bounds, an index must be below its total and a total may be at most 4096, the value
// the window test uses successfully; 4097 is refused even with index 0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, GateRejects,
    ::testing::Values(
        BadDatagram{"noNonce", [](VideoFragmenter&) { return headOnly(16); }},
        BadDatagram{"noTag", [](VideoFragmenter&) { return headOnly(17 + 15); }},
        BadDatagram{"garbageTag", [](VideoFragmenter&) { return headOnly(17 + 16 + 32); }},
        BadDatagram{"header31", [](VideoFragmenter& f) {
                      Bytes d = f.seal(StreamFragment{}, Bytes{});
                      // re-seal 31 plain bytes
                      Bytes plain(31);
                      // Keeps the 5-byte head and 12-byte nonce of a real datagram. The new seal
                      // uses that nonce and authenticates that head, so the datagram opens
                      // correctly and only the length of its plaintext can get it refused.
                      Bytes out(d.begin(), d.begin() + 17);
                      auto c = AesGcmCipher::fromKey(kKey);
                      auto sealed = (*c)->seal(plain, ByteView(out).subspan(5, 12), ByteView(out).first(5));
                      out.insert(out.end(), sealed->begin(), sealed->end());
                      return out;
                    }},
        BadDatagram{"totalZero", [](VideoFragmenter& f) { return f.seal(hdr(0, 0), Bytes{1}); }},
        BadDatagram{"indexAtTotal", [](VideoFragmenter& f) { return f.seal(hdr(3, 3), Bytes{1}); }},
        BadDatagram{"indexAtWindow", [](VideoFragmenter& f) { return f.seal(hdr(4096, 5000), Bytes{1}); }},
        BadDatagram{"totalAboveWindow", [](VideoFragmenter& f) { return f.seal(hdr(0, 4097), Bytes{1}); }},
        BadDatagram{"wrongKey", [](VideoFragmenter&) {
                      // Same node and stream as the registered one, so the gate finds a cipher for
                      // it and the refusal comes from the tag.
                      VideoFragmenter other(kNode, 0, *AesGcmCipher::fromKey(Bytes(16, 7)));
                      return other.seal(hdr(0, 1), Bytes{1});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GateTest, ShortDatagramIsAnErrorAndUnregisteredStreamIsIgnored) {
  EXPECT_FALSE(feed(Bytes{1, 2, 3, 4}).ok());
  VideoFragmenter other(kNode + 1, 0, *AesGcmCipher::fromKey(kKey));
  // Ok but unacknowledged: a datagram for a stream nobody registered is passed over, not reported
  // as an error, unlike one too short to name its stream.
  EXPECT_TRUE(feed(other.seal(hdr(0, 1), Bytes{1})).ok());
  EXPECT_TRUE(socket.sent.empty());
}

TEST_F(GateTest, ActivityAndStats) {
  EXPECT_EQ(stats(), (VideoStreamStats{kNode, 0, false, 0, 0, 0, 0, 0, 0, 0}));
  StreamStats st;
  // Four different values, so that two swapped fields would show.
  st.min_roundtrip = 1;
  st.max_roundtrip = 2;
  st.bitrate = 3;
  st.retransmits = 4;
  Bytes p(16);
  ASSERT_TRUE(st.serialize(p).ok());
  fragmenter.nextFrameSeq = 0;
  for (auto& f : fragmenter.fragmentFrame(makeEnvelope(StreamStats::messageId, p), 0)) ASSERT_TRUE(feed(f.datagram).ok());
  // A stream counts as active for less than 5 s after its last fragment: still at 4,999,999 µs, no
  // longer at 5,000,000. The frame holds stats and no video, so activity does not depend on
  // delivered pictures.
  clock.advance(Micros(4'999'999));
  EXPECT_EQ(stats(), (VideoStreamStats{kNode, 0, true, 1, 2, 3, 4, 0, 0, 0}));
  clock.advance(Micros(1));
  EXPECT_FALSE(stats().isActive);
}

TEST_F(GateTest, FrameEnvelopesAreWalkedUntilOneIsNotWhole) {
  StreamStats st;
  st.bitrate = 9000;
  Bytes statsPayload(16);
  ASSERT_TRUE(st.serialize(statsPayload).ok());
  Bytes frame = makeEnvelope(99, Bytes{1, 2, 3});  // unknown id: logged, skipped
  // The last part claims 0x7FFFFFFF bytes and has one. The walk has to stop there without undoing
  // what the envelopes before it did.
  for (const Bytes& part : {VideoFragmenter::frameBytes(videoData(5)), makeEnvelope(StreamStats::messageId, statsPayload),
                            VideoFragmenter::frameBytes(videoData(6)), Bytes{11, 0xFF, 0xFF, 0xFF, 0x7F, 0}})
    frame.insert(frame.end(), part.begin(), part.end());
  for (auto& f : fragmenter.fragmentFrame(frame, 0)) ASSERT_TRUE(feed(f.datagram).ok());
  // Both VideoData of frame 0: the second one is no key frame and not the next number.
  EXPECT_EQ(delivered, std::vector<int64_t>{5});
  EXPECT_EQ(stats().bitrate, 9000u);
}

TEST_F(GateTest, AddStreamKeepsTheFirstCipherAndRefusesBadKeys) {
  // Adding a registered stream again succeeds but changes nothing, so a caller cannot replace a
  // key this way; the frame below still opens with the old one.
  EXPECT_TRUE(gate.addStream(NodeAddress(kNode), 0, Bytes(16, 9)).ok());
  feedFrame(0, videoData(3));  // still opened with the first key
  EXPECT_EQ(delivered, std::vector<int64_t>{3});
  Status bad = gate.addStream(NodeAddress(kNode), 1, Bytes(15, 1));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error()->internalMessage().find("Invalid AES key length") != std::string::npos, true);
  gate.removeStream(NodeAddress(kNode), 0);
  EXPECT_EQ(gate.getVideoStream(NodeAddress(kNode), 0), nullptr);
  // Also shows that the refused key left no half-added stream 1 behind.
  EXPECT_TRUE(gate.getStreamsStats().empty());
}

TEST_F(GateTest, ReadEventHandlesEveryPendingDatagramPastBadOnes) {
  socket.queueIncoming(Bytes{1, 2});                                 // no header
  socket.queueIncoming(headOnly(20));                                // no tag
  socket.queueIncoming(fragmenter.seal(hdr(0, 0), Bytes{1}));        // bad bounds
  auto good = fragmenter.fragmentFrame(VideoFragmenter::frameBytes(videoData(42)), 0);
  socket.queueIncoming(good[0].datagram, Endpoint{"10.0.0.9", 7000});
  socket.fire(DatagramSocket::Event::read);
  EXPECT_EQ(delivered, std::vector<int64_t>{42});
  ASSERT_EQ(socket.sent.size(), 1u);
  // The acknowledgement goes to where this datagram came from, not to the fixture's usual aircraft
  // address.
  EXPECT_EQ(socket.sent[0].address, "10.0.0.9");
  EXPECT_EQ(socket.sent[0].port, 7000);
  EXPECT_FALSE(socket.receive().has_value());
}

// However many fragments wait, one read event handles a bounded batch of them, each
// acknowledged as it is handled, so that the loop's timers run between batches; the next
// events take the rest, in order.
TEST_F(GateTest, OneReadEventHandlesABoundedBatchEachAcknowledgedAtOnce) {
  const size_t batch = DatagramSocket::kMaxReadsPerEvent;
  for (uint32_t i = 0; i < 2 * batch + 1; ++i) {
    fragmenter.nextFrameSeq = i;
    for (auto& f : fragmenter.fragmentFrame(VideoFragmenter::frameBytes(videoData(i)), 0))
      socket.queueIncoming(f.datagram);
  }
  ASSERT_EQ(socket.queued(), 2 * batch + 1);  // a frame a fragment
  socket.fire(DatagramSocket::Event::read);
  EXPECT_EQ(delivered.size(), batch);
  EXPECT_EQ(socket.sent.size(), batch);
  // After the first event batch + 1 datagrams remain: one more full batch, then an event for the
  // single one left.
  EXPECT_EQ(socket.fireReadsUntilTaken(), 2);
  ASSERT_EQ(delivered.size(), 2 * batch + 1);
  EXPECT_EQ(socket.sent.size(), 2 * batch + 1);
  for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], int64_t(i)) << i;
}

TEST_F(GateTest, StopFromAFrameListenerEndsTheReadLoop) {
  // Stops the gate from inside its own read handler, while a frame is being delivered. The read
  // loop must notice after that datagram that it no longer runs, before it touches the socket
  // again.
  auto stopper = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData&) { gate.stop(); });
  for (int64_t ts : {1, 2}) {
    fragmenter.nextFrameSeq = uint32_t(ts - 1);
    for (auto& f : fragmenter.fragmentFrame(VideoFragmenter::frameBytes(videoData(ts)), 0))
      socket.queueIncoming(f.datagram);
  }
  socket.fire(DatagramSocket::Event::read);
  EXPECT_EQ(delivered, std::vector<int64_t>{1});
  EXPECT_FALSE(gate.isRunning());
  EXPECT_FALSE(socket.hasHandler());
  EXPECT_TRUE(socket.receive().has_value());  // the second frame was left unread
}

// An acknowledgement the socket will not take is kept, not dropped, and goes out on the next write
// event.
TEST_F(GateTest, AckWaitsForAWriteEventWhenTheSocketIsFull) {
  socket.acceptWrites = false;
  feedFrame(0, videoData(1));
  EXPECT_TRUE(socket.sent.empty());
  EXPECT_TRUE(socket.writeEventsEnabled());
  socket.acceptWrites = true;
  socket.fire(DatagramSocket::Event::write);
  EXPECT_EQ(socket.sent.size(), 1u);
  // Write events are on only while something waits; a socket with room would otherwise keep firing
  // them for nothing.
  EXPECT_FALSE(socket.writeEventsEnabled());
}

TEST(GateSocketLifecycle, StartWithoutStopReleasesTheOldSocket) {
  CameraStateNotifier camera;
  FakeClock clock;
  VideoGateService gate(camera, clock);
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed one.
  ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
  const uint16_t first = *gate.boundPort();
  ASSERT_TRUE(gate.start(VideoGateConfig{0}).ok());
  // The first port is free again: the gate can bind it once more.
  ASSERT_TRUE(gate.start(VideoGateConfig{first}).ok());
  EXPECT_EQ(gate.boundPort(), first);
  gate.stop();
  EXPECT_FALSE(gate.isRunning());
  // Stopping must also cancel the gate's timers, or one could fire later for a gate that has
  // stopped.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(GateSocketLifecycle, BindFailureIsReturned) {
  QUdpSocket holder;
  // Holds a port of the system's choosing for the whole test, so the gate's bind to the same
  // number has to fail.
  ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0));
  CameraStateNotifier camera;
  VideoGateService gate(camera, Clock::system());
  Status s = gate.start(VideoGateConfig{holder.localPort()});
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(gate.isRunning());
}

}  // namespace

namespace {

using namespace gate_testing;

// Fragments of 7 bytes: every envelope head, VideoData field and payload straddles them.
TEST_F(GateTest, EnvelopesSplitAcrossFragmentsAreReadWhole) {
  // Has the registered node, stream and key, so the gate takes its fragments as the stream's own;
  // only the fragment size differs.
  VideoFragmenter tiny(kNode, 0, *AesGcmCipher::fromKey(kKey), 7);
  VideoData d = videoData(0, true);
  d.payload.resize(100);
  for (size_t i = 0; i < d.payload.size(); ++i) d.payload[i] = uint8_t(i * 7 + 1);
  StreamStats st;
  st.bitrate = 777;
  Bytes statsPayload(st.serializedSize());
  ASSERT_TRUE(st.serialize(statsPayload).ok());
  Bytes frame = VideoFragmenter::frameBytes(d);
  const Bytes statsEnvelope = makeEnvelope(StreamStats::messageId, statsPayload);
  frame.insert(frame.end(), statsEnvelope.begin(), statsEnvelope.end());
  std::vector<VideoData> got;
  Subscription s = gate.getVideoStream(NodeAddress(kNode), 0)->listen([&](const VideoData& v) { got.push_back(v); });
  for (auto& f : tiny.fragmentFrame(frame, 0)) ASSERT_TRUE(feed(f.datagram).ok());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], d);
  // The stats envelope lies behind the video, so reading it shows that the walk finds the next
  // head even in the middle of a fragment.
  EXPECT_EQ(stats().bitrate, 777u);
}

}  // namespace

// The first fragment the gate gets starts the stream, whoever sent it. Once another
// stream, its clock the fresher by seconds, has taken over, a copy of that first
// fragment, numbered ahead of the live stream's, is of the stream replaced: it is not
// taken in, and the host that copies it gets no acknowledgement.
TEST_F(GateTest, ACopyOfTheReplacedStreamNumberedAheadOfTheLiveOneIsNotTakenIn) {
  // One fragment of 256, so this frame never completes and only acknowledgements show what the
  // gate accepted.
  const Bytes first = fragmenter.seal(header(256, 256, 0, 256, 2'792'512), Bytes{1});
  ASSERT_TRUE(feed(first).ok());
  (void)feed(fragmenter.seal(header(2, 2, 0, 1, 6'000'000), Bytes{1}));
  (void)feed(fragmenter.seal(header(3, 3, 0, 1, 6'040'000), Bytes{1}));
  ASSERT_EQ(socket.sent.size(), 3u);  // the first, then the live stream's two on its takeover
  const Endpoint copier{"10.0.0.66", 6666};
  // Neither number nor time alone gives the copy away: 256 is ahead of the live stream's 3, and
  // its time is 6,040,000 - 2,792,512 = 3,247,488 µs back, within the 5 s allowed to a running
  // stream. The gate has to know it as part of the numbering that was replaced.
  EXPECT_FALSE(feed(first, copier).ok());
  EXPECT_EQ(socket.sent.size(), 3u);
  ASSERT_TRUE(feed(fragmenter.seal(header(4, 4, 0, 1, 6'080'000), Bytes{1})).ok());
  // The live stream carries on at 4, which would lie far behind had the copy's 256 been taken as
  // the newest fragment.
  ASSERT_EQ(socket.sent.size(), 4u);
  EXPECT_EQ(socket.sent.back().address, aircraft.address);
}
