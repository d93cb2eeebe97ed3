// The aircraft road over real sockets on 127.0.0.1: a stored aircraft is activated with
// its link, actors and video and asked for its device description until it answers; the
// armed flag starts and stops manual control; unpairing erases the aircraft's node
// configuration first; pairing by the registrator stores and activates the new aircraft
// in place of the old one, and a restart restores it.
#include <gtest/gtest.h>

#include <set>

#include "testkit/transport/aircraft_peer.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/station/service_manager_harness.h"
#include "testkit/src/small_disk.h"
#include "kelvane/storage/date_time_text.h"
#include "testkit/pairing/pairing_peer.h"
#include "testkit/video/video_sender.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace smtest;

namespace {

const char* const kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
constexpr uint32_t kAircraft = 0x0A0000F2;
constexpr uint8_t kDescriptionRequest = 243;
constexpr uint8_t kNodeConfigErase = 55;

template <typename T>
QuelmoProtocolMessage message(T m) {
  return QuelmoProtocolMessage::of(T::messageId, std::move(m));
}

VehicleStatus status(bool armed, bool rpmOutOfRange = false) {
  VehicleStatus s;
  if (armed) s.flags.set(VehicleStatusFlags::armed);
  if (rpmOutOfRange) s.error_flags = VehicleErrorFlags(1u << VehicleErrorFlags::rpm_out_of_range);
  return s;
}

VehicleDevicesDescription description() {
  VehicleDevicesDescription d;
  VehicleSensorDescription sensor;
  sensor.name = "imu0";
  d.sensors.push_back(sensor);
  return d;
}

struct AircraftHarness : Harness {
  std::unique_ptr<AircraftPeer> peer;
  // Request numbers the aircraft saw, per message id.
  std::map<uint8_t, std::set<uint32_t>> requestsSeen;
  std::function<std::optional<QuelmoProtocolMessage>(const MessageInfo&)> answer = [](const MessageInfo&) {
    return std::optional<QuelmoProtocolMessage>();
  };
  Subscription receivedSub;

  explicit AircraftHarness(bool stored = true) {
    std::vector<RegisteredDrone> drones;
    if (stored) drones.push_back(drone(kAircraft, kKeyHex));
    seed(loopbackConfig(), drones);
  }
  ~AircraftHarness() { receivedSub.cancel(); }

  DroneManager& active() { return *manager->activeDroneManager().value(); }

  // The aircraft speaks first, so that the station learns its endpoint.
  void startPeer(uint32_t self = kAircraft, std::string keyHex = kKeyHex) {
    AircraftPeer::Config c;
    c.self = NodeAddress(self);
    c.station = NodeAddress(manager->config().manetAddress);
    c.keyHex = keyHex;
    c.clock = &clock;
    auto started = AircraftPeer::start(c);
    ASSERT_TRUE(started.ok());
    peer = std::move(started).value();
    peer->setStation(*manager->udpRouter().localEndpoint());
    peer->setRequestHandler([this](const MessageInfo& info) { return answer(info); });
    receivedSub = peer->receivedStream().listen([this](const AircraftPeer::Received& r) {
      if (r.messageClass == MessageClass::request) requestsSeen[r.messageInfo.id].insert(r.sequence);
    });
    peer->sendData(message(status(false)));
    ASSERT_TRUE(spinUntil([&] { return !active().droneController().transport().endpoints().empty(); }, 3000));
  }

  template <typename T>
  std::optional<T> runTask(Task<T> task, Millis limit = Millis(10000)) {
    auto out = std::make_shared<std::optional<T>>();
    auto runner = [](Task<T> t, std::shared_ptr<std::optional<T>> o) -> Task<> { o->emplace(co_await std::move(t)); };
    runner(std::move(task), out);
    advanceUntil([&] { return out->has_value(); }, limit);
    return std::move(*out);
  }
};

TEST(ActivationTest, StoredAircraftIsActivatedAndItsDescriptionArrives) {
  AircraftHarness h;
  h.answer = [](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
    if (info.id == kDescriptionRequest) return message(description());
    return std::nullopt;
  };
  ASSERT_TRUE(h.init().ok());
  auto manager = h.manager->activeDroneManager().value();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->nodeAddress(), NodeAddress(kAircraft));
  EXPECT_EQ(manager->droneController().transport().localAddress(), NodeAddress(h.manager->config().manetAddress));
  EXPECT_NE(h.manager->videoGateService().getVideoStream(NodeAddress(kAircraft), 0), nullptr);
  EXPECT_TRUE(h.manager->cameraControlActor().isRunning());
  EXPECT_TRUE(h.manager->cameraTargetService().started());
  EXPECT_FALSE(h.manager->manualControlActor().started());
  EXPECT_FALSE(h.manager->vehicleDevicesDescription().value().has_value());

