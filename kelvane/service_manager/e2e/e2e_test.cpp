// End to end: the real service manager on its default configuration (192.168.168.5, main
// link 9000, pairing 9001, video 30000) in a network namespace of its own, and a simulated
// aircraft at 192.168.168.20 in a second one, joined by a veth pair. The aircraft hears the
// real broadcast offer on port 8000, registers, and then flies on its new key: telemetry,
// an acknowledged arm command, the device description and video frames reaching the
// player; a restart restores it from the database (its key sealed there), and unpairing
// forgets it.
//
// Real clock and real sockets: every wait is bounded in real time. Needs root and
// iproute2; skipped with the reason elsewhere. Nothing is sent outside the two namespaces.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

#include "varsk_transport/src/aes_cipher.h"
#include "testkit/transport/aircraft_peer.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/log_capture.h"
#include "kelvane/service_manager/e2e/network_namespaces.h"
#include "testkit/pairing/pairing_peer.h"
#include "kelvane/service_manager/service_manager.h"
#include "testkit/video/test_clip.h"
#include "testkit/video/video_sender.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/status_text_gen.h"
#include "zelkora/types/manet/system_command_gen.h"
#include "zelkora/types/manet/vehicle_devices_description_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace {

const std::string kStationIp = "192.168.168.5";
const std::string kAircraftIp = "192.168.168.20";
constexpr uint32_t kAircraft = 0x0A0000F2;
constexpr uint8_t kHeartbeat = 1;
constexpr uint8_t kDescriptionRequest = 243;
constexpr uint8_t kNodeConfigErase = 55;

template <typename T>
QuelmoProtocolMessage message(T m) {
  return QuelmoProtocolMessage::of(T::messageId, std::move(m));
}

template <typename T>
std::optional<T> spun(Task<T> task, int maxMs) {
  auto r = spinTask(std::move(task), maxMs);
  return r.finished ? std::move(r.value) : std::nullopt;
}

VehicleDevicesDescription description() {
  VehicleDevicesDescription d;
  VehicleSensorDescription sensor;
  sensor.name = "imu0";
  d.sensors.push_back(sensor);
  return d;
}

// The station as the shell runs it, without screens: its own state container and the
// service manager on an application folder, every option at its production default but
// the gamepad layer (none: the test has no devices).
struct Station {
  QString folder;
  std::unique_ptr<StateContainer> container;
  std::unique_ptr<ServiceManager> manager;
  std::vector<UserErrorReport> reports;
  Subscription reportSub;

  Status start() {
    container = std::make_unique<StateContainer>(Clock::system());
    reportSub = container->reporter().listen([this](const UserErrorReport& r) { reports.push_back(r); });
    ServiceManagerOptions options;
    options.appSupportFolder = folder;
    options.gamepadChannelFactory = [] { return std::unique_ptr<GamepadChannel>(); };
    manager = std::make_unique<ServiceManager>(options);
    std::optional<Status> started = spun(manager->init(*container), 20000);
    if (!started) return makeInternalError("start-up did not finish");
    return *started;
  }

  void stop() {
    if (manager && !manager->disposed()) {
      EXPECT_TRUE(spinTask(manager->dispose(), 20000)) << "shut-down hung";
    }
    reportSub.cancel();
    if (container) container->dispose();
    manager.reset();
    container.reset();
  }

  ~Station() { stop(); }

  std::shared_ptr<DroneManager> active() { return manager->activeDroneManager().value(); }
};

