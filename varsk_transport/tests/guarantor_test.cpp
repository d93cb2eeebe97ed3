#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "varsk_transport/src/guarantor.h"
#include "testkit/src/log_capture.h"
#include "testkit/transport/raw_message.h"

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

const TimePoint t0 = TimePoint(seconds(1'000'000));

// One guarantor message as the peer would write it.
Bytes wire(uint32_t seq, MessageClass c, uint8_t id, Bytes payload) {
  Bytes out = {uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24), uint8_t(c)};
  Bytes env = makeEnvelope(id, payload);
  out.insert(out.end(), env.begin(), env.end());
  return out;
}
SharedBytes shared(Bytes b) { return SharedBytes(std::move(b)); }

struct Harness {
  Guarantor g;
  std::vector<SharedBytes> sent;
  std::vector<MessageInfo> data;
  std::vector<IncomingRequest> requests;
  Subscription s1 = g.outgoingBytes().listen([this](const SharedBytes& b) { sent.push_back(b); });
  Subscription s2 = g.dataStream().listen([this](const MessageInfo& m) { data.push_back(m); });
  Subscription s3 = g.requestStream().listen([this](const IncomingRequest& r) { requests.push_back(r); });

  // Each number is one datagram: the same number again is that datagram again.
  void receive(uint32_t seq, MessageClass c, uint8_t id = 7, Bytes payload = {1}, TimePoint now = t0) {
    g.processIncomingMessage(shared(wire(seq, c, id, std::move(payload))), seq, now);
  }
  Guarantor::HeaderWithMessageInfo lastSent() const {
    auto u = Guarantor::unpack(sent.back());
    EXPECT_TRUE(u.message.has_value());
    return *u.message;
  }
};

std::string errorMessage(const ErrorPtr& e) { return static_cast<const InternalError&>(*e).message(); }
}  // namespace

TEST(GuarantorTest, OutgoingDataIsNumberedPerMessageId) {
  Harness h;
  h.g.prepareOutgoingData(rawMessage(1, {0xAA}));
  h.g.prepareOutgoingData(rawMessage(1, {0xBB}));
  h.g.prepareOutgoingData(rawMessage(2, {}));
  ASSERT_EQ(h.sent.size(), 3u);
  EXPECT_EQ(h.sent[0].toBytes(), wire(1, MessageClass::data, 1, {0xAA}));
  EXPECT_EQ(h.sent[1].toBytes(), wire(2, MessageClass::data, 1, {0xBB}));
  EXPECT_EQ(h.sent[2].toBytes(), wire(1, MessageClass::data, 2, {}));
  EXPECT_EQ(h.sent[2].size(), 10u);
  EXPECT_EQ(h.g.peerStats().dataSent, 3);
}

struct DataCase {
  const char* name;
  std::vector<uint32_t> seqs;
  std::vector<uint32_t> accepted;
  int64_t duplicate, outOfOrder, lost, resets, otherNumbering;
};

class GuarantorDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(GuarantorDataTest, SequenceRules) {
  const DataCase& c = GetParam();
  Harness h;
  for (uint32_t s : c.seqs) h.receive(s, MessageClass::data, 7, {uint8_t(s)});
  // Each payload holds its number's low byte.
  std::vector<uint8_t> accepted, expected;
  for (auto& m : h.data) accepted.push_back(m.payload[0]);
  for (uint32_t s : c.accepted) expected.push_back(uint8_t(s));
  EXPECT_EQ(accepted, expected);
  PeerStats st = h.g.peerStats();
  EXPECT_EQ(st.dataReceived, int64_t(c.accepted.size()));
  EXPECT_EQ(st.dataDuplicate, c.duplicate);
  EXPECT_EQ(st.dataOutOfOrder, c.outOfOrder);
  EXPECT_EQ(st.dataLost, c.lost);
  EXPECT_EQ(st.resets, c.resets);
  EXPECT_EQ(st.dataOtherNumbering, c.otherNumbering);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuarantorDataTest,
    ::testing::Values(DataCase{"first", {1}, {1}, 0, 0, 0, 0, 0},
                      DataCase{"gap", {1, 2, 5}, {1, 2, 5}, 0, 0, 2, 0, 0},
                      DataCase{"duplicate", {1, 2, 2}, {1, 2}, 1, 0, 0, 0, 0},
                      // Below the oldest retained: an old capture as far as anyone can tell.
                      DataCase{"belowOldestIsAnotherNumbering", {9, 10, 8}, {9, 10}, 0, 0, 0, 0, 1},
                      DataCase{"lateInGap", {5, 7, 6}, {5, 7}, 0, 1, 1, 0, 0},
                      DataCase{"firstAboveOne", {40}, {40}, 0, 0, 0, 0, 0},
                      DataCase{"belowWindowRunIsDropped", {9, 10, 3, 4, 11}, {9, 10, 11}, 0, 0, 0, 0, 2},
                      // Beyond the plausible advance of a numbering continued once.
                      DataCase{"farAheadIsAnotherNumbering", {1, 2, 300, 3}, {1, 2, 3}, 0, 0, 0, 0, 1},
                      // An id's first number has no bound: it is provisional, and the
                      // numbering that comes next, below or far ahead, replaces it until
                      // a number continues it.
                      DataCase{"provisionalReplacedFromBelow", {10, 8, 9, 7}, {10, 8, 9}, 0, 0, 0, 0, 1},
                      DataCase{"provisionalReplacedFromFarAhead", {5, 90000, 90001, 6}, {5, 90000, 90001}, 0, 0, 0, 0, 1},
                      DataCase{"provisionalCopyAgainIsADuplicate", {10, 8, 10}, {10, 8}, 1, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Processing hands over the judgement of the whole payload before anything of it is
// processed (the transport learns the sender from it first), and it is the judgement that
// judge() gives at that moment. Each message of `then` is {number, class}; each datagram
// of `first` and `then` has its first number as its tag.
struct JudgedCase {
  const char* name;
  std::vector<std::pair<uint32_t, MessageClass>> first, then;
  bool fresh, otherNumbering, repeatsHeldRequest;
};

class GuarantorJudgedTest : public ::testing::TestWithParam<JudgedCase> {};

TEST_P(GuarantorJudgedTest, ProcessingTellsTheJudgementBeforeAnyEvent) {
  const JudgedCase& c = GetParam();
  Harness h;
  auto payloadOf = [](const std::vector<std::pair<uint32_t, MessageClass>>& messages) {
    Bytes out;
    for (auto [n, cls] : messages) {
      Bytes m = wire(n, cls, 7, {uint8_t(n)});
      out.insert(out.end(), m.begin(), m.end());
    }
    return shared(out);
  };
  for (auto m : c.first) h.g.processIncomingMessage(payloadOf({m}), m.first, t0);
  const SharedBytes payload = payloadOf(c.then);
  const uint32_t tag = c.then.front().first;
  const Guarantor::Judgement expected = h.g.judge(payload, tag, t0);
  const size_t events = h.data.size() + h.requests.size();
  int told = 0;
  Guarantor::Judgement seen;
  const Guarantor::Judgement returned = h.g.processIncomingMessage(payload, tag, t0, [&](const Guarantor::Judgement& j) {
    ++told;
    seen = j;
    EXPECT_EQ(h.data.size() + h.requests.size(), events);
  });
  EXPECT_EQ(told, 1);
  for (const Guarantor::Judgement& j : {expected, seen, returned}) {
    EXPECT_EQ(j.fresh, c.fresh);
    EXPECT_EQ(j.otherNumbering, c.otherNumbering);
    EXPECT_EQ(j.repeatsHeldRequest, c.repeatsHeldRequest);
  }
}

using M = MessageClass;
INSTANTIATE_TEST_SUITE_P(
    Cases, GuarantorJudgedTest,
    ::testing::Values(JudgedCase{"freshData", {{1, M::data}}, {{2, M::data}}, true, false, false},
                      JudgedCase{"duplicateData", {{1, M::data}, {2, M::data}}, {{2, M::data}}, false, false, false},
                      JudgedCase{"belowTheWindow", {{9, M::data}, {10, M::data}}, {{8, M::data}}, false, true, false},
                      // Judged whole: a duplicate followed by a fresh number, and two
                      // numbers of which the second continues the first.
                      JudgedCase{"duplicateThenFresh", {{1, M::data}, {2, M::data}}, {{2, M::data}, {3, M::data}}, true,
                                 false, false},
                      JudgedCase{"twoFreshNumbers", {}, {{5, M::data}, {6, M::data}}, true, false, false},
                      JudgedCase{"freshRequest", {}, {{40, M::request}}, true, false, false},
                      JudgedCase{"heldRequestAgain", {{40, M::request}}, {{40, M::request}}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the judgement's receiver does first counts: a guarantor it disposed processes nothing.
TEST(GuarantorReentrancyTest, DisposedWhenJudgedProcessesNothing) {
  Harness h;
  const Guarantor::Judgement j = h.g.processIncomingMessage(shared(wire(1, MessageClass::data, 7, {1})), 1, t0,
                                                           [&](const Guarantor::Judgement&) { h.g.dispose(); });
  EXPECT_TRUE(j.fresh);
  EXPECT_TRUE(h.data.empty());
  EXPECT_EQ(h.g.peerStats().dataReceived, 0);
}

TEST(GuarantorTest, RetainedNumbersExpireAfterTwelveSeconds) {
  Harness h;
  h.receive(4, MessageClass::data);
  h.receive(5, MessageClass::data);
  h.g.update(t0 + seconds(13));
  // Below the expired window, and a copy of the expired last number: of another
  // numbering, dropped.
  h.receive(3, MessageClass::data, 7, {1}, t0 + seconds(13));
  h.receive(5, MessageClass::data, 7, {1}, t0 + seconds(13));
  EXPECT_EQ(h.data.size(), 2u);
  EXPECT_EQ(h.g.peerStats().dataOtherNumbering, 2);
  EXPECT_EQ(h.g.peerStats().dataDuplicate, 0);
  EXPECT_EQ(h.g.peerStats().resets, 0);
  // Above it, within the advance since the last number was taken: taken, with the gap
  // counted as lost; beyond that advance: another numbering.
  h.receive(9, MessageClass::data, 7, {1}, t0 + seconds(13));
  EXPECT_EQ(h.data.size(), 3u);
  EXPECT_EQ(h.g.peerStats().dataLost, 3);
  h.g.update(t0 + seconds(26));
  h.receive(9 + 256 + 13'001, MessageClass::data, 7, {1}, t0 + seconds(26));
  EXPECT_EQ(h.data.size(), 3u);
  EXPECT_EQ(h.g.peerStats().dataOtherNumbering, 3);
  h.receive(9 + 256 + 13'000, MessageClass::data, 7, {1}, t0 + seconds(26));
  EXPECT_EQ(h.data.size(), 4u);
}

// Numbers below the window are taken for a restarted peer only when the probe, sent after
// they have come alone for two seconds, is answered. Rows: what happens meanwhile.
struct RestartCase {
  const char* name;
  bool probe;           // a restart probe is set
  int aboveAtMs;        // a number above the last (another id) arrives then; -1: never
  bool answer;          // the peer answers each request 100 ms after it was sent
  int64_t probesSent;   // requests sent
  int64_t resets;
  int firstFollowedMs;  // when the first message of the new numbering is taken; -1: never
};

class GuarantorRestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(GuarantorRestartTest, OnlyAnAnsweredProbeConfirmsARestart) {
  const RestartCase& c = GetParam();
  Harness h;
  if (c.probe) h.g.setRestartProbe(rawMessage(243, {}));
  // Two numbers each: numberings followed, not provisional.
  for (uint32_t n : {499u, 500u}) h.receive(n, MessageClass::data, 5, {1});
  for (uint32_t n : {39u, 40u}) h.receive(n, MessageClass::data, 6, {1});
  h.g.update(t0 + seconds(13));  // the windows expire
  const TimePoint start = t0 + seconds(13);
  // From now on the peer sends id 5 numbered from 1, ten a second, for four seconds.
  uint32_t seq = 1;
  int firstFollowedMs = -1;
  std::vector<int64_t> heard;  // restarts as told, each with the count so far
  Subscription sub = h.g.peerRestarts().listen([&](int64_t resets) { heard.push_back(resets); });
  std::vector<uint32_t> toAnswer;
  for (int ms = 0; ms <= 4000; ms += 100) {
    const TimePoint now = start + milliseconds(ms);
    if (ms == c.aboveAtMs) h.receive(41, MessageClass::data, 6, {2}, now);
    const size_t before = h.data.size();
    h.receive(seq++, MessageClass::data, 5, {3}, now);
    if (h.data.size() > before && firstFollowedMs < 0) firstFollowedMs = ms;
    for (uint32_t n : std::exchange(toAnswer, {})) h.receive(n, MessageClass::response, 44, {}, now);
    h.sent.clear();
    h.g.update(now);
    for (auto& b : h.sent) {
      auto u = Guarantor::unpack(b);
      if (c.answer && u.message && u.message->header.messageClass == MessageClass::request)
        toAnswer.push_back(u.message->header.sequence);
    }
  }
  EXPECT_EQ(h.g.peerStats().requestsSent, c.probesSent);
  EXPECT_EQ(h.g.peerStats().resets, c.resets);
  EXPECT_EQ(heard, c.resets ? std::vector<int64_t>{1} : std::vector<int64_t>{});
  EXPECT_EQ(firstFollowedMs, c.firstFollowedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuarantorRestartTest,
    ::testing::Values(RestartCase{"answeredProbe", true, -1, true, 1, 1, 2200},
                      RestartCase{"noProbeNoRestart", false, -1, true, 0, 0, -1},
                      RestartCase{"unansweredProbe", true, -1, false, 1, 0, -1},
                      // The peer still numbers on: the probe waits for two quiet seconds.
                      RestartCase{"numberingGoesOnBeforeProbe", true, 1500, true, 1, 1, 3700},
                      // ... and the answer to a probe sent before that proves nothing.
                      RestartCase{"numberingGoesOnAfterProbe", true, 2100, true, 1, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuarantorTest, PayloadWithTrailingBytesDeliversTheWholeMessagesOnly) {
  Harness h;
  Bytes payload = wire(1, MessageClass::data, 3, {9, 9});
  Bytes second = wire(2, MessageClass::data, 3, {8});
  payload.insert(payload.end(), second.begin(), second.end());
  payload.insert(payload.end(), {1, 2, 3});
  h.g.processIncomingMessage(shared(payload), 1, t0);
  ASSERT_EQ(h.data.size(), 2u);
  EXPECT_EQ(h.data[1].payload.toBytes(), Bytes{8});
  // An unknown class stops the packet.
  Bytes bad = wire(3, MessageClass::data, 3, {});
  bad[4] = 3;
  Bytes after = wire(4, MessageClass::data, 3, {});
  bad.insert(bad.end(), after.begin(), after.end());
  h.g.processIncomingMessage(shared(bad), 2, t0);
  EXPECT_EQ(h.data.size(), 2u);
}

// A request that is never answered: sent at t0, resent about every 500 ms five times,
// failed about 3 s after t0.
TEST(GuarantorTest, UnansweredRequestIsResentFiveTimesThenFails) {
  LogCapture log;
  Harness h;
  Completer<MessageInfo> c = h.g.prepareOutgoingRequest(rawMessage(9, {1}), t0);
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.lastSent().header.messageClass, MessageClass::request);
  const uint32_t n = h.lastSent().header.sequence;
  std::vector<int> resendTimesMs;
  TimePoint failedAt{};
  for (int ms = 100; ms <= 4000; ms += 100) {
    size_t before = h.sent.size();
    h.g.update(t0 + milliseconds(ms));
    if (h.sent.size() > before) resendTimesMs.push_back(ms);
    if (c.isCompleted() && failedAt == TimePoint{}) failedAt = t0 + milliseconds(ms);
  }
  EXPECT_EQ(resendTimesMs, (std::vector<int>{500, 1000, 1500, 2000, 2500}));
  EXPECT_EQ(failedAt, t0 + milliseconds(3000));
  ASSERT_TRUE(c.result().has_value());
  ASSERT_FALSE(c.result()->ok());
  EXPECT_TRUE(isTimeoutError(c.result()->error()));
  EXPECT_EQ(errorMessage(c.result()->error()), "Request timeout");
  for (auto& b : h.sent) EXPECT_EQ(b, h.sent[0]);  // resends reuse the packed bytes
  PeerStats st = h.g.peerStats();
  EXPECT_EQ(st.requestsSent, 1);
  EXPECT_EQ(st.requestRetries, 5);
  EXPECT_EQ(st.requestsFailed, 1);
  EXPECT_TRUE(log.contains("Preparing outgoing request with sequence number " + std::to_string(n)));
  // A late response to the given-up request is ignored silently.
  h.receive(n, MessageClass::response, 9, {}, t0 + seconds(4));
  EXPECT_FALSE(log.contains("Received response for unknown request"));
  // Once the finished entry expired, it is unknown.
  h.g.update(t0 + seconds(16));
  h.receive(n, MessageClass::response, 9, {}, t0 + seconds(16));
  EXPECT_TRUE(log.contains("Received response for unknown request " + std::to_string(n)));
}

TEST(GuarantorTest, ResponseAfterThirdResendCompletesAndItsCopyIsIgnored) {
  LogCapture log;
  Harness h;
  Completer<MessageInfo> c = h.g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  const uint32_t n = h.lastSent().header.sequence;
  for (int ms = 100; ms <= 1500; ms += 100) h.g.update(t0 + milliseconds(ms));
  EXPECT_EQ(h.g.peerStats().requestRetries, 3);
  h.receive(n, MessageClass::response, 46, {0, 0}, t0 + milliseconds(1550));
  ASSERT_TRUE(c.isCompleted());
  ASSERT_TRUE(c.result()->ok());
  EXPECT_EQ(c.result()->value().id, 46);
  EXPECT_EQ(h.g.pendingRequestCount(), 0u);
  h.receive(n, MessageClass::response, 46, {0, 0}, t0 + milliseconds(1600));
  EXPECT_TRUE(log.contains("Handling incoming response " + std::to_string(n)));
  EXPECT_FALSE(log.contains("Received response for unknown request"));
  h.g.update(t0 + seconds(5));
  EXPECT_EQ(h.g.peerStats().requestsFailed, 0);
}

TEST(GuarantorTest, AtMostFiveResendsPerUpdate) {
  Harness h;
  std::vector<Completer<MessageInfo>> cs;
  for (int i = 0; i < 7; ++i) cs.push_back(h.g.prepareOutgoingRequest(rawMessage(9, {uint8_t(i)}), t0));
  const uint32_t first = Guarantor::unpack(h.sent[0]).message->header.sequence;
  h.sent.clear();
  h.g.update(t0 + milliseconds(500));
  ASSERT_EQ(h.sent.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    auto u = Guarantor::unpack(h.sent[i]);
    EXPECT_EQ(u.message->header.sequence, uint32_t(first + i));  // in request number order
  }
  h.g.update(t0 + milliseconds(600));
  ASSERT_EQ(h.sent.size(), 7u);
  EXPECT_EQ(Guarantor::unpack(h.sent[6]).message->header.sequence, uint32_t(first + 6));
}

TEST(GuarantorTest, IncomingRequestIsAnsweredOnceAndRepeatsGetTheStoredResponse) {
  Harness h;
  h.receive(42, MessageClass::request, 50, {1, 2});
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests[0].messageInfo.id, 50);
  // A repeat while the response is being produced gets nothing.
  h.receive(42, MessageClass::request, 50, {1, 2});
  EXPECT_TRUE(h.sent.empty());
  EXPECT_EQ(h.requests.size(), 1u);

  h.requests[0].completer.complete(rawMessage(51, {7}));
  ASSERT_EQ(h.sent.size(), 1u);
  EXPECT_EQ(h.sent[0].toBytes(), wire(42, MessageClass::response, 51, {7}));

  h.receive(42, MessageClass::request, 50, {1, 2});
  ASSERT_EQ(h.sent.size(), 2u);
  EXPECT_EQ(h.sent[1], h.sent[0]);
  PeerStats st = h.g.peerStats();
  EXPECT_EQ(st.requestsReceived, 1);
  EXPECT_EQ(st.responseRetries, 1);

  // After the entry expired (8 s) a repeat within the handled window is ignored.
  h.g.update(t0 + seconds(9));
  EXPECT_EQ(h.g.incomingRequestCount(), 0u);
  h.receive(42, MessageClass::request, 50, {1, 2}, t0 + seconds(9));
  EXPECT_EQ(h.sent.size(), 2u);
  EXPECT_EQ(h.requests.size(), 1u);
  // After the handled entry expired (12 s) the same number is a new request.
  h.g.update(t0 + seconds(13));
  h.receive(42, MessageClass::request, 50, {1, 2}, t0 + seconds(13));
  EXPECT_EQ(h.requests.size(), 2u);
}

TEST(GuarantorTest, UnansweredIncomingRequestTimesOutAfterEightSeconds) {
  LogCapture log;
  Harness h;
  h.receive(3, MessageClass::request);
  h.g.update(t0 + seconds(8));
  EXPECT_FALSE(h.requests[0].completer.isCompleted());
  h.g.update(t0 + seconds(8) + Micros(1));
  ASSERT_TRUE(h.requests[0].completer.isCompleted());
  EXPECT_EQ(errorMessage(h.requests[0].completer.result()->error()), "Incoming request timeout");
  EXPECT_TRUE(log.contains("Incoming request error"));
  EXPECT_TRUE(log.contains("Incoming request timeout"));
  // A response produced after the expiry is dropped.
  EXPECT_FALSE(h.requests[0].completer.complete(rawMessage(1, {})));
  EXPECT_TRUE(h.sent.empty());
}

TEST(GuarantorTest, FailedIncomingRequestIsForgottenAndLogged) {
  LogCapture log;
  Harness h;
  h.receive(3, MessageClass::request);
  h.requests[0].completer.fail(makeInternalError("handler refused"));
  EXPECT_EQ(h.g.incomingRequestCount(), 0u);
  EXPECT_TRUE(log.contains("Incoming request error"));
  EXPECT_TRUE(log.contains("handler refused"));
  h.receive(3, MessageClass::request);  // still handled: ignored
  EXPECT_EQ(h.requests.size(), 1u);
  EXPECT_TRUE(h.sent.empty());
}

TEST(GuarantorTest, DisposeFailsEverythingAndRefusesLaterCalls) {
  Harness h;
  bool closed = false;
  Subscription s = h.g.dataStream().listen([](const MessageInfo&) {}, [&] { closed = true; });
  Completer<MessageInfo> pending = h.g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  h.receive(1, MessageClass::request);
  h.g.dispose();
  EXPECT_TRUE(closed);
  EXPECT_EQ(errorMessage(pending.result()->error()), "Guarantor terminated");
  EXPECT_EQ(errorMessage(h.requests[0].completer.result()->error()), "Guarantor terminated");
  EXPECT_FALSE(isTimeoutError(pending.result()->error()));

  Completer<MessageInfo> late = h.g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  ASSERT_TRUE(late.isCompleted());
  EXPECT_EQ(errorMessage(late.result()->error()), "Guarantor terminated");
  size_t sent = h.sent.size();
  h.g.prepareOutgoingData(rawMessage(1, {}));
  h.receive(1, MessageClass::data);
  h.g.update(t0 + seconds(5));
  EXPECT_EQ(h.sent.size(), sent);
  EXPECT_TRUE(h.data.empty());
  EXPECT_EQ(h.g.peerStats().requestsSent, 1);
}

// ---- Re-entrancy: waiters and listeners that call back into the guarantor ----

namespace {
// Awaits a request and then runs the continuation (while the guarantor is still inside
// the call that settled the request).
Task<> awaitThen(Completer<MessageInfo> c, std::function<void(const Result<MessageInfo>&)> then) {
  Result<MessageInfo> r = co_await c.wait();
  then(r);
}
}  // namespace

TEST(GuarantorReentrancyTest, WaiterOfATimedOutRequestSendsAnotherAndDisposes) {
  auto h = std::make_unique<Harness>();
  std::vector<Completer<MessageInfo>> cs;
  for (int i = 0; i < 3; ++i) cs.push_back(h->g.prepareOutgoingRequest(rawMessage(9, {}), t0));
  std::optional<Completer<MessageInfo>> fromWaiter;
  int continuations = 0;
  for (auto& c : cs) {
    awaitThen(c, [&](const Result<MessageInfo>& r) {
      ++continuations;
      EXPECT_EQ(errorMessage(r.error()), "Request timeout");
      if (!fromWaiter) {
        fromWaiter = h->g.prepareOutgoingRequest(rawMessage(9, {}), t0 + seconds(3));
        h->g.dispose();
      }
    });
  }
  for (int ms = 100; ms <= 3000; ms += 100) h->g.update(t0 + milliseconds(ms));
  EXPECT_EQ(continuations, 3);  // every timed-out request still reports its own time-out
  ASSERT_TRUE(fromWaiter->isCompleted());
  EXPECT_EQ(errorMessage(fromWaiter->result()->error()), "Guarantor terminated");
}

TEST(GuarantorReentrancyTest, WaiterOfAResponseDestroysTheGuarantor) {
  auto h = std::make_unique<Harness>();
  Completer<MessageInfo> a = h->g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  const uint32_t n = h->lastSent().header.sequence;
  Completer<MessageInfo> b = h->g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  awaitThen(a, [&](const Result<MessageInfo>& r) {
    EXPECT_TRUE(r.ok());
    h.reset();
  });
  Bytes payload = wire(n, MessageClass::response, 46, {});
  Bytes second = wire(n + 1, MessageClass::response, 46, {});
  payload.insert(payload.end(), second.begin(), second.end());
  Guarantor* g = &h->g;
  g->processIncomingMessage(shared(payload), 1, t0);
  EXPECT_EQ(h, nullptr);
  // b was answered in the same packet before the guarantor went away.
  ASSERT_TRUE(b.isCompleted());
  EXPECT_TRUE(b.result()->ok());
}

TEST(GuarantorReentrancyTest, DataListenerDisposingMidPacketStopsThePacket) {
  Harness h;
  int seen = 0;
  Subscription s = h.g.dataStream().listen([&](const MessageInfo&) {
    ++seen;
    h.g.dispose();
  });
  Bytes payload = wire(1, MessageClass::data, 3, {});
  Bytes second = wire(2, MessageClass::data, 3, {});
  payload.insert(payload.end(), second.begin(), second.end());
  h.g.processIncomingMessage(shared(payload), 1, t0);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(h.g.peerStats().dataReceived, 1);
}

// Destroyed rather than disposed: the rest of the packet is left alone, and so is the
// guarantor that went with its owner.
TEST(GuarantorReentrancyTest, DataListenerDestroyingTheGuarantorMidPacketStopsThePacket) {
  auto h = std::make_unique<Harness>();
  int seen = 0;
  Subscription s = h->g.dataStream().listen([&](const MessageInfo&) {
    ++seen;
    h.reset();
  });
  Bytes payload = wire(1, MessageClass::data, 3, {});
  for (uint32_t n : {2u, 3u}) {
    Bytes next = wire(n, MessageClass::data, 3, {});
    payload.insert(payload.end(), next.begin(), next.end());
  }
  Guarantor* g = &h->g;
  g->processIncomingMessage(shared(payload), 1, t0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(seen, 1);
}

TEST(GuarantorReentrancyTest, ResendListenerSendingRequestsKeepsTheScheduleSound) {
  Harness h;
  Completer<MessageInfo> first = h.g.prepareOutgoingRequest(rawMessage(9, {}), t0);
  int added = 0;
  Subscription s = h.g.outgoingBytes().listen([&](const SharedBytes&) {
    if (added < 20) {
      ++added;
      (void)h.g.prepareOutgoingRequest(rawMessage(9, {}), t0 + milliseconds(500));
    }
  });
  h.g.update(t0 + milliseconds(500));  // the resend of request 1 triggers new requests
  EXPECT_EQ(h.g.pendingRequestCount(), 21u);
  EXPECT_EQ(h.g.peerStats().requestRetries, 1);
}

TEST(GuarantorHeaderTest, ClassesAndUnpackLimits) {
  EXPECT_EQ(messageClassFromValue(0), MessageClass::data);
  EXPECT_EQ(messageClassFromValue(2), MessageClass::response);
  EXPECT_FALSE(messageClassFromValue(3).has_value());
  EXPECT_EQ(toString(MessageClass::request), "MessageClass.request");

  Bytes m = wire(0x01020304, MessageClass::response, 9, {1, 2, 3});
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 5), (Bytes{4, 3, 2, 1, 2}));
  auto u = Guarantor::unpack(shared(m));
  ASSERT_TRUE(u.message);
  EXPECT_EQ(u.consumed, 13u);
  EXPECT_EQ(u.message->header.sequence, 0x01020304u);
  EXPECT_EQ(u.message->messageInfo.size, 3u);
  // Short head, short envelope, a size that overruns: none, nothing consumed.
  for (size_t cut : {size_t(4), size_t(9), size_t(12)}) {
    auto s = Guarantor::unpack(shared(Bytes(m.begin(), m.begin() + cut)));
    EXPECT_FALSE(s.message) << cut;
    EXPECT_EQ(s.consumed, 0u);
  }
  Bytes huge = m;
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
  EXPECT_FALSE(Guarantor::unpack(shared(huge)).message);
}