  h.startPeer();
  ASSERT_TRUE(h.advanceUntil([&] { return h.manager->vehicleDevicesDescription().value().has_value(); },
                             Millis(20000)));
  EXPECT_EQ(*h.manager->vehicleDevicesDescription().value(), description());
  EXPECT_FALSE(h.manager->deviceDescriptionRequester().running());
}

// A restarted video sender numbers its video afresh, its stream time from 0, from a new
// port: the gate takes it for copies while the old stream still delivers, and follows it
// once that one has fallen silent, whatever the link has seen.
TEST(ActivationTest, VideoOfARestartedSenderIsFollowedOnceTheOldStreamFallsSilent) {
  AircraftHarness h;
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  VideoGateService& gate = h.manager->videoGateService();
  std::vector<int64_t> delivered;
  Subscription sub = gate.getVideoStream(NodeAddress(kAircraft), 0)->listen([&](const VideoData& d) {
    delivered.push_back(d.timestamp);
  });
  const Bytes key = *decodeHexStrict(kKeyHex);
  // Five small frames from a fresh video sender (the aircraft's numbering from 0).
  const auto sendVideo = [&](int64_t firstTs) {
    auto v = std::make_unique<VideoSender>(VideoFragmenter(kAircraft, 0, *AesGcmCipher::fromKey(key), 1200),
                                           LinkFaults{}, *gate.boundPort());
    EXPECT_TRUE(v->bind());
    for (int i = 0; i < 5; ++i) {
      const int64_t ts = firstTs + i * 33'333;
      v->sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(Bytes{0, 0, 0, 1, 0x41}, false, ts)), ts);
    }
    pumpEventsUntil([&] { return v->acks().size() == 5; }, 1000);
    return v;
  };
  auto first = sendVideo(20'000'000);
  EXPECT_EQ(delivered.size(), 5u);
  auto refused = sendVideo(0);  // not yet: the old stream has just delivered
  EXPECT_EQ(refused->acks().size(), 0u);
  EXPECT_EQ(delivered.size(), 5u);

  h.advance(std::chrono::duration_cast<Millis>(VideoGateService::streamSilence));
  auto restarted = sendVideo(0);
  EXPECT_EQ(restarted->acks().size(), 5u);
  ASSERT_EQ(delivered.size(), 10u);
  EXPECT_EQ(delivered[5], 0);
}

TEST(ActivationTest, AnUnansweredDescriptionIsAskedAgainAfterEachFailure) {
  AircraftHarness h;
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  h.advance(Millis(30000));
  // Each request is resent by the link until it expires; 5 s later a new one follows.
  const size_t asked = h.requestsSeen[kDescriptionRequest].size();
  EXPECT_GE(asked, 2u);
  EXPECT_LE(asked, 6u);
  EXPECT_TRUE(h.manager->deviceDescriptionRequester().running());
  EXPECT_FALSE(h.manager->vehicleDevicesDescription().value().has_value());
  // Once disposed the requester asks nothing more.
  h.manager->deviceDescriptionRequester().dispose();
  h.advance(Millis(2000));
  const size_t afterDispose = h.requestsSeen[kDescriptionRequest].size();
  h.advance(Millis(20000));
  EXPECT_EQ(h.requestsSeen[kDescriptionRequest].size(), afterDispose);
  EXPECT_FALSE(h.manager->deviceDescriptionRequester().running());
}