// What the aircraft's link saw of the station.
struct AircraftLog {
  std::map<uint8_t, std::vector<MessageInfo>> requests;
  std::map<uint8_t, size_t> data;
  std::optional<Endpoint> stationFrom;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = NetworkNamespaces::unsupportedReason();
    if (!reason.empty()) GTEST_SKIP() << "End-to-end test skipped: " << reason;
    auto made = NetworkNamespaces::create(kStationIp, kAircraftIp);
    if (!made.ok()) GTEST_SKIP() << "End-to-end test skipped: network namespaces cannot be made here: "
                                 << made.error()->format();
    ns = std::move(made).value();
    Status entered = ns->enterStation();
    ASSERT_TRUE(entered.ok()) << entered.error()->format();
    ASSERT_TRUE(dir.isValid());
    station.folder = dir.path();
  }

  void TearDown() override {
    linkSub.cancel();
    station.stop();
    pairing.reset();
    // The namespaces go last, after every socket in them is closed.
    ns.reset();
  }

  // Opens every aircraft-side socket inside the aircraft's namespace.
  PeerSocketOpener aircraftOpener() {
    NetworkNamespaces* n = ns.get();
    return [n](const std::string& address, uint16_t port, bool broadcast) {
      Result<std::unique_ptr<QtDatagramSocket>> out = makeInternalError("not opened");
      n->inAircraft([&] { out = QtDatagramSocket::bind(address, port, broadcast); });
      return out;
    };
  }

  // The aircraft's answers: an Ack for every command and for the erase request, its
  // description for the description request.
  void answerOnLink(AircraftPeer& link) {
    link.setRequestHandler([](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
      if (info.id == kDescriptionRequest) return message(description());
      return message(Ack(0, ""));
    });
    linkSub.cancel();
    linkSub = link.receivedStream().listen([this](const AircraftPeer::Received& r) {
      log.stationFrom = r.from;
      if (r.messageClass == MessageClass::request) log.requests[r.messageInfo.id].push_back(r.messageInfo);
      if (r.messageClass == MessageClass::data) ++log.data[r.messageInfo.id];
    });
  }

  // The aircraft speaks until the station's link knows where it is.
  bool aircraftHeard(AircraftPeer& link, DroneManager& manager) {
    for (int i = 0; i < 20; ++i) {
      link.sendData(message(VehicleStatus()));
      if (spinUntil([&] { return !manager.droneController().transport().endpoints().empty(); }, 250)) return true;
    }
    return false;
  }

  std::unique_ptr<NetworkNamespaces> ns;
  LogCapture logCapture;
  QTemporaryDir dir;
  Station station;
  std::unique_ptr<PairingPeer> pairing;
  AircraftLog log;
  Subscription linkSub;
};

