#pragma once
// A service manager on a fresh application folder, its state container and a fake clock.
// Folders, the clock, the gamepad layer (none), the network listing and the restarts of
// the router and the video gate are under the test's control; the database, the sockets
// on 127.0.0.1 and the SQLite worker are real, and every wait for them is bounded in real
// time.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/transport/fake_datagram_socket.h"
#include "varsk_transport/src/udp/qt_datagram_socket.h"
#include "kelvane/service_manager/service_manager.h"

namespace smtest {

// A UDP port that was free a moment ago.
inline int freeUdpPort() {
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  return s.localPort();
}

// A configuration for loopback tests: every socket on 127.0.0.1, on three different
// ports that were free a moment ago (held together while they are picked, on every
// address since the video gate binds them all). A configuration never asks for port 0.
inline AppConfig loopbackConfig() {
  QUdpSocket telemetry, registrator, videoGate;
  telemetry.bind(QHostAddress::AnyIPv4, 0);
  registrator.bind(QHostAddress::AnyIPv4, 0);
  videoGate.bind(QHostAddress::AnyIPv4, 0);
  AppConfig c = AppConfig::defaults();
  c.networkInterfaceIp = QStringLiteral("127.0.0.1");
  c.telemetryListenPort = telemetry.localPort();
  c.registratorUdpPort = registrator.localPort();
  c.videoGatePort = videoGate.localPort();
  return c;
}

template <typename T>
T spun(Task<T> task, int maxMs = 10000) {
  auto r = spinTask(std::move(task), maxMs);
  EXPECT_TRUE(r.finished) << "task did not finish in time";
  if (!r.value) return T(makeInternalError("task did not finish"));
  return std::move(*r.value);
}

struct Harness {
  QTemporaryDir dir;
  FakeClock clock;
  std::shared_ptr<DataProtector> protector;
  // What the network listing gives (none: the listing fails).
  std::optional<QList<QHostAddress>> listing = QList<QHostAddress>{};
  std::unique_ptr<StateContainer> container;
  std::unique_ptr<ServiceManager> manager;
  std::vector<UserErrorReport> reports;
  Subscription reportSub;
  ServiceManagerOptions options;

  // Restarts as the manager asked for them.
  std::vector<UDPConfig> routerStarts;
  std::vector<uint16_t> gateStarts;
  // While set, a router start waits until the test completes it.
  std::optional<Completer<Unit>> holdRouterStart;
  // Main router on a scripted socket instead of a real one.
  bool fakeRouterSocket = false;
  std::vector<FakeDatagramSocket*> fakeSockets;

  Harness() {
    EXPECT_TRUE(dir.isValid());
    protector = std::make_shared<FileDataProtector>(dir.filePath("data-protection.key"));
    options.appSupportFolder = dir.path();
    options.clock = &clock;
    options.dataProtector = protector;
    options.gamepadChannelFactory = [] { return std::unique_ptr<GamepadChannel>(); };
    options.startRouter = [this](UDPRouter& router, UDPConfig config) { return startRouter(this, &router, config); };
    options.startVideoGate = [this](VideoGateService& gate, VideoGateConfig config) {
      gateStarts.push_back(config.video_gate_port);
      return readyStatus(gate.start(config));
    };
    options.routerSocketFactory = [this](const UDPConfig& config, bool broadcast)
        -> Result<std::unique_ptr<DatagramSocket>> {
      if (!fakeRouterSocket) {
        auto real = QtDatagramSocket::bind(config.address, config.port, broadcast);
        if (!real.ok()) return real.error();
        return std::unique_ptr<DatagramSocket>(std::move(real).value());
      }
      auto socket = std::make_unique<FakeDatagramSocket>();
      fakeSockets.push_back(socket.get());
      return std::unique_ptr<DatagramSocket>(std::move(socket));
    };
  }

  ~Harness() {
    reportSub.cancel();
    if (manager && !manager->disposed()) spinTask(manager->dispose());
    if (container) container->dispose();
    manager.reset();
    container.reset();
  }

  static Task<Status> readyStatus(Status s) { co_return s; }
  static Task<Status> startRouter(Harness* h, UDPRouter* router, UDPConfig config) {
    h->routerStarts.push_back(config);
    if (h->holdRouterStart) {
      auto waiting = h->holdRouterStart->wait();
      (void)co_await std::move(waiting);
    }
    co_return router->start(config);
  }

  // Writes records into the application folder's database before the manager starts.
  void seed(std::optional<AppConfig> config, std::vector<RegisteredDrone> drones = {}) {
    AppDatabaseOptions o;
    o.folder = dir.path();
    AppDatabase db(clock, o);
    ASSERT_TRUE(spun(db.initialize()).ok());
    if (config) {
      AppConfigDbService configs(db.database(), clock);
      ASSERT_TRUE(spun(configs.saveConfig(*config)).ok());
    }
    DroneStorageService storage(db.database(), protector);
    for (auto& d : drones) {
      Status saved = spun(storage.saveDrone(d));
      ASSERT_TRUE(saved.ok()) << saved.error()->format();
    }
    ASSERT_TRUE(spun(db.close()).ok());
  }

  void make() {
    StateContainerOptions co;
    co.networkAddressLister = [this] { return listing; };
    container = std::make_unique<StateContainer>(clock, co);
    reportSub = container->reporter().listen([this](const UserErrorReport& r) { reports.push_back(r); });
    manager = std::make_unique<ServiceManager>(options);
  }

  Status init() {
    if (!manager) make();
    return spun(manager->init(*container));
  }

  // Lets reports and zero-delay timers through.
  void flush() {
    clock.advance(Millis(0));
    QCoreApplication::processEvents();
    clock.advance(Millis(0));
  }

  // Advances the fake clock in 100 ms steps, letting sockets and the worker run.
  void advance(Millis total) {
    for (Millis t{0}; t < total; t += Millis(100)) {
      clock.advance(Millis(100));
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }

  // Advances until the condition holds or the fake time runs out.
  bool advanceUntil(const std::function<bool()>& done, Millis limit = Millis(10000)) {
    for (Millis t{0}; !done() && t < limit; t += Millis(100)) {
      clock.advance(Millis(100));
      spinUntil(done, 20);
    }
    return done();
  }

  std::vector<QString> reportTexts(UserReportKind kind) const {
    std::vector<QString> out;
    for (auto& r : reports)
      if (r.kind == kind) out.push_back(r.message);
    return out;
  }
};

inline RegisteredDrone drone(uint32_t node, QString keyHex) {
  RegisteredDrone d;
  d.nodeAddress = NodeAddress(node);
  d.encryptionKey = std::move(keyHex);
  d.createdAt = QDateTime::currentDateTime();
  return d;
}

}  // namespace smtest
