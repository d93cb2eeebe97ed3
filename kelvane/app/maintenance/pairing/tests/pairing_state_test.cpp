/*
 * Builds PairingState over a real StateContainer and checks the holders and page states it hands
 * out. The inputs point at the fixture's own cache and notifiers, so a test makes a change at the
 * source and reads it back at a holder or page. Settings pass through the container to the
 * temporary database, which lets a test see that a saved rule or buffer size takes effect in the
 * command or log service. The fake clock moves only when a test advances it, and reports and page
 * refreshes depend on that.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>

#include "kelvane/app/maintenance/pairing/pairing_state.h"
#include "kelvane/app/maintenance/pairing/tests/pairing_test_support.h"
#include "testkit/src/run_task.h"
#include "kelvane/storage/services/drone_cache.h"
#include "testkit/station/temp_app_folder.h"

namespace {

Task<> noop() { co_return; }

// A state container with its settings on a real app.db in a temporary folder, and the
// pairing state's inputs as stand-ins.
class PairingStateTest : public ::testing::Test {
 protected:
  PairingStateTest() {
    StateContainerOptions o;
    o.networkAddressLister = [] { return QList<QHostAddress>{}; };
    o.ulgLogServiceFactory = [this](int mb) {
      // The folder callback gives no folder, which is what makes the export in the log page test
      // fail.
      return std::make_unique<UlgLogService>(mb, TopicRegistry{}, clock, [] { return std::nullopt; });
    };
    container = std::make_unique<StateContainer>(clock, o);
    SettingsSeed seed;
    seed.config = AppConfig::defaults();
    // The log page test recognises this value in "0.0 / 3 MiB", which shows that the size came
    // from the seed.
    seed.config.logBufferSizeMb = 3;
    seed.flightRules = FlightRules::defaults();
    seed.controlsMapping = ControlsMapping::defaults();
    // The seed takes raw pointers; the services stay owned by the folder, which therefore has to
    // outlive their use by the container.
    seed.appConfigDbService = folder.configDb.get();
    seed.controlsMappingDbService = folder.mappingDb.get();
    seed.flightRulesDbService = folder.rulesDb.get();
    container->installSettings(seed);
    container->bindActiveAircraft(aircraft);
    reportsSubscription = container->reporter().listen([this](const UserErrorReport& r) { reports.push_back(r); });

    inputs.droneChanges = &cache;
    inputs.readDrones = [this] { return cache.values(); };
    inputs.registrationActive = &registrationActive;
    inputs.pairing.startRegistration = [] { return noop(); };
    inputs.pairing.stopRegistration = [] { return noop(); };
    inputs.gotoTarget = &gotoTarget;
    inputs.gotoCommand.hasActiveAircraft = [] { return true; };
    inputs.gotoCommand.readings.position = [] { return std::optional<GotoAircraftFix>(GotoAircraftFix{1, 2, 3}); };
    // The counter tells whether the command asked for a target check at all. The check itself
    // passes every target, so only the rules decide the outcome.
    inputs.gotoCommand.validateTarget = [this](LatLng, std::optional<std::set<int64_t>>, LatLng) {
      ++checks;
      return readyStatus(Status());
    };
    inputs.gotoCommand.gotoPoint = [](bool, double, double, double, double, double) { return readyStatus(Status()); };
  }
  // The container goes first, because its settings work on services that belong to the folder
  // closed next.
  ~PairingStateTest() override {
    container->dispose();
    (void)folder.close();
  }

  // Members are destroyed from the bottom up, so the container goes before the folder and clock it
  // uses, and the inputs go before the cache and notifiers they point at.
  FakeClock clock;
  TempAppFolder folder{clock};
  ValueHolder<AircraftMessageStreams> aircraft;
  std::unique_ptr<StateContainer> container;
  std::vector<UserErrorReport> reports;
  Subscription reportsSubscription;

  DroneCache cache;
  ValueNotifier<bool> registrationActive{false};
  ValueNotifier<std::optional<GotoTargetRecord>> gotoTarget;
  int checks = 0;
  PairingStateInputs inputs;
};

TEST_F(PairingStateTest, HoldersAreMadeOnceAndGoneAfterDispose) {
  PairingState pairing(inputs, *container);
  // Equal addresses show that the second call returns the holder made by the first instead of a
  // new one.
  EXPECT_EQ(&pairing.allDronesProvider(), &pairing.allDronesProvider());
  EXPECT_EQ(&pairing.registrationActiveNotifier(), &pairing.registrationActiveNotifier());
  EXPECT_EQ(&pairing.gotoTargetProvider(), &pairing.gotoTargetProvider());
  EXPECT_EQ(&pairing.gotoCommand(), &pairing.gotoCommand());
  EXPECT_EQ(&pairing.logExportStateProvider(), &pairing.logExportStateProvider());
  EXPECT_THROW(pairing.gotoServiceProvider(), std::logic_error);  // no go-to service given

  pairing.dispose();
  EXPECT_THROW(pairing.allDronesProvider(), std::logic_error);
  // A second dispose() has to be harmless.
  pairing.dispose();

  // A copy with one required input removed: the constructor itself throws, rather than the first
  // use of the holder.
  PairingStateInputs missing = inputs;
  missing.registrationActive = nullptr;
  EXPECT_THROW(PairingState(missing, *container), std::logic_error);
}

TEST_F(PairingStateTest, TheGotoCommandFollowsTheContainersGeofenceRuleAndGotoMode) {
  PairingState pairing(inputs, *container);
  FlagNotifier& mode = container->gotoModeActiveProvider().notifier();
  mode.toggle();
  // The default rules leave the geofence off, so the command runs without calling validateTarget,
  // and it switches the go-to mode off when it is done.
  runTask(pairing.gotoCommand().executeGoto(5, 6, "violation"));
  EXPECT_EQ(checks, 0);
  EXPECT_FALSE(mode.state());

  // Starts from the current rules and changes one flag, so that the other rules keep their values.
  FlightRules rules = container->flightRulesNotifierProvider().value();
  rules.enableGeofence = true;
  ASSERT_TRUE(runTask(container->flightRulesNotifierProvider().notifier().updateRules(rules)).ok());
  // The first command left the mode off, so this toggle turns it on again. Without it the last
  // check of the mode would prove nothing.
  mode.toggle();
  runTask(pairing.gotoCommand().executeGoto(5, 6, "violation"));
  EXPECT_EQ(checks, 1);
  EXPECT_FALSE(mode.state());
}

TEST_F(PairingStateTest, TheGotoTargetHolderShowsTheServicesTarget) {
  PairingState pairing(inputs, *container);
  GotoTargetProvider& target = pairing.gotoTargetProvider();
  QSignalSpy changed(&target, &StateHolder::changed);
  EXPECT_FALSE(target.hasTarget());
  gotoTarget.set(GotoTargetRecord{NodeAddress(7), 46.5, 7.25, 880.0});
  EXPECT_TRUE(target.hasTarget());
  EXPECT_EQ(target.latitude(), 46.5);
  EXPECT_EQ(target.longitude(), 7.25);
  EXPECT_EQ(target.altitude(), 880.0);
  gotoTarget.set(std::nullopt);
  EXPECT_FALSE(target.hasTarget());
  // One signal for setting the target and one for clearing it; the four fields of a target do not
  // each send their own.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(PairingStateTest, TheLogPageWorksOnTheContainersLogService) {
  PairingState pairing(inputs, *container);
  // The make function returns a raw pointer that the caller owns.
  std::unique_ptr<UlgPageState> page(pairing.makeUlgPage());
  EXPECT_EQ(page->usageSizeText(), QString("0.0 / 3 MiB"));
  EXPECT_EQ(page->bufferSizeText(), QString("3"));
  page->setBufferSizeText("5");
  runTask(page->saveBufferSize());
  // The saved size has reached the container's running service, not just the configuration: 5 MiB
  // in place of the seeded 3.
  EXPECT_EQ(container->ulgLogServiceProvider().service().maxBufferBytes(), 5 * kBytesPerMiB);
  // One full refresh period, after which the page has read the new capacity from the service.
  clock.advance(Millis(1000));
  EXPECT_EQ(page->usageSizeText(), QString("0.0 / 5 MiB"));

  page->exportLog();  // this service has no export folder
  // Moves no time, but lets the reporter's 0 ms timer fire, which delivers the report.
  clock.advance(Millis(0));
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Log export failed")});
  EXPECT_TRUE(page->snackBarIsError());
}

TEST_F(PairingStateTest, TheRegistrationPageListsTheStoredAircraft) {
  PairingState pairing(inputs, *container);
  std::unique_ptr<RegistrationPageState> page(pairing.makeRegistrationPage());
  RegisteredDrone d;
  d.nodeAddress = NodeAddress(0x0BAD);
  cache.put(d.nodeAddress, d);
  // The address is shown in upper-case hexadecimal without leading zeros: 0x0BAD becomes "BAD".
  // The page was made before the aircraft was stored, so the list must have followed the cache.
  EXPECT_EQ(page->droneAddressTexts(), QStringList({"BAD"}));
  registrationActive.set(true);
  EXPECT_TRUE(page->registrationActive());
}

}  // namespace