TEST(ArmedFlagTest, ManualControlRunsExactlyWhileTheAircraftReportsArmed) {
  AircraftHarness h;
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  ManualControlActor& manual = h.manager->manualControlActor();
  // The aircraft reports its status again and again (a state that arrives while the
  // previous one is still being handled is dropped by the flight controller).
  auto stateOf = [&](VehicleStatus s, bool expectStarted) {
    for (int i = 0; i < 30 && manual.started() != expectStarted; ++i) {
      h.peer->sendData(message(s));
      h.advance(Millis(100));
      spinUntil([&] { return manual.started() == expectStarted; }, 50);
    }
    h.peer->sendData(message(s));
    h.advance(Millis(300));
    h.flush();
    return manual.started();
  };
  EXPECT_TRUE(stateOf(status(true), true));
  EXPECT_TRUE(stateOf(status(true), true));
  EXPECT_FALSE(stateOf(status(false), false));
  EXPECT_TRUE(h.reportTexts(UserReportKind::error).empty());
  EXPECT_TRUE(stateOf(status(true), true));
  EXPECT_FALSE(stateOf(status(false, true), false));
  EXPECT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"RPM out of range"});
}

// A full disk: the aircraft's open flight row cannot be closed. Every status without a
// flight tries again; the pilot is told once.
TEST(FlightRecordsTest, AFlightRowThatCannotBeSavedIsReportedToThePilotOnce) {
  AircraftHarness h;
  {
    AppDatabaseOptions o;
    o.folder = h.dir.path();
    AppDatabase db(h.clock, o);
    ASSERT_TRUE(spun(db.initialize()).ok());
    FlightDbService flights(db.database(), h.clock);
    ASSERT_TRUE(spun(flights.createFlight(NodeAddress(kAircraft), {}, std::nullopt)).ok());
    ASSERT_TRUE(spun(db.database()->execute(QStringLiteral(
                         "CREATE TRIGGER disk_full BEFORE UPDATE ON flights "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")))
                    .ok());
    ASSERT_TRUE(spun(db.close()).ok());
  }
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  const auto sendStatuses = [&](int count) {
    for (int i = 0; i < count; ++i) {
      h.peer->sendData(message(status(false)));
      h.advance(Millis(200));
    }
  };
  // The failed writes run on the database worker in real time; a report made when one
  // comes back is delivered at the next turn of the (fake) clock.
  const auto errors = [&] {
    h.flush();
    return h.reportTexts(UserReportKind::error);
  };
  sendStatuses(10);
  ASSERT_TRUE(spinUntil([&] { return !errors().empty(); }));
  sendStatuses(5);
  EXPECT_FALSE(spinUntil([&] { return errors().size() > 1; }, 300));
  EXPECT_EQ(errors(), std::vector<QString>{"Failed to save the end of the flight"});
}

// The aircraft disarms while the disk is full (a real tmpfs), and the station is closed
// before the disk has room again: its next start writes the end of the flight with the
// time the flight ended, before any aircraft speaks, not the time of that start.
TEST(FlightRecordsTest, AFlightThatEndedOnAFullDiskIsEndedAtItsOwnTimeByTheNextStart) {
  SmallDisk disk(2 * 1024 * 1024);
  if (!disk.ready()) GTEST_SKIP() << disk.why();
  const QString folder = QString::fromStdString(disk.path());
  FlightId flight{0};
  TimePoint firstStatus;
  {
    AircraftHarness h;
    ASSERT_TRUE(QFile::copy(h.dir.filePath("app.db"), folder + "/app.db"));
    h.options.appSupportFolder = folder;
    {
      AppDatabaseOptions o;
      o.folder = folder;
      AppDatabase db(h.clock, o);
      ASSERT_TRUE(spun(db.initialize()).ok());
      FlightDbService flights(db.database(), h.clock);
      auto created = spun(flights.createFlight(NodeAddress(kAircraft), {}, std::nullopt));
      ASSERT_TRUE(created.ok() && *created);
      flight = (*created)->id;
      ASSERT_TRUE(spun(db.close()).ok());
    }
    ASSERT_TRUE(h.init().ok());
    ASSERT_TRUE(disk.fill());
    h.advance(Millis(1000));
    firstStatus = h.clock.now();
    h.startPeer();  // its first status reports no flight: the flight has ended
    for (int i = 0; i < 5; ++i) {
      h.peer->sendData(message(status(false)));
      h.advance(Millis(200));
    }
    ASSERT_TRUE(spinUntil([&] {
      h.flush();
      return !h.reportTexts(UserReportKind::error).empty();
    })) << "the close did not fail";
  }
  disk.makeRoom();

  AircraftHarness next;
  next.options.appSupportFolder = folder;
  next.clock.advance(Millis(37'000));
  ASSERT_TRUE(next.init().ok());
  auto ended = spun(next.manager->appDatabase().database()->query("SELECT ended_at FROM flights WHERE id = ?",
                                                                   {flight.value}));
  ASSERT_TRUE(ended.ok());
  ASSERT_EQ(ended->size(), 1);
  const QString endedAt = ended->front()["ended_at"].toString();
  ASSERT_FALSE(endedAt.isEmpty()) << "not written at the start";
  EXPECT_GE(endedAt, isoLocalText(firstStatus));
  EXPECT_LE(endedAt, isoLocalText(firstStatus + Millis(1000)));
}

TEST(UnregisterTest, RefusalsLeaveTheAircraftActiveAndStored) {
  AircraftHarness h;
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  auto mismatch = h.runTask(h.manager->unregister(NodeAddress(kAircraft + 1)));
  ASSERT_TRUE(mismatch);
  ASSERT_FALSE(mismatch->ok());
  EXPECT_EQ(mismatch->error()->format(), "Internal error. Active drone manager address mismatch");

  // The aircraft never acknowledges the erase request.
  auto unanswered = h.runTask(h.manager->unregister(NodeAddress(kAircraft)), Millis(15000));
  ASSERT_TRUE(unanswered);
  EXPECT_FALSE(unanswered->ok());
  EXPECT_FALSE(h.requestsSeen[kNodeConfigErase].empty());
  EXPECT_NE(h.manager->activeDroneManager().value(), nullptr);
  EXPECT_EQ(h.manager->droneStorageService().getAllDrones().size(), 1u);
}

TEST(UnregisterTest, AnAcknowledgedEraseTearsTheAircraftDownAndForgetsIt) {
  AircraftHarness h;
  h.answer = [](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
    if (info.id == kNodeConfigErase) return message(Ack(0, ""));
    return std::nullopt;
  };
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  std::weak_ptr<DroneManager> old = h.manager->activeDroneManager().value();
  auto done = h.runTask(h.manager->unregister(NodeAddress(kAircraft)));
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->ok()) << done->error()->format();
  EXPECT_EQ(h.manager->activeDroneManager().value(), nullptr);
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(h.manager->droneStorageService().getAllDrones().empty());
  EXPECT_EQ(h.manager->videoGateService().getVideoStream(NodeAddress(kAircraft), 0), nullptr);
  EXPECT_FALSE(h.manager->cameraControlActor().isRunning());
  EXPECT_FALSE(h.manager->cameraTargetService().started());
  EXPECT_FALSE(h.manager->vehicleDevicesDescription().value().has_value());
  auto none = h.runTask(h.manager->unregister(NodeAddress(kAircraft)));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->error()->format(), "Internal error. No active drone manager to unregister");
}

// ---- pairing --------------------------------------------------------------------------

constexpr uint32_t kOldAircraft = kAircraft + 7;
const char* const kOldKeyHex = "00112233445566778899AABBCCDDEEFF";

struct PairingHarness : AircraftHarness {
  std::unique_ptr<PairingPeer> pairing;
  explicit PairingHarness(bool stored, int pairingTimeoutS = AppConfig::defaults().registratorDefaultTimeout)
      : AircraftHarness(false) {
    // The aircraft is answered with the main link's endpoint: it needs a real port.
    AppConfig c = loopbackConfig();
    c.telemetryListenPort = freeUdpPort();
    c.registratorDefaultTimeout = pairingTimeoutS;
    std::vector<RegisteredDrone> drones;
    if (stored) drones.push_back(drone(kOldAircraft, kOldKeyHex));
    seed(c, drones);
    PairingPeer::Config pc;
    pc.self = NodeAddress(kAircraft);
    pc.clock = &clock;
    auto started = PairingPeer::start(pc);
    EXPECT_TRUE(started.ok());
    pairing = std::move(started).value();
    options.registratorOfferDestination = pairing->offerEndpoint();
  }
  bool startPairing() {
    spinTask(manager->registrator().start());
    return manager->registrator().registrationActive().value();
  }
  bool pair() {
    if (!startPairing()) return false;
    return advanceUntil([&] { return pairing->phase() == PairingPeer::Phase::paired; }, Millis(8000));
  }
};

TEST(PairingTest, ANewAircraftReplacesTheStoredAndActiveOneAndIsRestoredAfterARestart) {
  PairingHarness h(true);
  ASSERT_TRUE(h.init().ok());
  ASSERT_NE(h.manager->activeDroneManager().value(), nullptr);
  const NodeAddress oldNode(kOldAircraft);
  ASSERT_TRUE(h.pair());

  auto manager = h.manager->activeDroneManager().value();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->nodeAddress(), NodeAddress(kAircraft));
  auto stored = h.manager->droneStorageService().getAllDrones();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].nodeAddress, NodeAddress(kAircraft));
  ASSERT_TRUE(h.pairing->nodeConfig());
  EXPECT_EQ(stored[0].encryptionKey.toUpper().toStdString(), h.pairing->nodeConfig()->nodeManetKey);
  EXPECT_EQ(manager->drone().encryptionKey, stored[0].encryptionKey);
  EXPECT_EQ(h.manager->videoGateService().getVideoStream(oldNode, 0), nullptr);
  EXPECT_NE(h.manager->videoGateService().getVideoStream(NodeAddress(kAircraft), 0), nullptr);

  // The aircraft speaks on its new key to the main link.
  ASSERT_NE(h.pairing->linkPeer(), nullptr);
  h.pairing->linkPeer()->sendData(message(status(false)));
  EXPECT_TRUE(spinUntil([&] { return !manager->droneController().transport().endpoints().empty(); }, 3000));

  // A restart restores it from the database, its key unsealed.
  spinTask(h.manager->dispose());
  h.container->dispose();
  h.reportSub.cancel();
  h.manager.reset();
  h.container.reset();
  ASSERT_TRUE(h.init().ok());
  auto restored = h.manager->activeDroneManager().value();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->nodeAddress(), NodeAddress(kAircraft));
  EXPECT_EQ(restored->drone().encryptionKey, stored[0].encryptionKey);
}

