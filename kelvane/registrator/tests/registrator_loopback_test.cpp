// Pairing over 127.0.0.1: the registrator's real router against the pairing side of the
// aircraft test peer, with time on the fake clock.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "testkit/transport/aircraft_peer.h"
#include "testkit/src/fake_clock.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/log_capture.h"
#include "testkit/pairing/pairing_peer.h"
#include "testkit/transport/raw_message.h"
#include "kelvane/registrator/registrator.h"
#include "zelkora/types/manet/registration_request_gen.h"

namespace {

// What the owner's handover saw, and how it answers.
struct Handovers {
  std::vector<RegisteredDrone> drones;
  bool hold = false;                 // wait for release() before answering
  std::deque<Completer<Unit>> gates;
  Status result;                     // what every handover answers
  int active = 0;
  int maxActive = 0;

  void release() {
    ASSERT_FALSE(gates.empty());
    Completer<Unit> g = gates.front();
    gates.pop_front();
    g.complete(Unit{});
  }
};

Task<Status> handoverTask(std::shared_ptr<Handovers> h, RegisteredDrone drone) {
  h->drones.push_back(drone);
  h->maxActive = std::max(h->maxActive, ++h->active);
  Status result = h->result;
  if (h->hold) {
    Completer<Unit> gate;
    h->gates.push_back(gate);
    Result<Unit> opened = co_await gate.wait();
    (void)opened;
  }
  --h->active;
  co_return result;
}

bool isUpperHex32(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

constexpr uint32_t kPeerA = 0x0A0000F2;
constexpr uint32_t kPeerB = 0x0A0000F3;

class RegistratorLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mainRouter.start(UDPConfig{"127.0.0.1", 0}).ok());
    peer = makePeer(kPeerA, "AB12.HW-SIM.0042");
    ASSERT_TRUE(peer);
    config.timeoutSeconds = 60;
    config.host = "127.0.0.1";
    config.telemetryPort = mainRouter.localEndpoint()->port;
    config.udpConfig = UDPConfig{"127.0.0.1", 0};
    config.firmwareUpdaterUrl = "https://fw.example/update";
    makeRegistrator(peer->offerEndpoint());
  }

  // Offers go to the given endpoint; handovers are recorded in `handovers`.
  void makeRegistrator(Endpoint offerDestination, size_t maxLinks = 3) {
    registrator.reset();
    RegistratorOptions o;
    o.clock = &clock;
    o.offerDestination = std::move(offerDestination);
    o.maxRegistrationLinks = maxLinks;
    Registrator::OnRegistered onRegistered = [h = handovers](RegisteredDrone d) { return handoverTask(h, d); };
    registrator = std::make_unique<Registrator>(onRegistered, o);
    auto applied = registrator->applyConfig(config);
  }

  // A node that answers the offer under the given key, without registering by itself.
  std::unique_ptr<AircraftPeer> makeNode(uint32_t self, const PairingPeer::Offer& offer, std::string keyHex) {
    AircraftPeer::Config c;
    c.self = NodeAddress(self);
    c.station = offer.station;
    c.keyHex = std::move(keyHex);
    c.clock = &clock;
    Result<std::unique_ptr<AircraftPeer>> node = AircraftPeer::start(c);
    if (!node) return nullptr;
    (*node)->setStation(*PairingPeer::parseEndpoint(offer.manetEndpoint));
    return std::move(node).value();
  }

  // Replaces the registering peer by one that only listens, and gives its first offer.
  std::optional<PairingPeer::Offer> listenOnly() {
    peer = makePeer(kPeerA, "AB12.0001", false);
    makeRegistrator(peer->offerEndpoint());
    start();
    if (!drive([&] { return !peer->offers().empty(); })) return std::nullopt;
    return peer->offers().back();
  }
  void TearDown() override {
    registrator.reset();
    mainRouter.dispose();
  }

  std::unique_ptr<PairingPeer> makePeer(uint32_t self, std::string serial, bool autoRegister = true) {
    PairingPeer::Config c;
    c.self = NodeAddress(self);
    c.serial = std::move(serial);
    c.clock = &clock;
    c.autoRegister = autoRegister;
    Result<std::unique_ptr<PairingPeer>> p = PairingPeer::start(c);
    return p ? std::move(p).value() : nullptr;
  }

  void start() {
    auto t = registrator->start();
    ASSERT_TRUE(registrator->registrationActive().value());
  }

  // Lets datagrams travel, moving the fake clock on 100 ms per step until cond() holds.
  bool drive(const std::function<bool()>& cond, int steps = 100) {
    for (int i = 0; i < steps; ++i) {
      if (spinUntil(cond, 10)) return true;
      clock.advance(Millis(100));
    }
    return cond();
  }
  void driveFor(int steps) {
    drive([] { return false; }, steps);
  }
  bool paired(PairingPeer& p) {
    return p.phase() == PairingPeer::Phase::paired;
  }

  FakeClock clock;
  UDPRouter mainRouter{false, clock};
  std::shared_ptr<Handovers> handovers = std::make_shared<Handovers>();
  std::unique_ptr<PairingPeer> peer;
  RegistratorConfig config;
  std::unique_ptr<Registrator> registrator;
};

