// The pairing state over the real service manager on 127.0.0.1: the stored aircraft
// listed, the pairing flag turned on by the page and off by the registrator's time-out,
// unpairing refused for another address and done for the active aircraft (which
// acknowledges the erase), and the go-to command's checks against the real aircraft.
#include <gtest/gtest.h>

#include "testkit/transport/aircraft_peer.h"
#include "testkit/station/service_manager_harness.h"
#include "kelvane/app/station/station.h"
#include "zelkora/types/manet/ack_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

using namespace smtest;

namespace {

const char* const kKeyHex = "5A1F00C3D2E1F0A9B8C7D6E5F4031221";
constexpr uint32_t kAircraft = 0x0A0000F2;
constexpr uint8_t kNodeConfigErase = 55;

struct WiringHarness : Harness {
  std::unique_ptr<AircraftPeer> peer;

  WiringHarness() {
    seed(loopbackConfig(), {drone(kAircraft, kKeyHex)});
    // Offers go to a quiet local port, never to the network's broadcast address.
    options.registratorOfferDestination = Endpoint{"127.0.0.1", uint16_t(freeUdpPort())};
  }

  void startPeer() {
    AircraftPeer::Config c;
    c.self = NodeAddress(kAircraft);
    c.station = NodeAddress(manager->config().manetAddress);
    c.keyHex = kKeyHex;
    c.clock = &clock;
    auto started = AircraftPeer::start(c);
    ASSERT_TRUE(started.ok());
    peer = std::move(started).value();
    peer->setStation(*manager->udpRouter().localEndpoint());
    peer->setRequestHandler([](const MessageInfo& info) -> std::optional<QuelmoProtocolMessage> {
      if (info.id == kNodeConfigErase) return QuelmoProtocolMessage::of(Ack::messageId, Ack(0, ""));
      return std::nullopt;
    });
    peer->sendData(QuelmoProtocolMessage::of(VehicleStatus::messageId, VehicleStatus{}));
    DroneManager& active = *manager->activeDroneManager().value();
    ASSERT_TRUE(spinUntil([&] { return !active.droneController().transport().endpoints().empty(); }, 3000));
  }

  void finish(Task<> task, Millis limit = Millis(10000)) {
    auto done = std::make_shared<bool>(false);
    auto runner = [](Task<> t, std::shared_ptr<bool> d) -> Task<> {
      co_await std::move(t);
      *d = true;
    };
    runner(std::move(task), done);
    EXPECT_TRUE(advanceUntil([&] { return *done; }, limit));
    flush();
  }
};

TEST(PairingWiringTest, TheRegistrationPageAndTheGotoCommandOverTheRealServiceManager) {
  WiringHarness h;
  ASSERT_TRUE(h.init().ok());
  h.startPeer();
  PairingState pairing(pairingStateInputs(*h.manager, GotoAircraftReadings{}), *h.container);
  std::unique_ptr<RegistrationPageState> page(pairing.makeRegistrationPage());
  EXPECT_EQ(page->droneAddressTexts(), QStringList({"A0000F2"}));

  // An active aircraft without a known position.
  h.reports.clear();
  h.finish(pairing.gotoCommand().executeGoto(47, 8, "GoTo target violates geofence rules"));
  EXPECT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"GoTo failed: no drone position available"});

  // Pairing runs until the registrator's 10 s time-out ends it.
  page->togglePairing();
  ASSERT_TRUE(spinUntil([&] { return page->registrationActive(); }, 3000));
  EXPECT_EQ(page->pairingButtonText(), QString("Registration active"));
  h.advance(Millis(10100));
  EXPECT_FALSE(page->registrationActive());
  EXPECT_EQ(page->pairingButtonText(), QString("Start registration"));

  h.reports.clear();
  h.finish(page->unregister(NodeAddress(kAircraft + 1)));
  EXPECT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"Failed to unregister drone"});
  EXPECT_TRUE(page->hasDrones());

  h.reports.clear();
  page->unregisterRow(0);
  ASSERT_TRUE(h.advanceUntil([&] { return !page->hasDrones(); }));
  h.flush();
  EXPECT_EQ(h.reportTexts(UserReportKind::info), std::vector<QString>{"Drone unregistered"});

  h.reports.clear();
  h.finish(pairing.gotoCommand().executeGoto(47, 8, "GoTo target violates geofence rules"));
  EXPECT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"No drone registered"});
  page.reset();
  pairing.dispose();
}

}  // namespace
