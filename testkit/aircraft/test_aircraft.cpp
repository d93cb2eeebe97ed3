// A test aircraft for trying the real station by hand on a virtual screen, over loopback
// only (run both inside a network namespace that has nothing but a loopback).
//
//   kelvane_test_aircraft seed FOLDER   writes app.db in the station's application folder
//                                       FOLDER (e.g. $XDG_DATA_HOME/kelvane): the station
//                                       on 127.0.0.1 with fixed ports, and this aircraft
//                                       paired with its key
//   kelvane_test_aircraft fly [--video] the aircraft: position and status 10 times a
//                                       second, every command acknowledged (an arm or a
//                                       disarm is printed and then reported in the status,
//                                       with the flight the arm named), the device-
//                                       description request (the station's restart
//                                       probe) answered,
//                                       with --video the test clip at 30 frames a second
//                                       (on SIGUSR1 its video sender restarts alone, on
//                                       a new source port: numbering and stream time
//                                       from 0, the clip from its key frame),
//                                       with --sticks every change of the manual-control
//                                       values received printed as one line,
//                                       with --refuse-calibration every sensor
//                                       calibration acknowledged with an error, with
//                                       --edge read-outs at their limits (2.5 m below
//                                       the ground, heading 359.6 degrees, no GNSS fix,
//                                       falling, a full battery charging in the frost),
//                                       with --malformed, every 2 s, one data message of
//                                       every id whose payload no message of that id has
//                                       (three bytes 0xFF) and one cut to its half;
//                                       with --status-texts, as a faulty aircraft
//                                       repeating one in a loop, 500 status texts of
//                                       200 bytes a second;
//                                       a small
//                                       parameter table is read and set (printed);
//                                       a gimbal status 10 times a second that
//                                       follows the camera control, camera mode and
//                                       tracking received (test_aircraft_gimbal.h),
//                                       and the flight mode set mode named; each
//                                       tracking, camera-mode and flight-mode
//                                       command printed, and with --camera every
//                                       change of the camera control received
//                                       (zoom, gimbal set points, light mode)
//
// Test-only: no production target links it.
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "testkit/aircraft/test_aircraft_answers.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/transport/aircraft_peer.h"
#include "testkit/video/test_clip.h"
#include "testkit/video/video_sender.h"
#include "varsk_transport/src/aes_cipher.h"
#include "zelkora/types/manet/camera_manual_control_gen.h"
#include "zelkora/types/manet/status_text_gen.h"
#include "zelkora/types/manet/vehicle_manual_control_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

namespace {

constexpr uint32_t kAircraft = 0x0A0000F2;
constexpr const char* kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
constexpr uint16_t kTelemetryPort = 9000;
constexpr uint16_t kRegistratorPort = 9001;
constexpr uint16_t kVideoPort = 30000;

volatile std::sig_atomic_t videoRestartAsked = 0;
extern "C" void askVideoRestart(int) { videoRestartAsked = 1; }

template <typename T>
std::optional<T> finish(Task<T> task) {
  auto r = spinTask(std::move(task), 20000);
  if (!r.finished || !r.value) return std::nullopt;
  return std::move(*r.value);
}

int seed(const QString& folder) {
  Clock& clock = Clock::system();
  AppDatabaseOptions o;
  o.folder = folder;
  AppDatabase db(clock, o);
  auto opened = finish(db.initialize());
  if (!opened || !opened->ok()) {
    std::fprintf(stderr, "app.db could not be opened in %s\n", qPrintable(folder));
    return 1;
  }
  AppConfig c = AppConfig::defaults();
  c.networkInterfaceIp = QStringLiteral("127.0.0.1");
  c.telemetryListenPort = kTelemetryPort;
  c.registratorUdpPort = kRegistratorPort;
  c.videoGatePort = kVideoPort;
  AppConfigDbService configs(db.database(), clock);
  auto saved = finish(configs.saveConfig(c));
  DroneStorageService storage(db.database(), makePlatformDataProtector(folder));
  RegisteredDrone d;
  d.nodeAddress = NodeAddress(kAircraft);
  d.encryptionKey = QString::fromLatin1(kKeyHex);
  d.createdAt = QDateTime::currentDateTime();
  auto stored = finish(storage.saveDrone(d));
  (void)finish(db.close());
  if (!saved || !saved->ok() || !stored || !stored->ok()) {
    std::fprintf(stderr, "the configuration or the aircraft could not be stored\n");
    return 1;
  }
  std::printf("seeded %s\n", qPrintable(folder));
  return 0;
}

struct Flight {
  std::unique_ptr<AircraftPeer> peer;
  std::unique_ptr<VideoSender> video;
  TestAircraftCommands commands;
  int step = 0;
  bool edge = false;
  bool malformed = false;
  size_t clipFrame = 0;
  QElapsedTimer videoClock;  // the stream's time: real time since the first frame