TEST(PairingTest, PairingTheActiveAircraftAgainBuildsANewLink) {
  PairingHarness h(false);
  ASSERT_TRUE(h.init().ok());
  ASSERT_TRUE(h.pair());
  auto first = h.manager->activeDroneManager().value();
  ASSERT_NE(first, nullptr);
  const QString firstKey = first->drone().encryptionKey;
  ASSERT_TRUE(h.pairing->registerAgain().ok());
  ASSERT_TRUE(h.advanceUntil([&] { return h.manager->activeDroneManager().value() != first; }, Millis(8000)));
  auto second = h.manager->activeDroneManager().value();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->disposed());
  EXPECT_NE(second->drone().encryptionKey, firstKey);
  EXPECT_EQ(h.manager->droneStorageService().getAllDrones().size(), 1u);
}

TEST(PairingTest, ARegistrationDuringAnUnpairingWaitsForItSoStoredAndActiveAgree) {
  PairingHarness h(true);
  h.answer = [](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
    if (info.id == kNodeConfigErase) return message(Ack(0, ""));
    return std::nullopt;
  };
  ASSERT_TRUE(h.init().ok());
  h.startPeer(kOldAircraft, kOldKeyHex);
  // The old aircraft's acknowledgement takes 2 s; the new aircraft registers meanwhile.
  FaultSchedule slow;
  slow.delay = 1.0;
  slow.delayBy = Millis(2000);
  h.peer->setOutboundFaults(slow);
  auto unpairing = std::make_shared<std::optional<Status>>();
  auto runner = [](Task<Status> t, std::shared_ptr<std::optional<Status>> out) -> Task<> {
    out->emplace(co_await std::move(t));
  };
  runner(h.manager->unregister(NodeAddress(kOldAircraft)), unpairing);
  ASSERT_TRUE(h.startPairing());
  ASSERT_TRUE(h.advanceUntil([&] { return unpairing->has_value(); }, Millis(8000)));
  ASSERT_TRUE((*unpairing)->ok()) << (*unpairing)->error()->format();
  ASSERT_TRUE(h.advanceUntil([&] { return h.pairing->phase() == PairingPeer::Phase::paired; }, Millis(8000)));
  auto active = h.manager->activeDroneManager().value();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->nodeAddress(), NodeAddress(kAircraft));
  auto stored = h.manager->droneStorageService().getAllDrones();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].nodeAddress, NodeAddress(kAircraft));
}

