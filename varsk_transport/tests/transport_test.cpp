/*
 * Tests a station's Transport end to end over a fake socket, with an AircraftCodec playing the
 * remote node. A datagram delivered to the socket passes through the router to the transport,
 * which decrypts it, hands it to the guarantor and may learn the sender's endpoint; what the
 * station sends is collected from the socket and opened with the aircraft's codec. Most of the
 * rules concern which endpoints are learned, replaced and sent to. Time moves when a test advances
 * the clock, which is what drives resends and timeouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "testkit/transport/aircraft_codec.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "testkit/src/log_capture.h"
#include "testkit/transport/raw_message.h"
#include "varsk_transport/src/transport.h"

// GoogleTest finds this by argument-dependent lookup, so it has to sit in Endpoint's own
// namespace; inside transport_test it would not be found for failure messages.
void PrintTo(const Endpoint& e, std::ostream* os) { *os << e.toString(); }

namespace transport_test {
namespace {
const char* kKeyHex = "8F3A11C02B9D4E5F60718293A4B5C6D7";
// Differs from kKeyHex in the first digit only, so it is a well-formed key that still fails to
// decrypt the other's packets.
const char* kOtherKeyHex = "0F3A11C02B9D4E5F60718293A4B5C6D7";
const NodeAddress kStation(0x0A000001);
const NodeAddress kAircraft(0x0A0000F2);
const Endpoint kPathA{"10.0.0.2", 7001};
const Endpoint kPathB{"10.1.0.2", 7002};

// Dereferences the result unchecked, so the argument has to be a valid key.
std::shared_ptr<AesGcmCipher> cipher(const char* hex = kKeyHex) { return *AesGcmCipher::fromHexKey(hex); }
// The cast is unchecked: the error must really be an InternalError.
std::string message(const ErrorPtr& e) { return static_cast<const InternalError&>(*e).message(); }

// The router owns the fake socket, and socket merely borrows it. Members are destroyed in reverse
// order: the subscriptions, then the vectors their listeners write to, then the transport, and the
// router after it.
struct Harness {
  FakeClock clock;
  FakeDatagramSocket* socket = nullptr;
  UDPRouter router{false, clock, [this](const UDPConfig&, bool) -> Result<std::unique_ptr<DatagramSocket>> {
                     auto s = std::make_unique<FakeDatagramSocket>();
                     socket = s.get();
                     return std::unique_ptr<DatagramSocket>(std::move(s));
                   }};
  AircraftCodec aircraft{kAircraft, kStation, cipher()};
  std::unique_ptr<Transport> transport;
  std::vector<MessageInfo> data;
  std::vector<MessageInfo> outgoing;
  Subscription dataSub, outSub;

  Harness() {
    // Once start returns, the factory must have set socket, because the tests dereference it
    // without a check.
    EXPECT_TRUE(router.start(UDPConfig{"127.0.0.1", 5000}).ok());
    transport = std::make_unique<Transport>(std::make_shared<ZEPacketEncryptor>(cipher()), std::make_unique<Guarantor>(),
                                            kStation, kAircraft, router, clock);
    dataSub = transport->guarantor().dataStream().listen([this](const MessageInfo& m) { data.push_back(m); });
    outSub = transport->outgoingMessages().listen([this](const MessageInfo& m) { outgoing.push_back(m); });
  }
  // Opens every datagram the station sent since the last call.
  std::vector<std::pair<Endpoint, AircraftCodec::Opened>> takeSent() {
    std::vector<std::pair<Endpoint, AircraftCodec::Opened>> out;
    for (auto& s : socket->sent) {
      auto opened = aircraft.open(SharedBytes(s.bytes));
      EXPECT_TRUE(opened);
      if (opened) out.emplace_back(Endpoint{s.address, s.port}, *opened);
    }
    // Without this the next call would return the same datagrams again.
    socket->sent.clear();
    return out;
  }
};
}  // namespace

TEST(TransportTest, NothingIsSentBeforeTheNodeIsHeard) {
  Harness h;
  h.transport->sendData(rawMessage(1, {1}));
  EXPECT_TRUE(h.socket->sent.empty());
  EXPECT_EQ(h.outgoing.size(), 1u);  // handed out all the same
  EXPECT_TRUE(h.transport->endpoints().empty());
}

TEST(TransportTest, UnauthenticatedPacketsTeachNoEndpointAndReachNoStream) {
  LogCapture log;
  Harness h;
  AircraftCodec forger(kAircraft, kStation, cipher(kOtherKeyHex));
  std::vector<ZEPacketWithEndpoint> all;
  Subscription s = h.router.defaultStream().listen([&](const auto& p) { all.push_back(p); });
  // Both datagrams appear on the router's default stream and both are logged as failing to
  // decrypt, yet neither reaches the data listener or adds an endpoint.
  h.socket->deliver(forger.dataDatagram(5, Bytes{1}), kPathA);
  h.socket->deliver(h.aircraft.seal(AircraftCodec::guarantorMessage(1, MessageClass::data, 5, Bytes{1}), false), kPathA);
  EXPECT_TRUE(h.transport->endpoints().empty());
  EXPECT_TRUE(h.data.empty());
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(log.count("Failed to decrypt message"), 2u);
  h.transport->sendData(rawMessage(1, {}));
  EXPECT_TRUE(h.socket->sent.empty());
}

TEST(TransportTest, EveryMessageGoesToEachEndpointInTheOrderHeard) {
  Harness h;
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathB);
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), kPathA);
  // Path B is heard twice but listed once, and it keeps its first place.
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{3}), kPathB);
  EXPECT_EQ(h.transport->endpoints(), (std::vector<Endpoint>{kPathB, kPathA}));
  ASSERT_EQ(h.data.size(), 3u);
  h.transport->sendData(rawMessage(1, {9}));
  auto sent = h.takeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, kPathB);
  EXPECT_EQ(sent[1].first, kPathA);
  for (auto& [endpoint, opened] : sent) {
    EXPECT_EQ(opened.packet.src, kStation.value());
    EXPECT_EQ(opened.packet.dst, kAircraft.value());
    EXPECT_EQ(opened.packet.proto, 5);
    EXPECT_EQ(opened.packet.reserved, 0);
    ASSERT_EQ(opened.messages.size(), 1u);
    EXPECT_EQ(opened.messages[0].header.messageClass, MessageClass::data);
    // Both copies carry sequence 1: a message is numbered once and then sent to each endpoint, not
    // numbered per endpoint.
    EXPECT_EQ(opened.messages[0].header.sequence, 1u);
    EXPECT_EQ(opened.messages[0].messageInfo.payload.toBytes(), Bytes{9});
  }
}

// One exception in a data listener must not make the link deaf: the datagrams that
// follow, forged ones that merely name the aircraft as their source (no key needed)
// and authentic ones, are each handled at once rather than queued behind it, so the
// authentic messages arrive and nothing piles up.
TEST(TransportTest, ThrowingDataListenerDoesNotMakeTheLinkDeaf) {
  Harness h;
  bool thrown = false;
  Subscription bad = h.transport->guarantor().dataStream().listen([&](const MessageInfo&) {
    // std::exchange returns the old value, so the first call throws and later ones do not.
    if (!std::exchange(thrown, true)) throw std::runtime_error("listener failed");
  });
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
  ASSERT_TRUE(thrown);
  for (int i = 0; i < 50; ++i) {
    // Names the aircraft as source and claims to be encrypted, but the payload is 600 filler bytes
    // that no key produced.
    ZEPacket spoofed;
    spoofed.src = kAircraft.value();
    spoofed.dst = kStation.value();
    spoofed.encrypted = true;
    spoofed.payload = SharedBytes(Bytes(600, uint8_t(i)));
    h.socket->deliver(*packDatagram(spoofed), Endpoint{"10.9.9.9", uint16_t(9000 + i)});
  }
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), kPathA);
  h.socket->deliver(h.aircraft.dataDatagram(6, Bytes{3}), kPathA);
  // The message whose delivery threw counts too, since the harness's own listener had recorded it.
  ASSERT_EQ(h.data.size(), 3u);
  EXPECT_EQ(h.data[1].payload.toBytes(), Bytes{2});
  EXPECT_EQ(h.data[2].payload.toBytes(), Bytes{3});
  // None of the 50 spoofed sources was learned.
  EXPECT_EQ(h.transport->endpoints(), (std::vector<Endpoint>{kPathA}));
  h.transport->sendData(rawMessage(1, {9}));
  EXPECT_EQ(h.takeSent().size(), 1u);
}

namespace {
Endpoint pathNumber(int i) { return Endpoint{"10.2.0." + std::to_string(i), uint16_t(7100 + i)}; }
// Keeps the order of sending and any duplicates, so callers can check both order and count.
std::vector<Endpoint> destinations(const std::vector<std::pair<Endpoint, AircraftCodec::Opened>>& sent) {
  std::vector<Endpoint> out;
  for (auto& [endpoint, opened] : sent) out.push_back(endpoint);
  return out;
}
}  // namespace

// The endpoints stay bounded, but a new one (the aircraft restarted on another port, or
// took another path) always gets in: the one heard least recently makes room.
TEST(TransportTest, NewEndpointBeyondTheBoundReplacesTheLeastRecentlyHeard) {
  Harness h;
  // Each dataDatagram call makes a new message, not a replay, so each path is learned.
  for (int i = 1; i <= int(Transport::kMaxEndpoints); ++i) h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), pathNumber(i));
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), pathNumber(1));  // heard again: now 2 is the oldest
  // This is a new path only while kMaxEndpoints is 8; with a larger bound it would already have
  // been learned in the loop.
  const Endpoint ninth = pathNumber(9);
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), ninth);
  ASSERT_EQ(h.transport->endpoints().size(), Transport::kMaxEndpoints);

  h.transport->sendData(rawMessage(1, {9}));
  std::vector<Endpoint> to = destinations(h.takeSent());
  ASSERT_EQ(to.size(), Transport::kMaxEndpoints);
  EXPECT_NE(std::find(to.begin(), to.end(), ninth), to.end());
  EXPECT_NE(std::find(to.begin(), to.end(), pathNumber(1)), to.end());
  EXPECT_EQ(std::find(to.begin(), to.end(), pathNumber(2)), to.end());
  // Two orders are at work: eviction goes by when a path was last heard, sending by when it was
  // first heard. Path 1 was refreshed, so it survives, but it does not move to the back.
  EXPECT_EQ(to.front(), pathNumber(1));  // still sent in the order first heard
}

// A captured datagram replayed from forged sources decrypts, but carries nothing new:
// however many sources replay it, none of them is sent anything, and the station keeps
// following the aircraft to its new path. Rows: the class of the captured message.
class ReplayedCaptureTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReplayedCaptureTest, ForgedSourcesReceiveNothing) {
  const bool captureIsRequest = GetParam();
  Harness h;
  Subscription answer = h.transport->requestStream().listen(
      [](const IncomingRequest& r) { r.completer.complete(rawMessage(1, {7})); });
  // Sealed once and delivered unchanged from then on, so later deliveries are byte-for-byte
  // replays.
  Bytes captured = captureIsRequest ? h.aircraft.requestDatagram(5, Bytes{1}) : h.aircraft.dataDatagram(5, Bytes{1});
  h.socket->deliver(captured, kPathA);
  // Discards whatever the genuine first delivery caused to be sent, so the later check covers the
  // replays alone.
  h.takeSent();
  // With a bound of 8 this is 17 sources, enough to push out every real path twice over if replays
  // were learned.
  constexpr int kForged = 2 * int(Transport::kMaxEndpoints) + 1;
  for (int i = 1; i <= kForged; ++i) h.socket->deliver(captured, pathNumber(i));
  EXPECT_EQ(h.transport->endpoints(), (std::vector<Endpoint>{kPathA}));

  h.socket->deliver(h.aircraft.dataDatagram(6, Bytes{2}), kPathB);  // the aircraft moved
  // Starts at 100 so that these sources differ from those of the first round, 1 to 17.
  for (int i = 100; i < 100 + kForged; ++i) h.socket->deliver(captured, pathNumber(i));
  EXPECT_EQ(h.transport->endpoints(), (std::vector<Endpoint>{kPathA, kPathB}));
  // Not even a stored response went to a forged source.
  std::vector<Endpoint> to = destinations(h.takeSent());
  h.transport->sendData(rawMessage(1, {9}));
  for (const Endpoint& e : destinations(h.takeSent())) to.push_back(e);
  // The real paths are allowed here because the final sendData goes to both of them.
  for (const Endpoint& e : to) EXPECT_TRUE(e == kPathA || e == kPathB) << e.toString();
}

INSTANTIATE_TEST_SUITE_P(Classes, ReplayedCaptureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Request" : "Data"; });

// A node whose first request reached the guarantor past the transport (as pairing does)
// gets its answer when it repeats the request: that repeat teaches its endpoint, because
// no endpoint has had the answer yet. Once one has, a replay of the repeat teaches none.
TEST(TransportTest, RepeatedRequestTeachesOnlyWhileNoEndpointHasTheAnswer) {
  Harness h;
  Subscription answer = h.transport->requestStream().listen(
      [](const IncomingRequest& r) { r.completer.complete(rawMessage(54, {7})); });
  // Kept unsealed so that the same message, number 1, can go straight to the guarantor now and be
  // sealed for the socket later.
  const Bytes request = AircraftCodec::guarantorMessage(1, MessageClass::request, 53, Bytes{1});
  // Bypasses the socket and the transport's receive path, so the listener answers while no
  // endpoint is known.
  h.transport->guarantor().processIncomingMessage(SharedBytes(request), 0, h.clock.now());
  EXPECT_TRUE(h.socket->sent.empty());  // answered, but to nobody yet
  const Bytes repeat = h.aircraft.seal(request);
  h.socket->deliver(repeat, kPathA);
  auto sent = h.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, kPathA);
  EXPECT_EQ(sent[0].second.messages[0].header.messageClass, MessageClass::response);
  // The same sealed bytes from another source. Path A has had the answer by now, so this source is
  // not learned.
  h.socket->deliver(repeat, pathNumber(1));
  EXPECT_EQ(h.transport->endpoints(), (std::vector<Endpoint>{kPathA}));
  // Passes if nothing more is sent; if the replay does trigger a response, it may go to path A
  // alone.
  for (const Endpoint& e : destinations(h.takeSent())) EXPECT_EQ(e, kPathA);
}

// A path heard with news keeps receiving while forged endpoints come and go: fill every
// place with real new paths, then flood with replays from more sources than places.
TEST(TransportTest, PathWithNewsStaysAmongTheEndpointsThroughAReplayFlood) {
  Harness h;
  Bytes captured = h.aircraft.dataDatagram(5, Bytes{1});
  h.socket->deliver(captured, kPathA);
  // Starts at 1 because path A already holds a place: with a bound of 8, paths 1 to 7 fill the
  // rest.
  for (int i = 1; i < int(Transport::kMaxEndpoints); ++i) h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), pathNumber(i));
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{3}), kPathB);  // the ninth: replaces kPathA, heard least recently
  // Three times as many sources as places, numbered from 200 so that none matches a real path.
  for (int i = 200; i < 200 + 3 * int(Transport::kMaxEndpoints); ++i) h.socket->deliver(captured, pathNumber(i));
  h.transport->sendData(rawMessage(1, {9}));
  std::vector<Endpoint> to = destinations(h.takeSent());
  EXPECT_EQ(to.size(), Transport::kMaxEndpoints);
  EXPECT_NE(std::find(to.begin(), to.end(), kPathB), to.end());
  for (int i = 200; i < 200 + 3 * int(Transport::kMaxEndpoints); ++i)
    EXPECT_EQ(std::find(to.begin(), to.end(), pathNumber(i)), to.end()) << i;
}

TEST(TransportTest, RequestResendsAreSentAndEmittedAgainUntilAnswered) {
  Harness h;
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
  Completer<MessageInfo> c = h.transport->sendRequest(rawMessage(37, {3, 1}));
  h.clock.advance(Millis(1000));  // two resends on the 100 ms update timer
  auto sent = h.takeSent();
  ASSERT_EQ(sent.size(), 3u);
  // The outgoing stream reports each transmission, so one request shows up three times.
  EXPECT_EQ(h.outgoing.size(), 3u);
  for (auto& m : h.outgoing) EXPECT_EQ(m.id, 37);
  // The transport chose the number, so it is read from the sent message; the response must carry
  // it to be matched with the request.
  uint32_t number = sent[0].second.messages[0].header.sequence;
  h.socket->deliver(h.aircraft.responseDatagram(number, 46, Bytes{0, 0}), kPathA);
  ASSERT_TRUE(c.isCompleted());
  EXPECT_EQ(c.result()->value().id, 46);
  // Three transmissions less the first one.
  EXPECT_EQ(h.transport->peerStats().requestRetries, 2);
}

TEST(TransportTest, UnansweredRequestTimesOutOnTheUpdateTimer) {
  Harness h;
  Completer<MessageInfo> c = h.transport->sendRequest(rawMessage(37, {}));
  // No path is known here, yet the timeout still runs. It must fall after 2900 ms and by 3100 ms.
  h.clock.advance(Millis(2900));
  EXPECT_FALSE(c.isCompleted());
  h.clock.advance(Millis(200));
  ASSERT_TRUE(c.isCompleted());
  EXPECT_EQ(message(c.result()->error()), "Request timeout");
  // The first transmission and five resends, all emitted although there was no endpoint to send
  // them to.
  EXPECT_EQ(h.outgoing.size(), 6u);
}

TEST(TransportTest, RequestsFromTheNodeAreAnsweredThroughTheLink) {
  Harness h;
  std::vector<IncomingRequest> requests;
  Subscription s = h.transport->requestStream().listen([&](const IncomingRequest& r) { requests.push_back(r); });
  // Filled in by requestDatagram through the pointer; the response has to repeat it.
  uint32_t number = 0;
  h.socket->deliver(h.aircraft.requestDatagram(60, Bytes{1, 2}, &number), kPathA);
  ASSERT_EQ(requests.size(), 1u);
  // Completed after deliver has returned, through a copy of the request, so an answer need not be
  // given inside the listener.
  requests[0].completer.complete(rawMessage(61, {7}));
  auto sent = h.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second.messages[0].header.messageClass, MessageClass::response);
  EXPECT_EQ(sent[0].second.messages[0].header.sequence, number);
  EXPECT_EQ(h.outgoing.back().id, 61);
}

TEST(TransportTest, FailedSendToOneEndpointIsLoggedAndTheOthersStillTried) {
  LogCapture log;
  Harness h;
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), kPathB);
  // A result of 0 means the socket took nothing, so path A's datagram stays in the send queue's
  // single slot and path B's is refused.
  h.socket->sendScript = {0};  // the first datagram has to wait: the second overflows
  h.transport->sendData(rawMessage(1, {}));
  EXPECT_TRUE(log.contains("UDP send queue overflow"));
  EXPECT_TRUE(log.contains("Error sending message: "));
  EXPECT_TRUE(log.contains("Error sending to: 10.1.0.2:7002"));
  // Waiting in the queue is not a failed send, so path A must not be reported.
  EXPECT_FALSE(log.contains("Error sending to: 10.0.0.2"));
}

TEST(TransportTest, DisposeEndsTheLinkAndRefusesLaterCalls) {
  Harness h;
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
  Completer<MessageInfo> pending = h.transport->sendRequest(rawMessage(37, {}));
  bool outDone = false;
  // The second callback runs when the stream ends, which dispose has to bring about.
  Subscription s = h.transport->outgoingMessages().listen([](const auto&) {}, [&] { outDone = true; });
  std::vector<ZEPacketWithEndpoint> all;
  Subscription d = h.router.defaultStream().listen([&](const auto& p) { all.push_back(p); });
  h.transport->dispose();
  EXPECT_TRUE(outDone);
  EXPECT_EQ(message(pending.result()->error()), "Guarantor terminated");
  // Removes the request sent before dispose, so the last check sees later traffic only.
  h.socket->sent.clear();
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{2}), kPathA);
  // The router still receives and publishes the datagram: dispose ends this link, not the router
  // it uses.
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(h.data.size(), 1u);
  // A late request fails at once instead of staying pending, as no timer is left to time it out.
  Completer<MessageInfo> late = h.transport->sendRequest(rawMessage(37, {}));
  EXPECT_EQ(message(late.result()->error()), "Guarantor terminated");
  h.transport->sendData(rawMessage(1, {}));
  // Well beyond the request timeout of about three seconds, so a resend or timer that had survived
  // dispose would show.
  h.clock.advance(Millis(5000));
  EXPECT_TRUE(h.socket->sent.empty());
  EXPECT_EQ(h.clock.pendingTimers(), 0u);
}

TEST(TransportTest, OutgoingListenerMayDisposeTheTransport) {
  Harness h;
  h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
  // The stream emits before anything goes to the socket, so dispose runs in the middle of
  // sendRequest. The transport must notice this on return: the request ends with an error and path
  // A, though known, is sent nothing.
  Subscription s = h.transport->outgoingMessages().listen([&](const MessageInfo&) { h.transport->dispose(); });
  Completer<MessageInfo> c = h.transport->sendRequest(rawMessage(37, {}));
  ASSERT_TRUE(c.isCompleted());
  EXPECT_EQ(message(c.result()->error()), "Guarantor terminated");
  EXPECT_TRUE(h.socket->sent.empty());
}

TEST(TransportTest, TransportOutlivingItsRouterIsSafe) {
  FakeClock clock;
  FakeDatagramSocket* socket = nullptr;
  auto router = std::make_unique<UDPRouter>(false, clock, fakeSocketFactory(socket));
  ASSERT_TRUE(router->start(UDPConfig{}).ok());
  AircraftCodec aircraft(kAircraft, kStation, cipher());
  Transport t(std::make_shared<ZEPacketEncryptor>(cipher()), nullptr, kStation, kAircraft, *router, clock);
  socket->deliver(aircraft.dataDatagram(5, Bytes{1}), kPathA);
  // The transport was given a reference to this router and still knows a path. Both calls below
  // must cope with the router being gone; with no assertion on them, the test can fail only by a
  // crash or a sanitizer report.
  router.reset();
  t.sendData(rawMessage(1, {}));
  t.dispose();
}

TEST(TransportTest, KeysNeverReachTheLog) {
  LogCapture log;
  {
    // The inner scope destroys the harness before the log is read, so lines written during
    // teardown are searched too.
    Harness h;
    AircraftCodec forger(kAircraft, kStation, cipher(kOtherKeyHex));
    // From here on the test provokes several outcomes that might log key material: a failed
    // decryption, a good one, a request timeout, a malformed key and a dispose.
    h.socket->deliver(forger.dataDatagram(5, Bytes{1}), kPathA);
    h.socket->deliver(h.aircraft.dataDatagram(5, Bytes{1}), kPathA);
    (void)h.transport->sendRequest(rawMessage(37, {}));
    h.clock.advance(Millis(4000));
    (void)AesGcmCipher::fromHexKey(std::string(kKeyHex) + "Z");
    h.transport->dispose();
  }
  std::string text = log.text();
  // An empty log would let the searches below pass without proving anything.
  EXPECT_FALSE(text.empty());
  for (const char* hex : {kKeyHex, kOtherKeyHex}) {
    std::string upper = hex, lower = hex;
    for (auto& ch : lower) ch = char(std::tolower(ch));
    // Searching for the first 12 digits also catches a key that was logged cut short, and both
    // letter cases are tried.
    EXPECT_EQ(text.find(upper.substr(0, 12)), std::string::npos);
    EXPECT_EQ(text.find(lower.substr(0, 12)), std::string::npos);
  }
}
}  // namespace transport_test