  VehiclePosition position() const {
    VehiclePosition p;
    p.lat = 473977000 + step % 3;
    p.lon = 85456000;
    p.alt_el = 512000;
    p.alt_gnd = commands.armed ? 12340 : 0;
    p.att_q_ned = {30274, 0, 0, 12540};
    p.home_lla.lat = 473967000;
    p.home_lla.lon = 85456000;
    if (edge) {
      p.alt_gnd = -2500;
      p.alt_el = -41000;
      p.vel_ned = {0, 0, 1260};
      p.att_q_ned = {32767, 0, 0, -114};
    }
    return p;
  }
  VehicleStatus status() const {
    VehicleStatus s;
    if (commands.armed) s.flags.set(VehicleStatusFlags::armed);
    s.flight_id = commands.armed ? commands.flightId : 0;
    s.bat_v = 16420;
    s.bat_level = 76;
    s.gnss_fix = GnssSolutionType::rtk_fix;
    s.gnss_sats = 21;
    s.current_mode = commands.mode;
    if (edge) {
      s.gnss_fix = GnssSolutionType::none;
      s.gnss_sats = 0;
      s.bat_level = 100;
      s.bat_c = -310;
      s.bat_temp = -1250;
    }
    return s;
  }
  // A message of every id that its decoder cannot read: three bytes of 0xFF, and a real
  // position or status cut to its half under every id.
  void sendMalformed() {
    const VehicleStatus whole = status();
    Bytes half(whole.serializedSize());
    (void)whole.serialize(half);
    half.resize(half.size() / 2);
    for (int id = 1; id < 256; ++id) {
      peer->sendData(uint8_t(id), Bytes{0xFF, 0xFF, 0xFF});
      peer->sendData(uint8_t(id), half);
    }
  }
  void tick() {
    ++step;
    if (malformed && step % 20 == 0) sendMalformed();
    peer->sendData(QuelmoProtocolMessage::of(VehiclePosition::messageId, position()));
    peer->sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, status()));
    peer->sendData(QuelmoProtocolMessage::of(GimbalCameraStatus::messageId, commands.gimbal.status()));
  }
  // A new sender on a new port, as a restarted video process of the aircraft.
  bool startVideo() {
    auto key = decodeHexStrict(kKeyHex);
    auto cipher = AesGcmCipher::fromKey(key.value());
    video = std::make_unique<VideoSender>(VideoFragmenter(kAircraft, 0, cipher.value(), 1200), LinkFaults{}, kVideoPort);
    clipFrame = 0;
    videoClock.invalidate();
    return video->bind();
  }
  void frame() {
    if (videoRestartAsked) {
      videoRestartAsked = 0;
      if (!startVideo()) return;
      std::printf("video restarted\n");
      std::fflush(stdout);
    }
    const std::vector<EncodedFrame>& clip = testClip1080();
    if (clip.empty()) return;
    const EncodedFrame& f = clip[clipFrame];
    clipFrame = (clipFrame + 1) % clip.size();
    if (!videoClock.isValid()) videoClock.start();
    const int64_t videoUs = videoClock.nsecsElapsed() / 1000;
    video->sendFrame(VideoFragmenter::frameBytes(VideoFragmenter::h264Frame(f.data, f.keyFrame, videoUs)), videoUs);
    video->forgetUnacknowledged();
  }
};