TEST_F(RegistratorLoopbackTest, FullPairingThenTheAircraftSpeaksOnItsNewKey) {
  LogCapture capture;
  start();
  ASSERT_TRUE(drive([&] { return paired(*peer); }));

  ASSERT_EQ(handovers->drones.size(), 1u);
  const RegisteredDrone& drone = handovers->drones[0];
  EXPECT_EQ(drone.nodeAddress, NodeAddress(kPeerA));
  EXPECT_TRUE(drone.createdAt.isValid());
  const PairingPeer::NodeConfigText& nc = *peer->nodeConfig();
  const std::string pairingKey = peer->offers().front().pairingKeyHex;
  EXPECT_EQ(nc.nodeManetKey, drone.encryptionKey.toStdString());
  EXPECT_TRUE(isUpperHex32(nc.nodeManetKey));
  EXPECT_NE(nc.nodeManetKey, pairingKey);
  EXPECT_EQ(nc.nodeManetAddr, "a0000f2");
  EXPECT_EQ(nc.utmManetAddr, "11000022");
  EXPECT_EQ(nc.utmInetAddr, "127.0.0.1:" + std::to_string(config.telemetryPort));
  EXPECT_EQ(nc.utmPublicKey, "");
  EXPECT_EQ(nc.firmwareUpdaterUrl, "https://fw.example/update");
  EXPECT_EQ(nc.nodePublicKey.rfind("ssh-ed25519 ", 0), 0u);
  // Keys in the fixed order, compact.
  const char* keys[] = {"node_manet_addr", "node_manet_key", "node_public_key", "node_private_key",
                        "utm_public_key", "utm_inet_addr", "utm_manet_addr", "firmware_updater_url"};
  size_t last = 0;
  for (const char* k : keys) {
    size_t at = nc.json.find(std::string("\"") + k + "\":");
    ASSERT_NE(at, std::string::npos) << k;
    EXPECT_GT(at + 1, last) << k;
    last = at + 1;
  }
  EXPECT_EQ(nc.json.find(": "), std::string::npos);
  EXPECT_EQ(nc.json.find(", "), std::string::npos);
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(nc.json)).object().size(), 8);

  // The run goes on after a registration.
  EXPECT_TRUE(registrator->registrationActive().value());
  EXPECT_TRUE(registrator->hasLink(NodeAddress(kPeerA)));

  // The station's main link on the key it was handed, both ways.
  Result<std::shared_ptr<AesGcmCipher>> cipher = AesGcmCipher::fromHexKey(drone.encryptionKey.toStdString());
  ASSERT_TRUE(cipher.ok());
  Transport link(std::make_shared<const ZEPacketEncryptor>(*cipher), nullptr, config.manetAddress, drone.nodeAddress,
                 mainRouter, clock);
  std::vector<MessageInfo> atStation;
  Subscription sub = link.guarantor().dataStream().listen([&](const MessageInfo& m) { atStation.push_back(m); });
  ASSERT_TRUE(peer->linkPeer());
  peer->linkPeer()->sendData(7, Bytes{1, 2, 3});
  ASSERT_TRUE(drive([&] { return !atStation.empty(); }, 20));
  EXPECT_EQ(atStation[0].id, 7);
  link.sendData(rawMessage(9, Bytes{4}));
  ASSERT_TRUE(drive([&] { return peer->linkPeer()->count(MessageClass::data) > 0; }, 20));
  EXPECT_EQ(peer->linkPeer()->received().back().messageInfo.id, 9);

  // What went through the log carries no key and no configuration text.
  const std::string text = capture.text();
  EXPECT_NE(text.find("Registering node with serial number: AB12.HW-SIM.0042"), std::string::npos);
  EXPECT_NE(text.find("Triggered onDroneRegistered callback"), std::string::npos);
  EXPECT_EQ(text.find(pairingKey), std::string::npos);
  EXPECT_EQ(text.find(nc.nodeManetKey), std::string::npos);
  EXPECT_EQ(text.find("node_manet_key"), std::string::npos);
  EXPECT_EQ(text.find(nc.nodePublicKey.substr(12)), std::string::npos);
  EXPECT_EQ(text.find("OPENSSH"), std::string::npos);
  EXPECT_EQ(text.find(peer->offers().front().manetEndpoint + "\""), std::string::npos);
  link.dispose();
}

