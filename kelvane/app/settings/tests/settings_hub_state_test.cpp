/*
 * Checks the state behind the settings hub: developer mode, the performance overlay and the
 * language choice. The hub sits on the configuration provider, the overlay flag, the reporter and
 * a fake clock. A press on the version label starts a timer, the timer starts a store, and the
 * store's result changes the flag and makes a report. Stores begun by a hold or a language choice
 * give the test no task to run, so it spins until the value arrives; the others return tasks that
 * finish runs to their end. Reports need a further turn of the clock to be delivered.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "kelvane/app/settings/settings_hub_state.h"
#include "kelvane/app/settings/tests/settings_test_support.h"

namespace {

// Starts each test with developer mode off. The overlay provider is declared before the hub, so it
// outlives the hub that refers to it.
class SettingsHubTest : public SettingsStoreTest {
 protected:
  SettingsHubTest() {
    AppConfig initial = AppConfig::defaults();
    initial.developerModeEnabled = false;
    makeConfig(initial);
    hub = std::make_unique<SettingsHubState>(*config, overlay, reporter, clock);
  }
  bool developerMode() const { return config->value().developerModeEnabled; }
  // Waits for the store that the hold started.
  bool developerModeBecomes(bool on) { return spinUntil([&] { return developerMode() == on; }); }

  FlagNotifierProvider overlay{std::make_unique<ShowPerformanceOverlayNotifier>()};
  std::unique_ptr<SettingsHubState> hub;
};

// One hold of the version label: how long the clock runs and whether the pointer is lifted at that
// moment or stays down.
struct HoldCase {
  const char* name;
  int heldMs;
  bool releasedFirst;  // released at heldMs, before the time could run on
  bool enables;
};

// 4999 and 5000 ms stand on either side of the border: the hold takes effect as the fifth second
// completes, without waiting for the release.
const HoldCase kHolds[] = {
    {"released just before 5 s", 4999, true, false},
    {"held 5 s, pointer still down", 5000, false, true},
    {"held longer", 7000, false, true},
};

TEST_F(SettingsHubTest, HoldingTheVersionLabelFiveSecondsEnablesDeveloperMode) {
  for (const HoldCase& c : kHolds) {
    SCOPED_TRACE(c.name);
    // The hub goes before makeConfig replaces the provider it was built on. A new pair for each
    // row keeps developer mode from carrying over.
    hub.reset();
    makeConfig([] {
      AppConfig off = AppConfig::defaults();
      off.developerModeEnabled = false;
      return off;
    }());
    hub = std::make_unique<SettingsHubState>(*config, overlay, reporter, clock);
    reports.clear();

    hub->pressVersionLabel();
    EXPECT_TRUE(hub->holdPending());
    clock.advance(Millis(c.heldMs));
    if (c.releasedFirst) hub->releaseVersionLabel();
    // Holds in both kinds of row: either the release has cancelled the timer or the timer has
    // already fired.
    EXPECT_FALSE(hub->holdPending());
    if (c.enables) {
      ASSERT_TRUE(developerModeBecomes(true));
      EXPECT_TRUE(hub->developerMode());
      settle();
      EXPECT_EQ(reports, std::vector<UserErrorReport>{infoReport("Developer mode enabled")});
      hub->releaseVersionLabel();  // the late release changes nothing
    } else {
      // Runs well past the five seconds, so a timer that the release had left behind would fire
      // here and enable the mode.
      clock.advance(Millis(10000));
      settle();
      EXPECT_FALSE(developerMode());
      EXPECT_TRUE(reports.empty());
    }
    // The reporter uses timers of the same clock, so this count is only meaningful after settle
    // has delivered its reports.
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

TEST_F(SettingsHubTest, APressWhileDeveloperModeIsOnStartsNoHold) {
  // Enabled through the notifier and not through the hub, which is why no report is made and the
  // list can be expected empty at the end.
  finish(config->notifier().enableDeveloperMode());
  hub->pressVersionLabel();
  EXPECT_FALSE(hub->holdPending());
  EXPECT_EQ(clock.pendingTimers(), 0u);
  hub->releaseVersionLabel();
  settle();
  EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsHubTest, ASecondPressDuringAHoldKeepsTheFirstDeadline) {
  hub->pressVersionLabel();
  clock.advance(Millis(3000));
  hub->pressVersionLabel();
  // 3000 and 2000 ms add up to 5000 from the first press. Had the second press restarted the hold,
  // it would be due only at 8000 ms.
  clock.advance(Millis(2000));
  ASSERT_TRUE(developerModeBecomes(true));
}

TEST_F(SettingsHubTest, APageGoneDuringTheHoldCancelsIt) {
  hub->pressVersionLabel();
  hub.reset();
  // Checked before the clock moves: destroying the hub itself must remove the timer, which would
  // otherwise fire into a state that is gone.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  clock.advance(Millis(6000));
  settle();
  EXPECT_FALSE(developerMode());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsHubTest, AFailedEnableReportsAndLeavesDeveloperModeOff) {
  refuseSaves("app_config");
  QSignalSpy changed(hub.get(), &SettingsHubState::developerModeChanged);
  // Runs the step behind the hold directly. The flag changes only with a successful store, so
  // neither the value nor its signal may move.
  finish(hub->enableDeveloperMode());
  EXPECT_FALSE(developerMode());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to enable developer mode")});
}

TEST_F(SettingsHubTest, ExitSwitchesTheOverlayOffAndItStaysOffWhenDeveloperModeReturns) {
  finish(config->notifier().enableDeveloperMode());
  hub->togglePerformanceOverlay();
  ASSERT_TRUE(hub->performanceOverlay());
  // Attached after developer mode was switched on, so it counts the exit alone.
  QSignalSpy developer(hub.get(), &SettingsHubState::developerModeChanged);

  finish(hub->disableDeveloperMode());
  EXPECT_FALSE(developerMode());
  EXPECT_FALSE(hub->developerMode());
  EXPECT_EQ(developer.count(), 1);
  EXPECT_FALSE(hub->performanceOverlay());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{infoReport("Developer mode disabled")});

  finish(hub->enableDeveloperMode());
  EXPECT_TRUE(hub->developerMode());
  EXPECT_FALSE(hub->performanceOverlay());
}

TEST_F(SettingsHubTest, AFailedExitKeepsDeveloperModeAndTheOverlay) {
  finish(config->notifier().enableDeveloperMode());
  hub->togglePerformanceOverlay();
  // The refusal acts on INSERT, so this relies on a save being an insert even though enabling has
  // already saved once. With the exit refused, the overlay must stay on together with the mode.
  refuseSaves("app_config");
  finish(hub->disableDeveloperMode());
  EXPECT_TRUE(developerMode());
  EXPECT_TRUE(hub->performanceOverlay());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to disable developer mode")});
}

// Developer mode is off here, so the switch itself does not depend on it.
TEST_F(SettingsHubTest, TheOverlaySwitchNegatesTheStateEachTime) {
  hub->togglePerformanceOverlay();
  EXPECT_TRUE(overlay.value());
  hub->togglePerformanceOverlay();
  EXPECT_FALSE(overlay.value());
}

TEST_F(SettingsHubTest, OtherConfigurationChangesDoNotNotifyTheHubsFlags) {
  QSignalSpy developer(hub.get(), &SettingsHubState::developerModeChanged);
  QSignalSpy language(hub.get(), &SettingsHubState::languageCodeChanged);
  AppConfig next = config->value();
  // Only the port differs, so the configuration notifies its listeners while both flags of the hub
  // keep their values; the hub must pass on changes of its own flags alone.
  next.videoGatePort = 31000;
  Status stored = runTask(config->notifier().updateConfig(next));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(developer.count(), 0);
  EXPECT_EQ(language.count(), 0);
}

TEST_F(SettingsHubTest, ChoosingALanguageStoresItsCodeAndTheRowFollows) {
  const QString codes[] = {"es", "", "ar"};
  for (const QString& code : codes) {
    SCOPED_TRACE(code.toStdString());
    hub->chooseLanguage(code);
    ASSERT_TRUE(spinUntil([&] { return config->value().languageCode == code; }));
    EXPECT_EQ(hub->languageCode(), code);
    EXPECT_TRUE(hub->isStoredLanguage(code));
  }
  // A reset returns to following the system.
  hub->chooseLanguage("es");
  // Waits on the hub's own value, so the reset below starts from a language that the hub already
  // shows.
  ASSERT_TRUE(spinUntil([&] { return hub->languageCode() == "es"; }));
  finish(config->notifier().resetToDefaults());
  EXPECT_EQ(hub->languageCode(), "");
}

TEST_F(SettingsHubTest, AFailedLanguageStoreIsNotReported) {
  refuseSaves("app_config");
  hub->chooseLanguage("es");
  // The stores run in order: once a later one has ended, the language store has too.
  Status later = runTask(config->notifier().updateConfig(config->value()));
  EXPECT_FALSE(later.ok());
  settle();
  EXPECT_EQ(hub->languageCode(), "");
  EXPECT_TRUE(reports.empty());
}

// The second argument is the text for following the system. Other codes show the language's own
// name, and a code that is not in the menu shows as itself. The match is case sensitive, so "EN"
// is not English.
TEST(SettingsHubLanguages, MenuOrderAndNames) {
  EXPECT_EQ(SettingsHubState::languageCodes(), (QStringList{"", "en", "ar", "es"}));
  const struct {
    const char* code;
    const char* name;
  } cases[] = {
      {"", "System default"},
      {"en", "English"},
      {"ar", "العربية"},
      {"es", "Español"},
      {"fr", "fr"},
      {"EN", "EN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsHubState::languageName(QString::fromUtf8(c.code), "System default"), QString::fromUtf8(c.name))
        << c.code;
  }
}

}  // namespace
