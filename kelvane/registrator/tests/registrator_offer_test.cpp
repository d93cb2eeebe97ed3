// The offer, its cadence, the time-out and the start failures, over a scripted socket
// and the fake clock.
#include <gtest/gtest.h>

#include "varsk_transport/src/aes_cipher.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "testkit/src/log_capture.h"
#include "kelvane/registrator/registrator.h"

namespace {

// A scripted socket whose sends outlive it: routers drop their socket when they stop.
struct SocketLog {
  std::vector<FakeDatagramSocket::Sent> sent;
  std::vector<UDPConfig> binds;
  std::vector<bool> broadcast;
  // Live sockets: the RecordingSocket constructor adds one and its destructor takes one away, so 0
  // after a run shows that the router let its socket go.
  int open = 0;
  // Read at each bind, so a test can set it after the fixture has built the registrator.
  bool refuseBind = false;
};

class RecordingSocket : public FakeDatagramSocket {
 public:
  explicit RecordingSocket(std::shared_ptr<SocketLog> log) : _log(std::move(log)) { ++_log->open; }
  ~RecordingSocket() override { --_log->open; }
  int64_t send(ByteView data, const std::string& address, uint16_t port) override {
    int64_t r = FakeDatagramSocket::send(data, address, port);
    // Only a send that took the whole datagram is logged; a short or failed one leaves no entry.
    // The unqualified sent is the base class's own list, which dies with the socket, so its newest
    // entry is copied into the shared log.
    if (r == int64_t(data.size())) _log->sent.push_back(sent.back());
    return r;
  }

