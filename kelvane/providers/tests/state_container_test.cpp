/*
 * Checks the container that hands out the application's shared state holders: which of them can be
 * reached at each stage, what makes them signal, and what is let go on dispose. The fixture
 * supplies a fake clock, a temporary database and container options with a fixed network address.
 * A typical test builds a container, installs a settings seed, changes state through a provider's
 * notifier and counts the signals that follow. Settings must be installed before the providers
 * backed by them are used, and the log service also needs a bound aircraft holder.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>
#include <vector>

#include "testkit/src/fake_clock.h"
#include "kelvane/providers/state_container.h"
#include "testkit/src/run_task.h"
#include "testkit/station/temp_app_folder.h"

namespace {

class StateContainerTest : public ::testing::Test {
 protected:
  // The three service pointers are borrowed from the fixture's database with get(), so the
  // database has to outlive any container given this seed. Each call builds a fresh seed, which
  // lets a test spoil one copy without affecting another.
  SettingsSeed seed() {
    SettingsSeed s;
    s.config = AppConfig::defaults();
    // This value comes back twice: as the config's own field, and in the log service test as a
    // limit of 3 * kBytesPerMiB.
    s.config.logBufferSizeMb = 3;
    s.appConfigDbService = database.configDb.get();
    s.controlsMappingDbService = database.mappingDb.get();
    s.flightRulesDbService = database.rulesDb.get();
    return s;
  }
  StateContainerOptions options() {
    StateContainerOptions o;
    // A fixed list keeps the network result independent of the interfaces of the machine running
    // the test.
    o.networkAddressLister = [] { return QList<QHostAddress>{QHostAddress("192.168.168.5")}; };
    // Capturing this gives the service the fixture's clock, so the factory must not run after the
    // fixture is gone.
    o.ulgLogServiceFactory = [this](int mb) {
      return std::make_unique<UlgLogService>(mb, TopicRegistry{}, clock, [] { return std::nullopt; });
    };
    return o;
  }
  // Declared ahead of database, whose initialiser takes it. Members are built in declaration order
  // and destroyed in reverse, so the clock is there for the database's whole life.
  FakeClock clock;
  TempAppFolder database{clock};
};

TEST_F(StateContainerTest, SettingsHoldersExistOnlyOnceInstalled) {
  StateContainer container(clock, options());
  EXPECT_FALSE(container.hasSettings());
  EXPECT_THROW(container.appConfigNotifierProvider(), std::logic_error);
  EXPECT_THROW(container.developerModeProvider(), std::logic_error);
  container.installSettings(seed());
  EXPECT_TRUE(container.hasSettings());
  EXPECT_EQ(container.appConfigNotifierProvider().value().logBufferSizeMb, 3);
  EXPECT_EQ(container.controlsMappingNotifierProvider().value(), ControlsMapping::defaults());
  EXPECT_EQ(container.flightRulesProvider().value().warningDistanceMeters, 40.0);
  // A second install is refused even though this seed is complete.
  EXPECT_THROW(container.installSettings(seed()), std::logic_error);

  // A fresh container is needed, because the first would throw for being installed already and
  // hide the effect of the null service.
  StateContainer other(clock, options());
  SettingsSeed missing = seed();
  missing.flightRulesDbService = nullptr;
  EXPECT_THROW(other.installSettings(missing), std::logic_error);
  EXPECT_FALSE(other.hasSettings());
}

TEST_F(StateContainerTest, SelectionsFollowOnlyTheirFieldOfTheNotifiersState) {
  StateContainer container(clock, options());
  container.installSettings(seed());
  AppConfigNotifierProvider& config = container.appConfigNotifierProvider();
  BoolSelection& developerMode = container.developerModeProvider();
  // The spies are attached after the install, so they count the edits below and nothing earlier.
  QSignalSpy configSpy(&config, &StateHolder::changed);
  QSignalSpy developerSpy(&developerMode, &StateHolder::changed);

  ASSERT_TRUE(runTask(config.notifier().updateLanguageCode("es")).ok());
  EXPECT_EQ(configSpy.count(), 1);
  EXPECT_EQ(developerSpy.count(), 0);
  // One signal from the selection means the flag really went from true to false, so the seeded
  // defaults have developer mode on.
  ASSERT_TRUE(runTask(config.notifier().disableDeveloperMode()).ok());
  EXPECT_EQ(developerSpy.count(), 1);
  EXPECT_FALSE(developerMode.value());
  // Finding "es" here also shows that switching developer mode off built on the earlier language
  // edit instead of overwriting it.
  EXPECT_EQ(config.property("value").value<AppConfig>().languageCode, "es");

  FlightRulesNotifierProvider& rules = container.flightRulesNotifierProvider();
  QSignalSpy geofenceSpy(&container.flightRulesEnableGeofenceProvider(), &StateHolder::changed);
  QSignalSpy distanceSpy(&container.flightRulesWarningDistanceMetersProvider(), &StateHolder::changed);
  QSignalSpy rulesValueSpy(&container.flightRulesProvider(), &StateHolder::changed);
  // Starting from a copy of the current rules leaves the distance as the one field that differs.
  // It goes from 40 to 65, so the distance holder and the whole-rules holder signal once and the
  // geofence holder stays silent.
  FlightRules next = rules.value();
  next.warningDistanceMeters = 65.0;
  ASSERT_TRUE(runTask(rules.notifier().updateRules(next)).ok());
  EXPECT_EQ(distanceSpy.count(), 1);
  EXPECT_EQ(geofenceSpy.count(), 0);
  EXPECT_EQ(rulesValueSpy.count(), 1);
  EXPECT_EQ(container.flightRulesWarningDistanceMetersProvider().property("value").toDouble(), 65.0);

  ControlsMappingNotifierProvider& mapping = container.controlsMappingNotifierProvider();
  QSignalSpy keyboardSpy(&container.enableOnscreenKeyboardProvider(), &StateHolder::changed);
  ControlsMapping m = mapping.value();
  m.cameraSensitivity = 3.0;
  runTask(mapping.notifier().updateMapping(m));
  EXPECT_EQ(keyboardSpy.count(), 0);
  // m still carries the sensitivity of 3.0 from the previous update, so the keyboard flag is the
  // only difference now and its selection signals for the first time.
  m.onscreenKeyboardEnabled = false;
  runTask(mapping.notifier().updateMapping(m));
  EXPECT_EQ(keyboardSpy.count(), 1);
}

TEST_F(StateContainerTest, UlgLogServiceNeedsSettingsAndTheActiveAircraft) {
  StateContainer container(clock, options());
  EXPECT_THROW(container.ulgLogServiceProvider(), std::logic_error);
  container.installSettings(seed());
  EXPECT_THROW(container.ulgLogServiceProvider(), std::logic_error);

  ValueHolder<AircraftMessageStreams> aircraft;
  container.bindActiveAircraft(aircraft);
  ValueHolder<AircraftMessageStreams> another;
  EXPECT_THROW(container.bindActiveAircraft(another), std::logic_error);
  UlgLogServiceProvider& provider = container.ulgLogServiceProvider();
  EXPECT_EQ(&container.ulgLogServiceProvider(), &provider);  // made once
  EXPECT_EQ(provider.service().maxBufferBytes(), 3 * kBytesPerMiB);

  AppConfig bigger = container.appConfigNotifierProvider().value();
  // The config edit reaches the service through the provider fetched earlier, which need not be
  // asked for again.
  bigger.logBufferSizeMb = 4;
  ASSERT_TRUE(runTask(container.appConfigNotifierProvider().notifier().updateConfig(bigger)).ok());
  EXPECT_EQ(provider.service().maxBufferBytes(), 4 * kBytesPerMiB);

  BroadcastStream<MessageInfo> in, out;
  // Publishing a pair of streams through the bound holder is what starts the service; the test
  // never starts it directly.
  aircraft.set({&in, &out});
  EXPECT_TRUE(provider.service().isStarted());
  // aircraft is declared after container and so is destroyed first. Disposing here makes the
  // container drop its listener while that holder is still alive.
  container.dispose();
  EXPECT_FALSE(aircraft.hasListeners());  // the provider let go of the aircraft holder
  EXPECT_THROW(container.ulgLogServiceProvider(), std::logic_error);
}

TEST_F(StateContainerTest, SubscriptionsOutlivingTheContainersHoldersAreHarmless) {
  // Kept outside the inner block so the subscriptions survive the container. The counters sit out
  // here too, because the callbacks capture them by reference.
  std::vector<Subscription> serviceManagerSubscriptions;
  int configChanges = 0;
  int networkChanges = 0;
  {
    StateContainer container(clock, options());
    container.installSettings(seed());
    serviceManagerSubscriptions.push_back(container.appConfigNotifierProvider().listen(
        [&](const AppConfig&, const AppConfig&) { ++configChanges; }));
    serviceManagerSubscriptions.push_back(container.networkInterfacesProvider().listen(
        [&](const AsyncValue<QStringList>&, const AsyncValue<QStringList>&) { ++networkChanges; }));
    // Advancing by zero runs what is already due, which delivers the first network result without
    // moving time on.
    clock.advance(Millis(0));
    EXPECT_EQ(networkChanges, 1);
    ASSERT_TRUE(runTask(container.appConfigNotifierProvider().notifier().enableDeveloperMode()).ok());
    EXPECT_EQ(configChanges, 1);
    container.dispose();
    clock.advance(Millis(4000));
    EXPECT_EQ(networkChanges, 1);  // polling ended with the container
  }
  serviceManagerSubscriptions.clear();  // cancelling after the holders are gone
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(StateContainerTest, ControlsMappingReportsReachTheContainersReporter) {
  StateContainer container(clock, options());
  container.installSettings(seed());
  std::vector<UserErrorReport> shown;
  auto sub = container.reporter().listen([&](const UserErrorReport& r) { shown.push_back(r); });
  // Removing the table makes the following save fail, which is how the test provokes a report.
  Status s = runTask(database.db->execute("DROP TABLE controls_mapping"));
  ASSERT_TRUE(s.ok());
  runTask(container.controlsMappingNotifierProvider().notifier().resetToDefaults());
  clock.advance(Millis(0));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Failed to save controls mapping");
}

TEST_F(StateContainerTest, InterfaceSwitchesStartOffAndToggle) {
  StateContainer container(clock, options());
  // Each flag gets its own spy, so counts don't add up across the loop. toggle() returns the new
  // state: off to on, on to off, off to on, then close() turns it off again, which makes four
  // signals.
  for (FlagNotifierProvider* flag : {&container.showPerformanceOverlayProvider(), &container.gotoModeActiveProvider(),
                                     &container.allTelemetryPanelOpenProvider()}) {
    QSignalSpy spy(flag, &StateHolder::changed);
    EXPECT_FALSE(flag->value());
    flag->notifier().close();  // already off: no change
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(flag->notifier().toggle());
    EXPECT_FALSE(flag->notifier().toggle());
    EXPECT_TRUE(flag->notifier().toggle());
    flag->notifier().close();
    EXPECT_FALSE(flag->property("value").toBool());
    EXPECT_EQ(spy.count(), 4);
  }
}

}  // namespace
