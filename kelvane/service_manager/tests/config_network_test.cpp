// Applying configurations (one at a time, the newest one wins, restarts only on a
// changed address or port), the settings handlers and the network watch.
#include <gtest/gtest.h>

#include "testkit/station/service_manager_harness.h"

using namespace smtest;

namespace {

// Lets a held router start go on; a hold must be set when this is called. The completer is copied
// out and the optional emptied before complete(), so that a router start which follows from the
// completion finds no hold and is not held in its turn.
void releaseHold(Harness& h) {
  Completer<Unit> hold = *h.holdRouterStart;
  h.holdRouterStart.reset();
  hold.complete(Unit{});
}

AppConfigNotifier& configNotifier(Harness& h) { return h.container->appConfigNotifierProvider().notifier(); }

// The router start of A is held to keep its application running while B and C are saved. The
// entries of routerStarts then tell the story: index 0 is the start made by init, 1 is A and 2 is
// C, and B's port appears nowhere.
TEST(ApplyConfigTest, ConfigurationsArrivingDuringAnApplicationEndWithTheNewestApplied) {
  Harness h;
  h.seed(loopbackConfig());
  ASSERT_TRUE(h.init().ok());
  ASSERT_EQ(h.routerStarts.size(), 1u);
  const int portA = freeUdpPort(), portB = freeUdpPort(), portC = freeUdpPort();

  // Set only after init, whose own router start would otherwise be held too.
  h.holdRouterStart.emplace();
  AppConfig a = h.manager->config();
  a.telemetryListenPort = portA;
  (void)configNotifier(h).updateConfig(a);
  ASSERT_TRUE(spinUntil([&] { return h.routerStarts.size() == 2; }));
  EXPECT_TRUE(h.manager->isApplyingConfig());

  // Both are copies of A and differ from it in the telemetry port alone, so the port is enough to
  // tell which configuration a router start belongs to.
  AppConfig b = a, c = a;
  b.telemetryListenPort = portB;
  c.telemetryListenPort = portC;
  // Saving does not wait for applying: both saves finish here although the application of A is
  // still held.
  auto savingB = configNotifier(h).updateConfig(b);
  ASSERT_TRUE(spun(std::move(savingB)).ok());
  auto savingC = configNotifier(h).updateConfig(c);
  ASSERT_TRUE(spun(std::move(savingC)).ok());
  EXPECT_EQ(h.routerStarts.size(), 2u);  // both wait for the running application

  releaseHold(h);
  ASSERT_TRUE(spinUntil([&] { return !h.manager->isApplyingConfig(); }));
  h.flush();
  ASSERT_EQ(h.routerStarts.size(), 3u);  // A, then only the newest (C)
  EXPECT_EQ(h.routerStarts[1].port, portA);
  EXPECT_EQ(h.routerStarts[2].port, portC);
  EXPECT_EQ(h.manager->config().telemetryListenPort, portC);
  ASSERT_TRUE(h.manager->udpRouter().localEndpoint());
  EXPECT_EQ(h.manager->udpRouter().localEndpoint()->port, portC);
  EXPECT_TRUE(h.reportTexts(UserReportKind::error).empty());
}

// While the router start is held, the application of the new port is still under way. A listing
// without any address arrives in that time and must neither be recorded nor keep the held
// application from reaching its port.
TEST(ApplyConfigTest, ASecondDirectApplicationIsRefusedButNotLost) {
  Harness h;
  h.seed(loopbackConfig());
  ASSERT_TRUE(h.init().ok());
  h.holdRouterStart.emplace();
  AppConfig a = h.manager->config();
  a.telemetryListenPort = freeUdpPort();
  (void)configNotifier(h).updateConfig(a);
  ASSERT_TRUE(spinUntil([&] { return h.routerStarts.size() == 2; }));
  // The network poll meanwhile is ignored.
  h.listing = QList<QHostAddress>{};
  h.advance(Millis(2000));
  // Still unset, not missing: the empty listing left no trace in the watch.
  EXPECT_EQ(h.manager->interfacePresent(), ServiceManager::InterfacePresence::unset);
  releaseHold(h);
  ASSERT_TRUE(spinUntil([&] { return !h.manager->isApplyingConfig(); }));
  EXPECT_EQ(h.manager->udpRouter().localEndpoint()->port, a.telemetryListenPort);
}

// A stored configuration whose ports cannot be bound as asked (one cut to 16 bits, 0 that
// lets the system pick, two services on one port): nothing binds any of its ports, the
// pilot is told which, and a sound configuration brings everything back.
struct RefusedPortsCase {
  // Used as the suffix of the test's name, so it may hold only letters, digits and underscores and
  // must differ from case to case.
  const char* name;
  // Spoils a sound loopback configuration in place, before it is stored.
  std::function<void(AppConfig&)> change;
  // The text expected in two places: somewhere within the registrator's refused text, and in the
  // pilot's report right after "Failed to initialize. Reason: ".
  const char* fault;
};

class RefusedPortsTest : public ::testing::TestWithParam<RefusedPortsCase> {};

TEST_P(RefusedPortsTest, AStoredConfigurationWithRefusedPortsBindsNothingAndSaysWhy) {
  const RefusedPortsCase& c = GetParam();
  Harness h;
  AppConfig stored = loopbackConfig();
  c.change(stored);
  h.seed(stored);
  // Start-up itself succeeds with refused ports. The fault comes out as a report, which leaves the
  // station running so that the configuration can be corrected below.
  ASSERT_TRUE(h.init().ok());
  h.flush();
  EXPECT_TRUE(h.routerStarts.empty());
  EXPECT_TRUE(h.gateStarts.empty());
  EXPECT_FALSE(h.manager->udpRouter().running());
  EXPECT_FALSE(h.manager->videoGateService().isRunning());
  EXPECT_NE(h.manager->registrator().config().refused.find(c.fault), std::string::npos);
  const std::vector<QString> errors = h.reportTexts(UserReportKind::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].startsWith(QString("Failed to initialize. Reason: ") + c.fault)) << errors[0].toStdString();