int fly(bool withVideo, bool printSticks, bool printCamera, bool refuseCalibration, bool edge, bool malformed,
        bool statusTexts) {
  Flight flight;
  flight.edge = edge;
  flight.malformed = malformed;
  if (edge) {
    // Values no honest aircraft sends: not a number, infinite, far beyond a float's range
    // of digits, an unknown type, and values of the wrong length for their type.
    auto f32 = testAircraftNumberBytes<float>;
    auto f64 = testAircraftNumberBytes<double>;
    auto i32 = testAircraftNumberBytes<int32_t>;
    using T = ParameterValueType;
    const ParameterSpace user = ParameterSpace::user;
    std::vector<ParameterValue>& table = flight.commands.parameters;
    table.emplace_back("EDGE_NAN", T::float32, f32(std::numeric_limits<float>::quiet_NaN()), f32(0), user);
    table.emplace_back("EDGE_INF", T::float64, f64(-std::numeric_limits<double>::infinity()), f64(0), user);
    table.emplace_back("EDGE_HUGE", T::float64, f64(1e300), f64(-1e300), user);
    table.emplace_back("EDGE_TYPE", T(7), i32(5), i32(5), user);
    table.emplace_back("EDGE_SHORT", T::int32, Bytes{1, 2}, i32(0), user);
    table.emplace_back("EDGE_LONG", T::int32, f64(1e18), i32(0), user);
  }
  flight.commands.refuseCalibration = refuseCalibration;
  AircraftPeer::Config c;
  c.self = NodeAddress(kAircraft);
  c.station = NodeAddress(AppConfig::defaults().manetAddress);
  c.keyHex = kKeyHex;
  auto made = AircraftPeer::start(c);
  if (!made.ok()) {
    std::fprintf(stderr, "the aircraft's socket could not be opened\n");
    return 1;
  }
  flight.peer = std::move(made.value());
  flight.peer->setStation(Endpoint{"127.0.0.1", kTelemetryPort});
  flight.peer->setRequestHandler([&flight](const MessageInfo& m) {
    const int before = flight.commands.armOrDisarmCommands;
    std::optional<QuelmoProtocolMessage> answer = answerStationRequest(m, flight.commands);
    if (flight.commands.armOrDisarmCommands != before) {
      std::printf("%s received\n", flight.commands.armed ? "arm" : "disarm");
      std::fflush(stdout);
    } else if (m.id == SystemCommand::messageId) {
      auto command = SystemCommand::deserialize(m.payload.view());
      if (command.ok() && command.message->cmd == SystemCommandType::set_mode) {
        std::printf("set_mode %d received\n", int(command.message->param0));
        std::fflush(stdout);
      } else if (command.ok() && command.message->cmd == SystemCommandType::set_camera_mode) {
        std::printf("set_camera_mode %s received\n", toString(flight.commands.gimbal.mode).c_str());
        std::fflush(stdout);
      } else if (command.ok()) {
        std::printf("command %s received\n", command.message->toString().c_str());
        std::fflush(stdout);
      }
    } else if (m.id == StartTracking::messageId) {
      auto track = StartTracking::deserialize(m.payload.view());
      if (track.ok()) std::printf("tracking %s received\n", track.message->toString().c_str());
      std::fflush(stdout);
    } else if (m.id == ParameterUpdate::messageId) {
      auto update = ParameterUpdate::deserialize(m.payload.view());
      if (update.ok()) {
        auto value = ParameterValue::deserialize(ByteView(update.message->params));
        if (value.ok()) std::printf("parameter set %s\n", value.message->toString().c_str());
        std::fflush(stdout);
      }
    }
    return answer;
  });
  std::optional<std::array<int16_t, 4>> lastSticks;
  std::optional<CameraManualControl> lastCamera;
  Subscription controls = flight.peer->receivedStream().listen([&](const AircraftPeer::Received& r) {
    if (r.messageInfo.id == CameraManualControl::messageId) {
      auto m = CameraManualControl::deserialize(r.messageInfo.payload.view());
      if (!m.ok()) return;
      flight.commands.gimbal.take(*m.message);
      if (!printCamera || (lastCamera && *lastCamera == *m.message)) return;
      lastCamera = *m.message;
      std::printf("camera %s\n", m.message->toString().c_str());
      std::fflush(stdout);
      return;
    }
    if (!printSticks || r.messageInfo.id != VehicleManualControl::messageId) return;
    auto m = VehicleManualControl::deserialize(r.messageInfo.payload.view());
    if (!m.ok() || (lastSticks && *lastSticks == m.message->controls)) return;
    lastSticks = m.message->controls;
    std::printf("sticks %s\n", m.message->toString().c_str());
    std::fflush(stdout);
  });
  QTimer telemetry, frames, texts;
  QObject::connect(&telemetry, &QTimer::timeout, [&] { flight.tick(); });
  telemetry.start(100);
  uint32_t textNumber = 0;
  if (statusTexts) {
    const std::string repeated = "Calibration failed: sensor 3 not responding, retrying " + std::string(145, '.');
    QObject::connect(&texts, &QTimer::timeout, [&flight, &textNumber, repeated] {
      for (int i = 0; i < 5; ++i)
        flight.peer->sendData(QuelmoProtocolMessage::of(
            StatusText::messageId, StatusText(textNumber++, VehicleStatusTextSeverity::warning, repeated)));
    });
    texts.setTimerType(Qt::PreciseTimer);
    texts.start(10);
  }
  if (withVideo) {
    std::signal(SIGUSR1, askVideoRestart);
    if (!flight.startVideo()) {
      std::fprintf(stderr, "the video socket could not be opened\n");
      return 1;
    }
    QObject::connect(&frames, &QTimer::timeout, [&] { flight.frame(); });
    frames.setTimerType(Qt::PreciseTimer);
    frames.start(33);
  }
  std::printf("flying\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 3 && args[1] == QStringLiteral("seed")) return seed(args[2]);
  if (args.size() >= 2 && args[1] == QStringLiteral("fly")) {
    return fly(args.contains(QStringLiteral("--video")), args.contains(QStringLiteral("--sticks")),
               args.contains(QStringLiteral("--camera")), args.contains(QStringLiteral("--refuse-calibration")), args.contains(QStringLiteral("--edge")),
               args.contains(QStringLiteral("--malformed")), args.contains(QStringLiteral("--status-texts")));
  }
  std::fprintf(stderr, "usage: kelvane_test_aircraft seed FOLDER | fly [--video] [--sticks] [--camera] [--refuse-calibration] [--edge] [--malformed] [--status-texts]\n");
  return 2;
}