// The stored aircraft as written in the database file.
struct StoredRow {
  int64_t node = 0;
  std::string key;
};
std::vector<StoredRow> storedRows(const QString& folder) {
  std::vector<StoredRow> rows;
  sqlite3* db = nullptr;
  const std::string path = (folder + "/app.db").toStdString();
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT manet_address, encryption_key FROM registered_drones", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 1);
      rows.push_back({sqlite3_column_int64(st, 0), text ? reinterpret_cast<const char*>(text) : ""});
    }
  } else {
    ADD_FAILURE() << sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

TEST_F(EndToEnd, PairedOverTheNetworkFlownRestoredAfterARestartAndUnpaired) {
  // ---- start-up on the default configuration, in the station's namespace ----
  Status started = station.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  const AppConfig& config = station.manager->config();
  ASSERT_EQ(config.networkInterfaceIp.toStdString(), kStationIp);
  ASSERT_EQ(station.manager->udpRouter().localEndpoint(), (Endpoint{kStationIp, 9000}));
  ASSERT_EQ(station.manager->videoGateService().boundPort(), std::optional<uint16_t>(30000));
  EXPECT_EQ(station.active(), nullptr);
  // The network watch finds the configured address on the station's end of the pair.
  EXPECT_TRUE(spinUntil([&] { return station.manager->interfacePresent() == ServiceManager::InterfacePresence::present; },
                        5000));

  // ---- pairing by the real broadcast ----
  PairingPeer::Config pc;
  pc.self = NodeAddress(kAircraft);
  pc.offerAddress = "";  // any address: the broadcast is heard
  pc.offerPort = Registrator::kOfferPort;
  pc.linkAddress = kAircraftIp;
  pc.openSocket = aircraftOpener();
  auto made = PairingPeer::start(pc);
  ASSERT_TRUE(made.ok()) << made.error()->format();
  pairing = std::move(made).value();

  ASSERT_TRUE(spinTask(station.manager->registrator().start(), 5000));
  ASSERT_TRUE(station.manager->registrator().registrationActive().value());
  ASSERT_TRUE(spinUntil([&] { return pairing->phase() == PairingPeer::Phase::paired; }, 10000))
      << "offers heard: " << pairing->offers().size();
  ASSERT_FALSE(pairing->offers().empty());
  const PairingPeer::Offer offer = pairing->offers().front();
  EXPECT_EQ(offer.from, (Endpoint{kStationIp, 9001}));
  EXPECT_EQ(offer.manetEndpoint, kStationIp + ":9001");
  EXPECT_EQ(offer.station, NodeAddress(config.manetAddress));
  ASSERT_TRUE(pairing->nodeConfig());
  EXPECT_EQ(pairing->nodeConfig()->utmInetAddr, kStationIp + ":9000");

  // ---- activation ----
  std::shared_ptr<DroneManager> active = station.active();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->nodeAddress(), NodeAddress(kAircraft));
  const QString key = active->drone().encryptionKey;
  EXPECT_EQ(key.toUpper().toStdString(), pairing->nodeConfig()->nodeManetKey);
  ASSERT_EQ(station.manager->droneStorageService().getAllDrones().size(), 1u);
  AircraftPeer* link = pairing->linkPeer();
  ASSERT_NE(link, nullptr);
  answerOnLink(*link);
  ASSERT_TRUE(aircraftHeard(*link, *active));
  EXPECT_EQ(active->droneController().transport().endpoints().front().address, kAircraftIp);

  // ---- telemetry, both ways ----
  std::vector<VehiclePosition> positions;
  auto positionStream = active->droneController().getTelemetryStream<VehiclePosition>();
  ASSERT_TRUE(positionStream);
  Subscription positionSub = positionStream->listen([&](const VehiclePosition& p) { positions.push_back(p); });
  VehiclePosition position;
  position.lat = 473977420;
  position.lon = 85455940;
  position.alt_el = 4880;
  link->sendData(message(position));
  link->sendData(message(StatusText(1, VehicleStatusTextSeverity::info, "GPS fix")));
  ASSERT_TRUE(spinUntil([&] { return !positions.empty(); }, 3000));
  EXPECT_EQ(positions.front().lat, position.lat);
  EXPECT_EQ(positions.front().lon, position.lon);
  EXPECT_EQ(positions.front().alt_el, position.alt_el);
  EXPECT_TRUE(spinUntil(
      [&] { return active->droneController().totalStatusText().text().find("GPS fix\n") != std::string::npos; },
      3000));
  // The station's heartbeat (once a second) reaches the aircraft from the main link.
  EXPECT_TRUE(spinUntil([&] { return log.data[kHeartbeat] >= 2; }, 5000));
  EXPECT_EQ(log.stationFrom, (Endpoint{kStationIp, 9000}));
  // The device description is asked for and the answer lands in its holder.
  EXPECT_TRUE(spinUntil([&] { return station.manager->vehicleDevicesDescription().value().has_value(); }, 8000));
  EXPECT_EQ(station.manager->vehicleDevicesDescription().value(), std::optional(description()));

  // ---- an acknowledged arm command ----
  std::optional<Status> armed = spun(active->droneController().arm(FlightId{7}), 15000);
  ASSERT_TRUE(armed);
  EXPECT_TRUE(armed->ok()) << armed->error()->format();
  ASSERT_FALSE(log.requests[SystemCommand::messageId].empty());
  Decoded<SystemCommand> command =
      SystemCommand::deserialize(log.requests[SystemCommand::messageId].back().payload.view());
  ASSERT_TRUE(command.ok());
  EXPECT_EQ(command.message->cmd, SystemCommandType::arm_disarm);
  EXPECT_EQ(command.message->param0, 1);
  EXPECT_EQ(command.message->param1, 7);

  // The aircraft reports itself armed: manual control runs until it reports disarmed.
  // (A state arriving while the previous one is handled is dropped, so it repeats.)
  auto reportArmed = [&](bool on) {
    VehicleStatus s;
    if (on) s.flags.set(VehicleStatusFlags::armed);
    for (int i = 0; i < 40 && station.manager->manualControlActor().started() != on; ++i) {
      link->sendData(message(s));
      spinUntil([&] { return station.manager->manualControlActor().started() == on; }, 100);
    }
    return station.manager->manualControlActor().started() == on;
  };
  EXPECT_TRUE(reportArmed(true));
  EXPECT_TRUE(reportArmed(false));
  // The flight-data log records the active aircraft's streams.
  EXPECT_TRUE(station.container->ulgLogServiceProvider().service().isStarted());

  // ---- video frames reaching the player ----
  QVideoSink sink;
  station.manager->droneVideoController().setVideoSink(&sink);
  auto clip = encodeTestClipH264(320, 240, 12, 6);
  ASSERT_TRUE(clip.ok()) << clip.error()->format();
  Result<Bytes> keyBytes = decodeHexStrict(key.toStdString());
  ASSERT_TRUE(keyBytes.ok());
  auto cipher = AesGcmCipher::fromKey(keyBytes.value());
  ASSERT_TRUE(cipher.ok());
  VideoSender sender(VideoFragmenter(kAircraft, 0, cipher.value(), 1200), LinkFaults{}, 30000);
  sender.setGateAddress(QHostAddress(QString::fromStdString(kStationIp)));
  bool bound = false;
  ns->inAircraft([&] { bound = sender.bind(QHostAddress(QString::fromStdString(kAircraftIp))); });
  ASSERT_TRUE(bound);
  int64_t delivered = 0;
  auto* videoStream = station.manager->videoGateService().getVideoStream(NodeAddress(kAircraft), 0);
  ASSERT_NE(videoStream, nullptr);
  Subscription videoSub = videoStream->listen([&](const VideoData&) { ++delivered; });
  int64_t ts = 0;
  for (const auto& f : *clip) {
    sender.sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(f.data, f.keyFrame, ts)), ts);
    ts += 33'333;
    for (int round = 0; round < 10 && sender.unacknowledged() > 0; ++round) {
      spinUntil([&] { return sender.unacknowledged() == 0; }, 50);
      if (sender.unacknowledged() > 0) sender.resendUnacknowledged();
    }
  }
  EXPECT_TRUE(spinUntil([&] { return delivered == int64_t(clip->size()); }, 3000)) << delivered;
  EXPECT_GT(sender.acks().size(), 0u);  // the gate's acknowledgements come back over the pair
  EXPECT_TRUE(spinUntil([&] { return sink.videoFrame().size() == QSize(320, 240); }, 10000));
  EXPECT_EQ(station.manager->droneVideoController().videoSize().value(), (VideoSize{320, 240}));
  videoSub.cancel();
  positionSub.cancel();
  station.manager->droneVideoController().setVideoSink(nullptr);
  active.reset();

  // ---- restart: the aircraft comes back from the database, its key sealed there ----
  station.stop();
  std::vector<StoredRow> rows = storedRows(station.folder);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(uint32_t(rows[0].node), kAircraft);
  EXPECT_EQ(rows[0].key.rfind("sealed:", 0), 0u);
  EXPECT_EQ(QString::fromStdString(rows[0].key).indexOf(key, 0, Qt::CaseInsensitive), -1);
  log = AircraftLog{};

  started = station.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  active = station.active();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->nodeAddress(), NodeAddress(kAircraft));
  EXPECT_EQ(active->drone().encryptionKey, key);
  // The same aircraft, on the same key, is heard and answered again.
  ASSERT_TRUE(aircraftHeard(*link, *active));
  EXPECT_TRUE(spinUntil([&] { return station.manager->vehicleDevicesDescription().value().has_value(); }, 8000));
  EXPECT_TRUE(spinUntil([&] { return log.data[kHeartbeat] >= 1; }, 5000));

  // ---- unpairing: the aircraft is told to erase its configuration, then forgotten ----
  std::optional<Status> unpaired = spun(station.manager->unregister(NodeAddress(kAircraft)), 15000);
  ASSERT_TRUE(unpaired);
  EXPECT_TRUE(unpaired->ok()) << unpaired->error()->format();
  EXPECT_FALSE(log.requests[kNodeConfigErase].empty());
  EXPECT_EQ(station.active(), nullptr);
  EXPECT_TRUE(station.manager->droneStorageService().getAllDrones().empty());
  EXPECT_EQ(station.manager->videoGateService().getVideoStream(NodeAddress(kAircraft), 0), nullptr);
  active.reset();

  station.stop();
  EXPECT_TRUE(storedRows(station.folder).empty());
  started = station.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  EXPECT_EQ(station.active(), nullptr);
  // Neither the pairing key nor the link key ever reached the log.
  QString logText = QString::fromStdString(logCapture.text());
  EXPECT_FALSE(logText.isEmpty());
  EXPECT_FALSE(logText.contains(QString::fromStdString(offer.pairingKeyHex), Qt::CaseInsensitive))
      << offer.pairingKeyHex << "\n" << logText.toStdString();
  EXPECT_FALSE(logText.contains(key, Qt::CaseInsensitive));
  for (const auto& r : station.reports)
    if (r.kind == UserReportKind::error) ADD_FAILURE() << "reported: " << r.message.toStdString();
}

}  // namespace
