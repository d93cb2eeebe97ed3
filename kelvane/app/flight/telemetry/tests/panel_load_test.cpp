// The panel's cost on the event loop at the aircraft's full rate: the real panel QML in
// an offscreen window over the panel state, every section built and open, fed at the
// rates the station's holders change (status 50 Hz; link, traffic, devices and peer
// statistics 1 Hz; video gate 2 Hz) on the fake clock, one frame per status message.
// The same feed with the panel closed is the baseline; the figure printed is the
// difference, as thread CPU time per second of feed. No time is asserted.
#include <ctime>
#include <memory>

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "testkit/src/fake_clock.h"
#include "kelvane/app/flight/telemetry/state/flight_readouts.h"

using namespace std::chrono_literals;

namespace {

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct PanelFeed {
  FakeClock clock;
  ValueHolder<TelemetryQualityStats> quality{TelemetryQualityStats{}};
  StreamHolder<VehicleStatus> status;
  StreamHolder<NetworkStatus> network;
  StreamHolder<UdpTrafficStats> traffic;
  StreamHolder<VehicleDevicesDescription> description;
  StreamHolder<VehicleDevicesStatus> devices;
  StreamHolder<std::vector<VideoStreamStats>> video;
  StreamHolder<PeerStats> peers;
  TelemetryPanelState state{{&quality, &status, &network, &traffic, &description, &devices, &video, &peers}, clock};

  // One 20 ms step of feed number n.
  void step(int n) {
    VehicleStatus s;
    s.bat_v = uint16_t(16000 + n % 400);
    s.bat_c = int16_t(1200 + n % 90);
    s.bat_level = uint8_t(90 - n / 500);
    s.bat_temp = int16_t(3100 + n % 50);
    s.gnss_sats = uint8_t(18 + n % 3);
    s.gnss_pos_acc = uint16_t(20 + n % 7);
    s.throttle = uint8_t(48 + n % 5);
    s.motors_throttle = {uint8_t(47 + n % 3), uint8_t(49 - n % 3), 48, uint8_t(50 + n % 2)};
    status.addData(s);
    if (n % 50 == 0) {
      quality.set({97.0 + n % 3, 95.5 - n % 2});
      NetworkStatus net({NetworkInterface(NetworkInterfaceType::wifi, 1, 1, {NetworkInterfaceIp(Bytes{192, 168, 1, 20})},
                                          serializeToBytes(WifiStats(int8_t(30 - n % 4), -60, 1, 5.18e9)))});
      network.addData(net);
      traffic.addData({40000.0 + n, 2000.0, 1048576LL * n, 65536LL * n});
      devices.addData(VehicleDevicesStatus(3, 0b11, 0xFF, 0xFFFF, 0xFFFF, uint32_t(n % 2), 0xFFFF));
      peers.addData(PeerStats{n, n, 0, 0, n / 10, 0, n / 50, 0, n / 50, 0, 0});
    }
    if (n % 25 == 0) {
      video.addData({VideoStreamStats{.nodeAddress = 0x0A0000F2, .streamId = 1, .isActive = true,
                                      .minRoundtrip = uint32_t(12000 + n), .maxRoundtrip = 40000,
                                      .bitrate = uint32_t(4000000 + n * 10)}});
    }
    clock.advance(20ms);
  }
};

TEST(TelemetryPanelLoad, EventLoopTimePerSecondWithEverySectionOpen) {
  registerTelemetryQmlTypes();
  PanelFeed feed;
  VehicleDevicesDescription d;
  for (int i = 0; i < 12; ++i) d.sensors.emplace_back(uint8_t(1 + i % 7), uint8_t(i), "s" + std::to_string(i), 0, 1);
  for (int i = 0; i < 6; ++i) d.devices.emplace_back("device" + std::to_string(i));
  d.services = {VehicleDeviceDescription("video"), VehicleDeviceDescription("mavlink")};
  feed.description.addData(d);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Kelvane.Telemetry\nAllTelemetryPanel {}", QUrl());
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  QQuickWindow window;
  window.resize(340, 520);
  std::unique_ptr<QObject> object(
      component.createWithInitialProperties({{"panelState", QVariant::fromValue(&feed.state)}}));
  auto* panel = qobject_cast<QQuickItem*>(object.get());
  ASSERT_NE(panel, nullptr);
  panel->setParentItem(window.contentItem());
  // Build every section, not only those in view: the worst case.
  QObject* list = panel->findChild<QObject*>(QStringLiteral("telemetrySections"));
  ASSERT_NE(list, nullptr);
  list->setProperty("cacheBuffer", 100000);
  window.show();
  QCoreApplication::processEvents();
  for (int i = 0; i < TelemetryPanelState::kSections; ++i) feed.state.section(i)->setExpanded(true);

  constexpr int kSeconds = 10;
  auto run = [&](int from) {
    const double start = threadCpuMs();
    for (int n = from; n < from + kSeconds * 50; ++n) {
      feed.step(n);
      QCoreApplication::processEvents();
      (void)window.grabWindow();  // one frame per status message
    }
    return (threadCpuMs() - start) / kSeconds;
  };
  const double open = run(0);
  int built = 0;
  for (int i = 0; i < TelemetryPanelState::kSections; ++i) built += feed.state.section(i)->rowCount() > 0 ? 1 : 0;
  EXPECT_EQ(built, TelemetryPanelState::kSections);
  panel->setVisible(false);
  for (int i = 0; i < TelemetryPanelState::kSections; ++i) feed.state.section(i)->detach();
  const double closed = run(kSeconds * 50);
  std::printf("[ MEASURE  ] panel with %d sections open: %.1f ms/s of CPU, closed %.1f ms/s; the panel costs "
              "%.1f ms per second (%.2f %% of one core)\n",
              built, open, closed, open - closed, (open - closed) / 10.0);
}

}  // namespace