 private:
  std::shared_ptr<SocketLog> _log;
};

UDPRouter::SocketFactory recordingFactory(std::shared_ptr<SocketLog> log) {
  return [log](const UDPConfig& c, bool broadcast) -> Result<std::unique_ptr<DatagramSocket>> {
    // A refusal returns before anything is recorded, so binds lists only the sockets that were
    // really made.
    if (log->refuseBind) return makeInternalError("Address already in use");
    log->binds.push_back(c);
    log->broadcast.push_back(broadcast);
    auto s = std::make_unique<RecordingSocket>(log);
    s->local = Endpoint{c.address, c.port};
    return std::unique_ptr<DatagramSocket>(std::move(s));
  };
}

// The handover callback for tests in which no aircraft ever registers; it answers with an error if
// it is reached.
Task<Status> neverCalled(RegisteredDrone) { co_return makeInternalError("unexpected handover"); }

void putU32(Bytes& b, uint32_t v) {
  // Lowest byte first: 285212706 is 0x11000022 and goes out as 22 00 00 11.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Reads back what putU32 writes. There is no bounds check, so b must hold at least at + 4 bytes.
uint32_t u32At(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A fixed random source: key bytes 0x00, 0x01, ... so the pairing key is known.
SecureRandomFill countingRandom() {
  // The counter is shared by every copy of the function and runs on between calls: a first draw of
  // 16 bytes gives 0 to 15, and the next one starts at 16.
  auto next = std::make_shared<uint8_t>(0);
  return [next](std::span<uint8_t> out) {
    for (auto& b : out) b = (*next)++;
    return true;
  };
}

class RegistratorOfferTest : public ::testing::Test {
 protected:
  RegistratorOfferTest() {
    RegistratorOptions o;
    o.clock = &clock;
    o.socketFactory = recordingFactory(log);
    o.random = countingRandom();
    registrator = std::make_unique<Registrator>(neverCalled, o);
    config.timeoutSeconds = 10;
    config.manetAddress = NodeAddress(285212706);
    config.host = "192.168.168.5";
    config.udpConfig = UDPConfig{"192.168.168.5", 9001};
    // Leaves each test with a registrator that is configured but idle; nothing is offered until
    // start().
    run(registrator->applyConfig(config));
  }
  static void run(Task<> t) { (void)t; }  // the registrator's futures complete synchronously

  // The clock is declared before the registrator, which is given a pointer to it, so it is
  // destroyed after the registrator.
  FakeClock clock;
  std::shared_ptr<SocketLog> log = std::make_shared<SocketLog>();
  RegistratorConfig config;
  std::unique_ptr<Registrator> registrator;
};

TEST_F(RegistratorOfferTest, OfferBytesGoUnencryptedToTheBroadcastAddress) {
  run(registrator->start());
  ASSERT_EQ(log->binds.size(), 1u);
  EXPECT_EQ(log->binds[0], (UDPConfig{"192.168.168.5", 9001}));
  EXPECT_TRUE(log->broadcast[0]);
  ASSERT_EQ(log->sent.size(), 1u);
  EXPECT_EQ(log->sent[0].address, "255.255.255.255");
  EXPECT_EQ(log->sent[0].port, 8000);

  const std::string endpoint = "192.168.168.5:9001";
  Bytes expected = {201, 0, 255};
  putU32(expected, 285212706);   // src: the station
  putU32(expected, 0xFFFFFFFF);  // dst: every node
  expected.push_back(5);         // protocol
  expected.push_back(0);         // reserved
  expected.push_back(0);
  expected.push_back(0);         // not encrypted
  // The sequence starts at byte 15, after 3 + 4 + 4 + 1 + 1 + 1 + 1 bytes; the later tests read it
  // there with u32At.
  putU32(expected, 0);           // first offer of the process: sequence 0
  expected.push_back(0);         // data
  expected.push_back(52);        // UtmRegistrationMsg
  // The fixed part is 24 bytes: 4 of station address, 16 of key and 4 of string length. With the
  // 18 characters of the endpoint that makes 42.
  putU32(expected, uint32_t(24 + endpoint.size()));
  putU32(expected, 285212706);
  for (uint8_t i = 0; i < 16; ++i) expected.push_back(i);  // the pairing key's 16 bytes
  putU32(expected, uint32_t(endpoint.size()));
  expected.insert(expected.end(), endpoint.begin(), endpoint.end());
  EXPECT_EQ(log->sent[0].bytes, expected);
  EXPECT_EQ(log->sent[0].bytes.size(), 15u + 10u + 42u);  // an 18-byte endpoint: a 42-byte message
}

TEST_F(RegistratorOfferTest, OffersEverySecondUntilTheTimeOut) {
  int changes = 0;
  Subscription sub = registrator->registrationActive().addListener([&] { ++changes; });
  run(registrator->start());
  EXPECT_TRUE(registrator->registrationActive().value());
  EXPECT_EQ(log->sent.size(), 1u);  // at once
  // Stops 1 ms short of the interval, so this step and the next pin the second offer to exactly
  // one second.
  clock.advance(Millis(999));
  EXPECT_EQ(log->sent.size(), 1u);
  clock.advance(Millis(1));
  EXPECT_EQ(log->sent.size(), 2u);
  // Eight more offers, at 2 s to 9 s, bring the two already sent to ten.
  clock.advance(Millis(8000));  // t = 9 s
  EXPECT_EQ(log->sent.size(), 10u);
  EXPECT_TRUE(registrator->registrationActive().value());
  EXPECT_TRUE(registrator->routerRunning());
  clock.advance(Millis(1000));  // t = 10 s: the run ends
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_FALSE(registrator->routerRunning());
  EXPECT_EQ(log->open, 0);
  // The count is taken after the run has ended, so the test does not fix whether an offer still
  // goes out at the 10 s mark, only that none follows it.
  const size_t sentAtEnd = log->sent.size();
  clock.advance(Millis(5000));
  EXPECT_EQ(log->sent.size(), sentAtEnd);
  // Neither the offer timer nor the time-out may stay armed after the run.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(changes, 2);  // up once, down once

  // Offer i must carry sequence i: no number is skipped or used twice.
  for (size_t i = 0; i < log->sent.size(); ++i) EXPECT_EQ(u32At(log->sent[i].bytes, 15), uint32_t(i)) << i;
}

TEST_F(RegistratorOfferTest, SequenceNumbersContinueAcrossRunsAndEachRunHasAFreshKey) {
  run(registrator->start());
  // Offers go out at 0, 1 and 2 s with sequences 0, 1 and 2, so the next run opens with 3.
  clock.advance(Millis(2000));
  run(registrator->stop());
  ASSERT_EQ(log->sent.size(), 3u);
  run(registrator->start());
  ASSERT_EQ(log->sent.size(), 4u);
  EXPECT_EQ(u32At(log->sent[3].bytes, 15), 3u);
  EXPECT_EQ(registrator->nextOfferSequence(), 4u);
  // The key sits behind the guarantor header, envelope head and station address.
  const size_t keyAt = 15 + 5 + 5 + 4;
  // keyAt is 29: the 15 header bytes, then sequence and data byte (5), message id and length (5)
  // and station address (4). The key fills bytes 29 to 44.
  Bytes first(log->sent[0].bytes.begin() + keyAt, log->sent[0].bytes.begin() + keyAt + 16);
  // Entry 3 is the first offer of the second run. The counting source does not restart between
  // runs, so a newly drawn key differs, while a reused one would compare equal.
  Bytes second(log->sent[3].bytes.begin() + keyAt, log->sent[3].bytes.begin() + keyAt + 16);
  EXPECT_NE(first, second);
  // Within a run the same offer is repeated.
  Bytes repeat(log->sent[1].bytes.begin() + keyAt, log->sent[1].bytes.begin() + keyAt + 16);
  EXPECT_EQ(first, repeat);
}

TEST_F(RegistratorOfferTest, ApplyConfigEndsTheRunAndTakesEffectNextRun) {
  run(registrator->start());
  RegistratorConfig next = config;
  next.udpConfig = UDPConfig{"192.168.168.5", 9055};
  next.timeoutSeconds = 3;
  // Applied while a run is active: the run ends and the new configuration is stored, but nothing
  // binds again until the next start().
  run(registrator->applyConfig(next));
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_FALSE(registrator->routerRunning());
  EXPECT_EQ(registrator->config(), next);
  run(registrator->start());
  EXPECT_EQ(log->binds.back(), (UDPConfig{"192.168.168.5", 9055}));
  // Tells the new limit from the old one: with the former 10 s the run would still be active at 3
  // s.
  clock.advance(Millis(3000));
  EXPECT_FALSE(registrator->registrationActive().value());
}

TEST_F(RegistratorOfferTest, ARouterThatCannotBindStartsNothing) {
  LogCapture capture;
  log->refuseBind = true;
  run(registrator->start());
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_FALSE(registrator->routerRunning());
  EXPECT_TRUE(log->sent.empty());
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_TRUE(capture.contains("[SEVERE]"));
  EXPECT_TRUE(capture.contains("Address already in use"));
}

// A configuration whose ports are refused never pairs: neither on its port cut to 16 bits
// (70000 would be 4464), nor on one the system picks (0), nor on the main link's port.
TEST_F(RegistratorOfferTest, AConfigurationWithRefusedPortsBindsNothing) {
  // Each row breaks one rule. In the last one the registrator port is sound, and the telemetry
  // port alone causes the refusal.
  const struct {
    const char* name;
    int telemetry, registrator;
    const char* fault;
  } cases[] = {
      {"cut to 16 bits", 9000, 70000, "Registrator UDP port must be between 1 and 65535"},
      {"system's choice", 9000, 0, "Registrator UDP port must be between 1 and 65535"},
      {"the main link's port", 9000, 9000, "Telemetry listen port and Registrator UDP port must differ"},
      {"the main link's port out of range", 65536, 9001, "Telemetry listen port must be between 1 and 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the message checked below was logged by this case and not by
    // an earlier one.
    LogCapture capture;
    AppConfig app;
    app.networkInterfaceIp = "192.168.168.5";
    app.telemetryListenPort = c.telemetry;
    app.registratorUdpPort = c.registrator;
    RegistratorConfig refused = RegistratorConfig::from(app);
    EXPECT_NE(refused.refused.find(c.fault), std::string::npos) << refused.refused;
    run(registrator->applyConfig(refused));
    run(registrator->start());
    EXPECT_FALSE(registrator->registrationActive().value());
    EXPECT_FALSE(registrator->routerRunning());
    // The log is shared by all the cases, so an empty list here also covers the rounds before.
    EXPECT_TRUE(log->binds.empty());
    EXPECT_TRUE(log->sent.empty());
    EXPECT_TRUE(capture.contains(std::string("Pairing not started: ") + c.fault));
  }
  // A sound configuration pairs again on its own port.
  AppConfig sound;
  sound.networkInterfaceIp = "192.168.168.5";
  // The highest port the range accepts; the telemetry port keeps its default.
  sound.registratorUdpPort = 65535;
  RegistratorConfig config = RegistratorConfig::from(sound);
  EXPECT_TRUE(config.refused.empty());
  run(registrator->applyConfig(config));
  run(registrator->start());
  // Exactly one bind in the whole test: the refused configurations added none.
  ASSERT_EQ(log->binds.size(), 1u);
  EXPECT_EQ(log->binds[0], (UDPConfig{"192.168.168.5", 65535}));
}

// Built without the fixture, which always installs the counting source; the random source is
// handed over at construction.
TEST(RegistratorStart, AFailingRandomSourceStartsNothing) {
  LogCapture capture;
  FakeClock clock;
  auto log = std::make_shared<SocketLog>();
  RegistratorOptions o;
  o.clock = &clock;
  o.socketFactory = recordingFactory(log);
  o.random = [](std::span<uint8_t>) { return false; };
  Registrator r(neverCalled, o);
  auto t = r.start();
  EXPECT_FALSE(r.registrationActive().value());
  // A run without a key must fail before it opens a socket.
  EXPECT_TRUE(log->binds.empty());
  EXPECT_TRUE(capture.contains("[SEVERE]"));
}

TEST_F(RegistratorOfferTest, DisposeEndsTheRunAndRefusesLaterStarts) {
  LogCapture capture;
  run(registrator->start());
  run(registrator->dispose());
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_FALSE(registrator->routerRunning());
  run(registrator->start());
  EXPECT_FALSE(registrator->registrationActive().value());
  // Still the single bind of the first run: the start after dispose() never reached the socket
  // factory.
  EXPECT_EQ(log->binds.size(), 1u);
  EXPECT_TRUE(capture.contains("Pairing not started: the registrator is disposed"));
}

}  // namespace