TEST(PairingTest, ARunThatTimesOutDuringTheHandoverStillAnswersTheAircraftItStored) {
  // The run ends after 1 s; the handover waits 2 s for an unpairing to finish.
  PairingHarness h(true, 1);
  h.answer = [](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
    if (info.id == kNodeConfigErase) return message(Ack(0, ""));
    return std::nullopt;
  };
  ASSERT_TRUE(h.init().ok());
  h.startPeer(kOldAircraft, kOldKeyHex);
  FaultSchedule slow;
  slow.delay = 1.0;
  slow.delayBy = Millis(2000);
  h.peer->setOutboundFaults(slow);
  auto runner = [](Task<Status> t) -> Task<> { (void)co_await std::move(t); };
  runner(h.manager->unregister(NodeAddress(kOldAircraft)));
  ASSERT_TRUE(h.startPairing());
  ASSERT_TRUE(h.advanceUntil([&] { return !h.manager->registrator().registrationActive().value(); }, Millis(3000)));
  EXPECT_NE(h.pairing->phase(), PairingPeer::Phase::paired);

  // The station stores and activates the new aircraft, and the aircraft learns its key.
  ASSERT_TRUE(h.advanceUntil([&] { return h.pairing->phase() == PairingPeer::Phase::paired; }, Millis(8000)));
  auto active = h.manager->activeDroneManager().value();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->nodeAddress(), NodeAddress(kAircraft));
  auto stored = h.manager->droneStorageService().getAllDrones();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].nodeAddress, NodeAddress(kAircraft));
  EXPECT_EQ(stored[0].encryptionKey.toUpper().toStdString(), h.pairing->nodeConfig()->nodeManetKey);
  EXPECT_EQ(active->drone().encryptionKey, stored[0].encryptionKey);
  EXPECT_FALSE(h.manager->registrator().registrationActive().value());
  ASSERT_TRUE(h.advanceUntil([&] { return !h.manager->registrator().routerRunning(); }, Millis(5000)));

  // It speaks on that key to the main link.
  h.pairing->linkPeer()->sendData(message(status(false)));
  EXPECT_TRUE(spinUntil([&] { return !active->droneController().transport().endpoints().empty(); }, 3000));
}