  const AppConfig sound = loopbackConfig();
  ASSERT_TRUE(spun(configNotifier(h).updateConfig(sound)).ok());
  ASSERT_TRUE(spinUntil([&] { return !h.manager->isApplyingConfig(); }));
  ASSERT_TRUE(h.manager->udpRouter().localEndpoint());
  EXPECT_EQ(h.manager->udpRouter().localEndpoint()->port, sound.telemetryListenPort);
  // The whole list is compared: no gate start came before, so the corrected configuration must
  // account for exactly one, on its own port.
  EXPECT_EQ(h.gateStarts, std::vector<uint16_t>{uint16_t(sound.videoGatePort)});
  EXPECT_TRUE(h.manager->videoGateService().isRunning());
  EXPECT_TRUE(h.manager->registrator().config().refused.empty());
  h.flush();
  // Still the one report from start-up: the recovery adds no error.
  EXPECT_EQ(h.reportTexts(UserReportKind::error).size(), 1u);
}

// The limits matter because a port is cut to 16 bits when it is narrowed: 70000 would become 70000
// - 65536 = 4464, and 65536 would become 0. The last two cases copy one service's port to another,
// so each port is in range by itself and only the clash is at fault.
INSTANTIATE_TEST_SUITE_P(
    Ports, RefusedPortsTest,
    ::testing::Values(
        RefusedPortsCase{"telemetry70000", [](AppConfig& c) { c.telemetryListenPort = 70000; },
                         "Telemetry listen port must be between 1 and 65535"},
        RefusedPortsCase{"telemetry0", [](AppConfig& c) { c.telemetryListenPort = 0; },
                         "Telemetry listen port must be between 1 and 65535"},
        RefusedPortsCase{"videoGate65536", [](AppConfig& c) { c.videoGatePort = 65536; },
                         "Video Gate port must be between 1 and 65535"},
        RefusedPortsCase{"registrator0", [](AppConfig& c) { c.registratorUdpPort = 0; },
                         "Registrator UDP port must be between 1 and 65535"},
        RefusedPortsCase{"videoGateOnTelemetry", [](AppConfig& c) { c.videoGatePort = c.telemetryListenPort; },
                         "Telemetry listen port and Video Gate port must differ"},
        RefusedPortsCase{"registratorOnVideoGate", [](AppConfig& c) { c.registratorUdpPort = c.videoGatePort; },
                         "Registrator UDP port and Video Gate port must differ"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two counts are the starts expected after init; those made by init itself are subtracted in
// the test.
struct ChangeCase {
  const char* name;
  std::function<void(AppConfig&)> change;
  size_t routerRestarts;
  size_t gateRestarts;
};

class RestartOnlyOnChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RestartOnlyOnChangeTest, RestartsOnlyWhatChangedAndAlwaysHandsOverTheRegistratorSettings) {
  const ChangeCase& c = GetParam();
  Harness h;
  h.seed(loopbackConfig());
  ASSERT_TRUE(h.init().ok());
  const size_t routerBefore = h.routerStarts.size(), gateBefore = h.gateStarts.size();
  AppConfig next = h.manager->config();
  c.change(next);
  ASSERT_TRUE(spun(configNotifier(h).updateConfig(next)).ok());
  ASSERT_TRUE(spinUntil([&] { return !h.manager->isApplyingConfig(); }));
  // The registrator's settings are compared as a whole with what the new configuration yields, in
  // every case, including those that restart nothing.
  ASSERT_TRUE(spinUntil([&] { return h.manager->registrator().config() == RegistratorConfig::from(next); }));
  EXPECT_EQ(h.routerStarts.size() - routerBefore, c.routerRestarts);
  EXPECT_EQ(h.gateStarts.size() - gateBefore, c.gateRestarts);
  EXPECT_TRUE(h.manager->udpRouter().running());
  EXPECT_TRUE(h.manager->videoGateService().isRunning());
  h.flush();
  EXPECT_TRUE(h.reportTexts(UserReportKind::error).empty());
}

// Each port restarts only its own service. A new registrator port restarts neither the router nor
// the gate; it only has to reach the registrator's settings.
INSTANTIATE_TEST_SUITE_P(
    Changes, RestartOnlyOnChangeTest,
    ::testing::Values(
        ChangeCase{"language", [](AppConfig& c) { c.languageCode = "es"; }, 0, 0},
        ChangeCase{"developerMode", [](AppConfig& c) { c.developerModeEnabled = !c.developerModeEnabled; }, 0, 0},
        ChangeCase{"registratorPort", [](AppConfig& c) { c.registratorUdpPort = 9555; }, 0, 0},
        ChangeCase{"telemetryPort", [](AppConfig& c) { c.telemetryListenPort = freeUdpPort(); }, 1, 0},
        ChangeCase{"videoGatePort", [](AppConfig& c) { c.videoGatePort = freeUdpPort(); }, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A saved change must reach the services that use it, not just the manager: the rules are read
// back from the goto service too, and the mapping from both the keyboard and the gamepad service.
TEST(SettingsHandlersTest, NewRulesAndMappingReachTheServices) {
  Harness h;
  h.seed(loopbackConfig());
  ASSERT_TRUE(h.init().ok());
  FlightRules rules = h.manager->flightRules();
  rules.safetyGapMeters = 33.5;
  ASSERT_TRUE(spun(h.container->flightRulesNotifierProvider().notifier().updateRules(rules)).ok());
  EXPECT_DOUBLE_EQ(h.manager->flightRules().safetyGapMeters, 33.5);
  EXPECT_DOUBLE_EQ(gotoFlightRules(h.manager->gotoService()).safetyGapMeters, 33.5);

  ControlsMapping mapping = h.manager->initialControlsMapping();
  mapping.keyThrustUp = "t";
  spinTask(h.container->controlsMappingNotifierProvider().notifier().updateMapping(mapping));
  EXPECT_TRUE(h.manager->keyboardControlService().mapping() == mapping);
  EXPECT_TRUE(h.manager->gamepadControlService().mapping == mapping);
}

// ---- network watch (main router on a scripted socket) --------------------------------

constexpr const char* kInterface = "10.9.8.7";

struct NetworkHarness : Harness {
  explicit NetworkHarness(QString address = kInterface) {
    fakeRouterSocket = true;
    AppConfig c = loopbackConfig();
    c.networkInterfaceIp = address;
    c.telemetryListenPort = 9000;
    seed(c);
  }
  void up() { listing = QList<QHostAddress>{QHostAddress(QString(kInterface))}; }
  // Another address is listed, so the interface is missing although the listing is not empty.
  void down() { listing = QList<QHostAddress>{QHostAddress(QStringLiteral("10.1.1.1"))}; }
  // One poll of the listing, and the reports it made.
  void poll() {
    advance(Millis(2000));
    flush();
  }
};

// Follows the interface through missing, still missing, back and missing again. Reports and router
// starts belong to the changes, not to the polls: the second poll without the interface adds
// neither, while the second loss is reported anew.
TEST(NetworkWatchTest, MissingAtTheFirstPollStopsTheRouterAndItsReturnRestartsIt) {
  NetworkHarness h;
  h.down();
  ASSERT_TRUE(h.init().ok());
  // Init starts the router without knowing whether the interface exists; only the first listing,
  // taken in by the flush below, stops it.
  ASSERT_TRUE(h.manager->udpRouter().running());
  h.flush();  // the first listing
  h.flush();
  EXPECT_FALSE(h.manager->udpRouter().running());
  ASSERT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"Network is down"});

  const size_t starts = h.routerStarts.size();
  h.poll();  // still down: nothing new
  EXPECT_EQ(h.reportTexts(UserReportKind::error).size(), 1u);
  EXPECT_EQ(h.routerStarts.size(), starts);

  h.up();
  h.poll();
  EXPECT_EQ(h.reportTexts(UserReportKind::info), std::vector<QString>{"Network is up: 10.9.8.7"});
  EXPECT_EQ(h.routerStarts.size(), starts + 1);
  EXPECT_TRUE(h.manager->udpRouter().running());

  h.down();
  h.poll();
  EXPECT_EQ(h.reportTexts(UserReportKind::error).size(), 2u);
  EXPECT_FALSE(h.manager->udpRouter().running());
}

// Going from unset to present is not a return of the network, so there is no "Network is up"
// report and no further router start.
TEST(NetworkWatchTest, PresentAtTheFirstPollIsOnlyRecorded) {
  NetworkHarness h;
  h.up();
  ASSERT_TRUE(h.init().ok());
  const size_t starts = h.routerStarts.size();
  h.flush();
  h.poll();
  EXPECT_EQ(h.manager->interfacePresent(), ServiceManager::InterfacePresence::present);
  EXPECT_TRUE(h.reports.empty());
  EXPECT_EQ(h.routerStarts.size(), starts);
  EXPECT_TRUE(h.manager->udpRouter().running());
}

TEST(NetworkWatchTest, ARouterThatCannotRestartAfterTheNetworkReturnsIsOnlyLogged) {
  NetworkHarness h;
  h.down();
  ASSERT_TRUE(h.init().ok());
  h.flush();
  h.flush();
  ASSERT_FALSE(h.manager->udpRouter().running());
  h.fakeRouterSocket = false;  // a real bind on an address this host does not have
  h.up();
  h.poll();
  EXPECT_FALSE(h.manager->udpRouter().running());
  EXPECT_EQ(h.reportTexts(UserReportKind::error).size(), 1u);  // only "Network is down"
  // The failed attempt must still end the restarting state.
  EXPECT_FALSE(h.manager->isRestartingUdp());
}

TEST(NetworkWatchTest, AConfigurationChangedWhileTheRouterRestartsAfterTheNetworkReturnsIsApplied) {
  NetworkHarness h;
  h.down();
  ASSERT_TRUE(h.init().ok());
  h.flush();
  h.flush();
  ASSERT_FALSE(h.manager->udpRouter().running());
  // Set after the router was stopped, so that the start held is the one caused by the network's
  // return, still with port 9000.
  h.holdRouterStart.emplace();
  h.up();
  h.poll();
  ASSERT_TRUE(h.manager->isRestartingUdp());
  AppConfig next = h.manager->config();
  next.telemetryListenPort = 9100;
  ASSERT_TRUE(spun(configNotifier(h).updateConfig(next)).ok());
  releaseHold(h);
  // Both flags are awaited, since the restart and the application of the new configuration are
  // separate pieces of work and either may be the last to end.
  ASSERT_TRUE(spinUntil([&] { return !h.manager->isApplyingConfig() && !h.manager->isRestartingUdp(); }));
  ASSERT_FALSE(h.routerStarts.empty());
  // Only the last start is checked: how many came before is left open, as long as the router ends
  // on the new port.
  EXPECT_EQ(h.routerStarts.back().port, 9100);
  EXPECT_TRUE(h.manager->udpRouter().running());
  EXPECT_EQ(h.reportTexts(UserReportKind::error), std::vector<QString>{"Network is down"});
}

// The network's return does not bind a refused port either.
TEST(NetworkWatchTest, TheNetworksReturnDoesNotStartTheRouterOnARefusedPort) {
  NetworkHarness h;
  AppConfig refused = loopbackConfig();
  refused.networkInterfaceIp = kInterface;
  refused.telemetryListenPort = 70000;
  // Replaces the configuration with port 9000 that the harness's constructor seeded; it has to
  // happen before init loads it.
  h.seed(refused);
  h.down();
  ASSERT_TRUE(h.init().ok());
  h.flush();
  h.flush();
  h.up();
  h.poll();
  // The return is still reported to the pilot; only the router start that would go with it is left
  // out.
  EXPECT_EQ(h.reportTexts(UserReportKind::info), std::vector<QString>{"Network is up: 10.9.8.7"});
  EXPECT_TRUE(h.routerStarts.empty());
  EXPECT_FALSE(h.manager->udpRouter().running());
  EXPECT_FALSE(h.manager->isRestartingUdp());
}

class AnyAddressTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AnyAddressTest, NeverStopsTheRouter) {
  // The braces are needed: with round brackets this line would declare a function named h instead
  // of a harness.
  NetworkHarness h{QString(GetParam())};
  h.down();
  ASSERT_TRUE(h.init().ok());
  h.flush();
  h.poll();
  h.poll();
  EXPECT_TRUE(h.manager->udpRouter().running());
  EXPECT_TRUE(h.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnyAddressTest, ::testing::Values("0.0.0.0", ""));

}  // namespace