TEST_F(RegistratorLoopbackTest, TheAnswerWaitsForTheHandover) {
  handovers->hold = true;
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  const size_t sentBefore = peer->registrationRequestsSent();
  driveFor(20);  // 2 s of repeats
  EXPECT_GT(peer->registrationRequestsSent(), sentBefore + 2);
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  EXPECT_EQ(peer->phase(), PairingPeer::Phase::registering);
  handovers->release();
  ASSERT_TRUE(drive([&] { return paired(*peer); }, 20));
  EXPECT_EQ(handovers->drones.size(), 1u);  // repeats of the request register nothing more
}

TEST_F(RegistratorLoopbackTest, AFailedHandoverLeavesTheRequestUnansweredAndIsLogged) {
  LogCapture capture;
  handovers->result = makeUserError("Failed to save drone information.", makeInternalError("disk full"));
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  driveFor(30);
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  EXPECT_NE(peer->phase(), PairingPeer::Phase::paired);
  EXPECT_TRUE(capture.contains("Registration of node a0000f2 failed; the node is not answered"));
  EXPECT_TRUE(capture.contains("Failed to save drone information."));
  // The link ignores this node's further requests until the run ends.
  ASSERT_TRUE(peer->registerAgain().ok());
  driveFor(20);
  EXPECT_EQ(handovers->drones.size(), 1u);
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
}

TEST_F(RegistratorLoopbackTest, TwoRegistrationsAreHandedOverOneAfterTheOther) {
  handovers->hold = true;
  std::unique_ptr<PairingPeer> second = makePeer(kPeerB, "CD34.0001");
  start();
  ASSERT_TRUE(drive([&] { return !peer->offers().empty(); }));
  second->adoptOffer(peer->offers().back());
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  // Both links exist and both nodes keep asking; the second handover waits.
  ASSERT_TRUE(drive([&] { return registrator->linkCount() == 2; }, 20));
  driveFor(20);
  EXPECT_EQ(handovers->drones.size(), 1u);
  EXPECT_EQ(handovers->maxActive, 1);
  const NodeAddress firstNode = handovers->drones[0].nodeAddress;
  handovers->release();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 2; }, 20));
  EXPECT_NE(handovers->drones[1].nodeAddress, firstNode);
  handovers->release();
  ASSERT_TRUE(drive([&] { return paired(*peer) && paired(*second); }, 30));
  EXPECT_EQ(handovers->maxActive, 1);
  EXPECT_NE(peer->nodeConfig()->nodeManetKey, second->nodeConfig()->nodeManetKey);
}

// A serial that names no model, whatever its size: refused, nothing handed over, no
// answer, and the log holds a bounded form of it.
struct RefusedSerial {
  const char* name;
  std::string serial;
  std::string logged;  // the log line's serial text
};

void PrintTo(const RefusedSerial& c, std::ostream* os) { *os << c.name; }

class RegistratorRefusedSerialTest : public RegistratorLoopbackTest,
                                     public ::testing::WithParamInterface<RefusedSerial> {};

TEST_P(RegistratorRefusedSerialTest, IsRefusedAndLoggedBounded) {
  LogCapture capture;
  peer = makePeer(kPeerB, GetParam().serial);
  makeRegistrator(peer->offerEndpoint());
  start();
  ASSERT_TRUE(drive([&] { return capture.contains("Invalid serial number"); }));
  driveFor(30);
  EXPECT_TRUE(handovers->drones.empty());
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  EXPECT_TRUE(capture.contains("Registering node with serial number: " + GetParam().logged + "\n"));
  EXPECT_LT(capture.text().size(), 8u * 1024);
  // The registrator lives on: the run still offers.
  EXPECT_TRUE(registrator->registrationActive().value());
}