TEST(PairingTest, AStationThatStopsWhileTheNewAircraftIsStoredDoesNotKeepItUnanswered) {
  PairingHarness h(true);
  h.answer = [](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
    if (info.id == kNodeConfigErase) return message(Ack(0, ""));
    return std::nullopt;
  };
  ASSERT_TRUE(h.init().ok());
  h.startPeer(kOldAircraft, kOldKeyHex);
  FaultSchedule slow;
  slow.delay = 1.0;
  slow.delayBy = Millis(2000);
  h.peer->setOutboundFaults(slow);
  // The new aircraft's handover waits for the unpairing; the moment the unpairing ends
  // the handover starts storing, and right then the station stops.
  auto stopped = std::make_shared<bool>(false);
  auto unpairThenStop = [](ServiceManager* m, Task<Status> unpairing, std::shared_ptr<bool> done) -> Task<> {
    (void)co_await std::move(unpairing);
    auto disposing = m->dispose();
    co_await std::move(disposing);
    *done = true;
  };
  unpairThenStop(h.manager.get(), h.manager->unregister(NodeAddress(kOldAircraft)), stopped);
  ASSERT_TRUE(h.startPairing());
  ASSERT_TRUE(h.advanceUntil([&] { return *stopped; }, Millis(12000)));
  EXPECT_NE(h.pairing->phase(), PairingPeer::Phase::paired);

  // Not answered, so not kept: the next start restores no aircraft that lacks its key.
  h.container->dispose();
  h.reportSub.cancel();
  h.manager.reset();
  h.container.reset();
  ASSERT_TRUE(h.init().ok());
  EXPECT_EQ(h.manager->activeDroneManager().value(), nullptr);
  EXPECT_TRUE(h.manager->droneStorageService().getAllDrones().empty());
}

}  // namespace