INSTANTIATE_TEST_SUITE_P(
    Serials, RegistratorRefusedSerialTest,
    ::testing::Values(RefusedSerial{"NoDot", "CD34", "CD34"},
                      RefusedSerial{"Empty", "", ""},
                      RefusedSerial{"Long40kB", std::string(40000, 'A') + ".0042",
                                    std::string(kMaxSerialLength, 'A') + "... (40005 bytes)"},
                      RefusedSerial{"ControlBytes", std::string("CD\n34", 5), "CD?34"}),
    [](const ::testing::TestParamInfo<RefusedSerial>& info) { return std::string(info.param.name); });

TEST_F(RegistratorLoopbackTest, OnlyPacketsThatOpenUnderThePairingKeyMakeALink) {
  LogCapture capture;
  std::optional<PairingPeer::Offer> offer = listenOnly();
  ASSERT_TRUE(offer);
  auto stranger = makeNode(0x0B000001, *offer, "000102030405060708090A0B0C0D0E0F");
  ASSERT_TRUE(stranger);
  stranger->sendData(1, Bytes{1});
  stranger->sendGuarantorBytes(AircraftCodec::guarantorMessage(1, MessageClass::data, 1, Bytes{2}), false);
  ASSERT_TRUE(drive([&] { return capture.contains("Failed to decrypt registration packet"); }, 20));
  driveFor(5);
  EXPECT_EQ(registrator->linkCount(), 0u);

  // The same node address under the pairing key gets its link.
  auto member = makeNode(0x0B000001, *offer, offer->pairingKeyHex);
  ASSERT_TRUE(member);
  member->sendData(1, Bytes{1});
  ASSERT_TRUE(drive([&] { return registrator->hasLink(NodeAddress(0x0B000001)); }, 20));
  EXPECT_EQ(registrator->linkCount(), 1u);
}

TEST_F(RegistratorLoopbackTest, RequestsOtherThanRegistrationStayUnanswered) {
  std::optional<PairingPeer::Offer> offer = listenOnly();
  ASSERT_TRUE(offer);
  auto node = makeNode(0x0B000002, *offer, offer->pairingKeyHex);
  ASSERT_TRUE(node);
  const Bytes request = serializeToBytes(RegistrationRequest("AB12.0001"));
  node->sendRequest(99, request);
  ASSERT_TRUE(drive([&] { return registrator->hasLink(NodeAddress(0x0B000002)); }, 20));
  driveFor(10);
  EXPECT_TRUE(handovers->drones.empty());
  EXPECT_EQ(node->count(MessageClass::response), 0u);
  // The link is not blocked by it: the registration request that follows is served (and,
  // coming through the link, teaches it the node's endpoint, so the answer goes out at once).
  node->sendRequest(RegistrationRequest::messageId, request);
  ASSERT_TRUE(drive([&] { return node->count(MessageClass::response) == 1; }, 20));
  EXPECT_EQ(handovers->drones.size(), 1u);
  EXPECT_EQ(node->received().back().messageInfo.id, 54);
}

TEST_F(RegistratorLoopbackTest, RegistrationLinksAreCappedPerRun) {
  LogCapture capture;
  std::optional<PairingPeer::Offer> offer = listenOnly();
  ASSERT_TRUE(offer);
  std::vector<std::unique_ptr<AircraftPeer>> nodes;
  for (uint32_t i = 0; i < 5; ++i) {
    nodes.push_back(makeNode(0x0C000000 + i, *offer, offer->pairingKeyHex));
    ASSERT_TRUE(nodes.back());
    nodes.back()->sendData(1, Bytes{uint8_t(i)});
    ASSERT_TRUE(drive([&] { return registrator->linkCount() == std::min<size_t>(i + 1, 3) &&
                                   (i < 3 || capture.contains("Registration link limit of 3 reached")); },
                      20))
        << i;
  }
  EXPECT_EQ(registrator->linkCount(), 3u);
  EXPECT_FALSE(registrator->hasLink(NodeAddress(0x0C000003)));
  EXPECT_FALSE(registrator->hasLink(NodeAddress(0x0C000004)));
  // Links do not outlive their run.
  auto stopped = registrator->stop();
  EXPECT_EQ(registrator->linkCount(), 0u);
}

TEST_F(RegistratorLoopbackTest, ASecondRequestAfterSuccessRegistersAgainWithANewKey) {
  start();
  ASSERT_TRUE(drive([&] { return paired(*peer); }));
  const std::string firstKey = peer->nodeConfig()->nodeManetKey;
  ASSERT_TRUE(peer->registerAgain().ok());
  ASSERT_TRUE(drive([&] { return paired(*peer) && peer->nodeConfig()->nodeManetKey != firstKey; }));
  ASSERT_EQ(handovers->drones.size(), 2u);
  EXPECT_EQ(handovers->drones[1].encryptionKey.toStdString(), peer->nodeConfig()->nodeManetKey);
  EXPECT_NE(handovers->drones[0].encryptionKey, handovers->drones[1].encryptionKey);
}

TEST_F(RegistratorLoopbackTest, TheTimeOutEndsTheRunAndDisposesTheLinks) {
  config.timeoutSeconds = 5;
  auto applied = registrator->applyConfig(config);
  start();
  ASSERT_TRUE(drive([&] { return paired(*peer); }, 40));
  EXPECT_EQ(registrator->linkCount(), 1u);
  ASSERT_TRUE(drive([&] { return !registrator->registrationActive().value(); }, 60));
  EXPECT_FALSE(registrator->routerRunning());
  EXPECT_EQ(registrator->linkCount(), 0u);
}

// A run that ends while the owner stores and activates the new aircraft: the handover is
// finished, the aircraft answered with the key the station now holds, and only then do
// the link and the router close.
enum class RunEnd { button, timeOut, newConfig };
struct EndDuringHandover {
  const char* name;
  RunEnd end;
  // The node repeated its request before the run ended, so the link knows where it is
  // and the answer goes out at once; otherwise it goes with the node's next repeat.
  bool endpointKnown;
};

void PrintTo(const EndDuringHandover& c, std::ostream* os) { *os << c.name; }

class RegistratorEndDuringHandoverTest : public RegistratorLoopbackTest,
                                         public ::testing::WithParamInterface<EndDuringHandover> {};

TEST_P(RegistratorEndDuringHandoverTest, TheAircraftIsStillAnsweredThenTheLinkCloses) {
  LogCapture capture;
  const EndDuringHandover& c = GetParam();
  if (c.end == RunEnd::timeOut) {
    config.timeoutSeconds = 2;
    auto applied = registrator->applyConfig(config);
  }
  handovers->hold = true;
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  if (c.endpointKnown) driveFor(8);
  switch (c.end) {
    case RunEnd::button: {
      auto stopped = registrator->stop();
      break;
    }
    case RunEnd::timeOut:
      ASSERT_TRUE(drive([&] { return !registrator->registrationActive().value(); }, 40));
      break;
    case RunEnd::newConfig: {
      RegistratorConfig next = config;
      next.timeoutSeconds = 30;
      auto applied = registrator->applyConfig(next);
      break;
    }
  }
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_EQ(registrator->linkCount(), 0u);
  EXPECT_TRUE(registrator->handoverFinishing());
  EXPECT_TRUE(registrator->routerRunning());
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);

  // The handover succeeds: the station now holds the new aircraft, which gets its key.
  handovers->release();
  if (!c.endpointKnown) {
    // Nothing can go out before the node's next repeat tells the link where it is.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  }
  ASSERT_TRUE(drive([&] { return paired(*peer); }, 30));
  ASSERT_EQ(handovers->drones.size(), 1u);
  EXPECT_EQ(peer->nodeConfig()->nodeManetKey, handovers->drones[0].encryptionKey.toStdString());
  EXPECT_EQ(peer->nodeConfig()->nodeManetAddr, "a0000f2");
  ASSERT_TRUE(drive([&] { return !registrator->handoverFinishing() && !registrator->routerRunning(); }, 40));
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_TRUE(capture.contains("Pairing ended during the handover of node a0000f2"));
  EXPECT_FALSE(capture.contains("could be answered"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RegistratorEndDuringHandoverTest,
    ::testing::Values(EndDuringHandover{"ButtonEndpointKnown", RunEnd::button, true},
                      EndDuringHandover{"ButtonAnswerWithTheRepeat", RunEnd::button, false},
                      EndDuringHandover{"TimeOut", RunEnd::timeOut, true},
                      EndDuringHandover{"NewConfigAnswerWithTheRepeat", RunEnd::newConfig, false}),
    [](const ::testing::TestParamInfo<EndDuringHandover>& info) { return std::string(info.param.name); });

TEST_F(RegistratorLoopbackTest, WhileAnEndedRunIsFinishedNothingNewIsTakenAndANewRunWaits) {
  handovers->hold = true;
  std::unique_ptr<PairingPeer> late = makePeer(kPeerB, "CD34.0001");
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  const PairingPeer::Offer oldOffer = peer->offers().back();
  auto stopped = registrator->stop();
  // A node that answers the ended run's offer gets no link and no handover.
  late->adoptOffer(oldOffer);
  driveFor(10);
  EXPECT_EQ(registrator->linkCount(), 0u);
  EXPECT_EQ(handovers->drones.size(), 1u);
  EXPECT_EQ(late->nodeConfigsReceived(), 0u);

  // The button again: the new run begins once the ended one's aircraft is answered.
  auto restarted = registrator->start();
  EXPECT_FALSE(registrator->registrationActive().value());
  const size_t offersBefore = peer->offers().size();
  driveFor(10);
  EXPECT_EQ(peer->offers().size(), offersBefore);
  handovers->release();
  ASSERT_TRUE(drive([&] { return paired(*peer) && registrator->registrationActive().value(); }, 30));
  EXPECT_FALSE(registrator->handoverFinishing());
  ASSERT_TRUE(drive([&] { return peer->offers().size() > offersBefore; }, 20));
  EXPECT_NE(peer->offers().back().pairingKeyHex, oldOffer.pairingKeyHex);
  // The new run takes registrations again.
  std::unique_ptr<PairingPeer> next = makePeer(kPeerB + 1, "EF56.0001");
  next->adoptOffer(peer->offers().back());
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 2; }, 30));
  handovers->release();
  ASSERT_TRUE(drive([&] { return paired(*next); }, 30));
  EXPECT_EQ(late->nodeConfigsReceived(), 0u);
}

TEST_F(RegistratorLoopbackTest, AFailedHandoverAfterTheRunEndedIsNotAnsweredAndTheLinkCloses) {
  LogCapture capture;
  handovers->hold = true;
  handovers->result = makeUserError("Failed to save drone information.", makeInternalError("disk full"));
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  driveFor(8);
  auto stopped = registrator->stop();
  handovers->release();
  ASSERT_TRUE(drive([&] { return !registrator->handoverFinishing() && !registrator->routerRunning(); }, 40));
  driveFor(10);
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  EXPECT_TRUE(capture.contains("Registration of node a0000f2 failed; the node is not answered"));
}

// The station stops while the owner stores and activates the new aircraft: disposing
// the registrator finishes that handover first. Either the aircraft is answered with the
// key the station now holds, or (the handover failed and the owner put the previous
// aircraft back) it is not; the disposal never ends in between.
class RegistratorDisposeDuringHandoverTest : public RegistratorLoopbackTest,
                                             public ::testing::WithParamInterface<bool> {};

TEST_P(RegistratorDisposeDuringHandoverTest, TheDisposalWaitsForTheHandoverToFinish) {
  const bool handoverSucceeds = GetParam();
  handovers->hold = true;
  if (!handoverSucceeds) handovers->result = makeInternalError("Service manager disposed");
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  bool disposed = false;
  auto watch = [](Task<> t, bool* done) -> Task<> {
    co_await std::move(t);
    *done = true;
  };
  auto disposing = watch(registrator->dispose(), &disposed);
  driveFor(10);
  EXPECT_FALSE(disposed);
  EXPECT_FALSE(registrator->registrationActive().value());
  EXPECT_TRUE(registrator->routerRunning());
  EXPECT_EQ(peer->nodeConfigsReceived(), 0u);

  handovers->release();
  ASSERT_TRUE(drive([&] { return disposed; }, 120));
  EXPECT_FALSE(registrator->handoverFinishing());
  EXPECT_FALSE(registrator->routerRunning());
  if (handoverSucceeds) {
    ASSERT_TRUE(paired(*peer));
    EXPECT_EQ(peer->nodeConfig()->nodeManetKey, handovers->drones[0].encryptionKey.toStdString());
  } else {
    EXPECT_EQ(peer->nodeConfigsReceived(), 0u);
  }
  // Nothing starts again after the disposal.
  auto refused = registrator->start();
  EXPECT_FALSE(registrator->registrationActive().value());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RegistratorDisposeDuringHandoverTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Answered" : "UndoneNotAnswered"; });

TEST_F(RegistratorLoopbackTest, AnEndedRunsLinkClosesWhenItsNodeFallsSilentBeforeTheAnswer) {
  handovers->hold = true;
  start();
  ASSERT_TRUE(drive([&] { return handovers->drones.size() == 1; }));
  auto stopped = registrator->stop();
  // The node falls silent before it repeats: its endpoint is never learned.
  peer.reset();
  handovers->release();
  driveFor(10);
  EXPECT_TRUE(registrator->handoverFinishing());
  ASSERT_TRUE(drive([&] { return !registrator->handoverFinishing() && !registrator->routerRunning(); }, 100));
}

}  // namespace
