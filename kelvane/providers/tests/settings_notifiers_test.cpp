/*
 * Checks the notifiers that hold the app configuration, the flight rules and the controls mapping,
 * against a real SQLite database. Configuration and flight rules are saved first and become the
 * state only when the save succeeded, so a refused save leaves both state and row as they were and
 * returns the error. The controls mapping works the other way round: it is the state at once, and
 * a failed save is told to the user through the reporter. Operations return tasks that the tests
 * run to their end, which lets them overlap several or destroy a notifier between the call and the
 * end of its save.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kelvane/storage/date_time_text.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"
#include "testkit/station/temp_app_folder.h"
#include "kelvane/providers/settings_notifiers.h"

namespace {

// A real app.db in a temporary folder; a refused save is a trigger that aborts inserts.
class SettingsNotifiersTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, and the calling test runs on. The error is
  // formatted only on failure, so a successful status is not asked for one.
  void exec(const QString& sql) {
    Status s = runTask(db->execute(sql));
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }
  // The table name fills both %1 places, in the trigger's name and its target. ABORT undoes the
  // refused statement only, so rows saved earlier stay, and its text 'refused' is what a test
  // looks for in the returned error.
  void refuseSaves(const QString& table) {
    exec(QString("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(table));
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed query
  // gives no rows, which the callers' ASSERT_EQ on the size then stops at before any row is
  // indexed.
  SqlRows rows(const QString& sql) {
    auto r = runTask(db->query(sql));
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : SqlRows{};
  }

  // A fixed time, so that the updated_at written by a save can be compared exactly. It comes
  // before the database, which is built on it, and the members below point into that database; the
  // order of declaration has to stay.
  FakeClock clock{TimePoint(std::chrono::seconds(1'700'000'000))};
  TempAppFolder database{clock};
  std::shared_ptr<SqliteDatabase>& db = database.db;
  AppConfigDbService* configDb = database.configDb.get();
  FlightRulesDbService* rulesDb = database.rulesDb.get();
  ControlsMappingDbService* mappingDb = database.mappingDb.get();
};

// The values differ from the defaults on purpose of the checks: after a reset the buffer size goes
// from 8 to 64 and the port from 9100 to 9000, so a reset that did nothing would be noticed.
AppConfig startConfig() {
  AppConfig c = AppConfig::defaults();
  c.developerModeEnabled = false;
  c.languageCode = "ar";
  c.logBufferSizeMb = 8;
  c.telemetryListenPort = 9100;
  c.updatedAt = "2020-01-01T00:00:00.000";
  return c;
}

// One operation with the state it must lead to. The success test uses both functions; the failure
// test uses only run, since there the state must not move.
struct ConfigOp {
  const char* name;
  std::function<Task<Status>(AppConfigNotifier&)> run;
  std::function<void(const AppConfig&)> checkState;
};

std::vector<ConfigOp> configOps() {
  return {
      {"updateConfig",
       [](AppConfigNotifier& n) {
         AppConfig c = n.state();
         c.videoGatePort = 31000;
         c.updatedAt = "given";
         return n.updateConfig(c);
       },
       [](const AppConfig& c) {
         EXPECT_EQ(c.videoGatePort, 31000);
         EXPECT_EQ(c.updatedAt, "given");  // the record given, not the stored copy
       }},
      {"enableDeveloperMode", [](AppConfigNotifier& n) { return n.enableDeveloperMode(); },
       [](const AppConfig& c) {
         EXPECT_TRUE(c.developerModeEnabled);
         EXPECT_EQ(c.languageCode, "ar");
       }},
      {"disableDeveloperMode",
       [](AppConfigNotifier& n) { return n.disableDeveloperMode(); },
       [](const AppConfig& c) { EXPECT_FALSE(c.developerModeEnabled); }},
      {"updateLanguageCode", [](AppConfigNotifier& n) { return n.updateLanguageCode("es"); },
       [](const AppConfig& c) {
         EXPECT_EQ(c.languageCode, "es");
         EXPECT_EQ(c.telemetryListenPort, 9100);
       }},
      {"resetToDefaults", [](AppConfigNotifier& n) { return n.resetToDefaults(); },
       [](const AppConfig& c) {
         EXPECT_TRUE(c.developerModeEnabled);
         EXPECT_EQ(c.languageCode, "");
         EXPECT_EQ(c.logBufferSizeMb, 64);
         EXPECT_EQ(c.telemetryListenPort, 9000);
       }},
  };
}

// Each operation gets a new notifier on startConfig(), while the table keeps the row of the
// operation before. The starting state is therefore the same for each, whatever is stored.
TEST_F(SettingsNotifiersTest, ConfigOperationsSaveThenBecomeTheState) {
  for (const ConfigOp& op : configOps()) {
    SCOPED_TRACE(op.name);
    AppConfigNotifier notifier(startConfig(), *configDb);
    int changes = 0;
    auto sub = notifier.listen([&](const AppConfig& previous, const AppConfig&) {
      ++changes;
      // The listener is given the old state as well; 9100 is the port of startConfig(), which a
      // reset has already replaced in the new one.
      EXPECT_EQ(previous.telemetryListenPort, 9100);
    });
    Status s = runTask(op.run(notifier));
    ASSERT_TRUE(s.ok()) << s.error()->format();
    EXPECT_EQ(changes, 1);
    op.checkState(notifier.state());

    auto stored = runTask(configDb->getConfig());
    // Two things can be missing: the query may fail, or it may succeed and find no row.
    ASSERT_TRUE(stored.ok() && stored->has_value());
    EXPECT_EQ((*stored)->languageCode, notifier.state().languageCode);
    EXPECT_EQ((*stored)->developerModeEnabled, notifier.state().developerModeEnabled);
    EXPECT_EQ((*stored)->videoGatePort, notifier.state().videoGatePort);
    // The save stamps the row with the clock's time. In updateConfig the state keeps "given" while
    // the row has the time, so the two differ in this field.
    EXPECT_EQ((*stored)->updatedAt, isoLocalText(clock.now()));
  }
}

TEST_F(SettingsNotifiersTest, ConfigOperationWhoseSaveFailsReturnsTheErrorAndKeepsState) {
  // The row has to be saved before the trigger exists, otherwise this save would be refused too
  // and there would be no earlier row to find unchanged.
  ASSERT_TRUE(runTask(configDb->saveConfig(startConfig())).ok());
  refuseSaves("app_config");
  for (const ConfigOp& op : configOps()) {
    SCOPED_TRACE(op.name);
    AppConfigNotifier notifier(startConfig(), *configDb);
    int changes = 0;
    auto sub = notifier.listen([&](const AppConfig&, const AppConfig&) { ++changes; });
    Status s = runTask(op.run(notifier));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(isInternalError(s.error()));
    EXPECT_NE(s.error()->format().find("refused"), std::string::npos);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(notifier.state().developerModeEnabled);
    EXPECT_EQ(notifier.state().languageCode, "ar");
    EXPECT_EQ(notifier.state().logBufferSizeMb, 8);
    // startConfig() leaves this port at its default of 30000; updateConfig tried to make it 31000.
    EXPECT_EQ(notifier.state().videoGatePort, 30000);
    SqlRows stored = rows("SELECT language_code, log_buffer_size_mb FROM app_config");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["language_code"].toString(), "ar");
    EXPECT_EQ(stored[0]["log_buffer_size_mb"].toInt(), 8);
  }
}

// The save was begun by the call, so it must reach the table and report success although there is
// no longer a notifier whose state could be set.
TEST_F(SettingsNotifiersTest, NotifierDestroyedDuringASaveIsLeftAlone) {
  auto notifier = std::make_unique<AppConfigNotifier>(startConfig(), *configDb);
  Task<Status> pending = notifier->enableDeveloperMode();
  notifier.reset();
  Status s = runTask(std::move(pending));
  EXPECT_TRUE(s.ok());
  auto stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_TRUE((*stored)->developerModeEnabled);
}

// Operations called at once, each before the one before it has saved: they apply in the
// order called, each on the newest state, and the table ends as the state.
struct OverlapCase {
  const char* name;
  std::function<std::vector<Task<Status>>(AppConfigNotifier&)> run;
  // Run on the notifier's state and again on the stored record, so both must end alike.
  std::function<void(const AppConfig&)> check;
};

std::vector<OverlapCase> overlapCases() {
  return {
      {"language, then developer mode",
       [](AppConfigNotifier& n) {
         std::vector<Task<Status>> t;
         t.push_back(n.updateLanguageCode("es"));
         t.push_back(n.enableDeveloperMode());
         return t;
       },
       [](const AppConfig& c) {
         EXPECT_EQ(c.languageCode, "es");
         EXPECT_TRUE(c.developerModeEnabled);
       }},
      {"developer mode on and off, then language",
       [](AppConfigNotifier& n) {
         std::vector<Task<Status>> t;
         t.push_back(n.enableDeveloperMode());
         t.push_back(n.disableDeveloperMode());
         t.push_back(n.updateLanguageCode(""));
         return t;
       },
       [](const AppConfig& c) {
         EXPECT_FALSE(c.developerModeEnabled);
         EXPECT_EQ(c.languageCode, "");
         EXPECT_EQ(c.logBufferSizeMb, 8);
       }},
      {"defaults, then language",
       [](AppConfigNotifier& n) {
         std::vector<Task<Status>> t;
         // Had the language change copied the state from before the reset, it would have brought
         // back the buffer size 8 and the port 9100.
         t.push_back(n.resetToDefaults());
         t.push_back(n.updateLanguageCode("es"));
         return t;
       },
       [](const AppConfig& c) {
         EXPECT_EQ(c.languageCode, "es");
         EXPECT_EQ(c.logBufferSizeMb, 64);
         EXPECT_EQ(c.telemetryListenPort, 9000);
       }},
      {"language, then a whole record given, then a field changed",
       [](AppConfigNotifier& n) {
         std::vector<Task<Status>> t;
         t.push_back(n.updateLanguageCode("es"));
         // Built from startConfig(), so it carries "ar" and undoes the "es" set just before.
         AppConfig whole = startConfig();
         whole.videoGatePort = 31000;
         t.push_back(n.updateConfig(whole));  // replaces everything, the language too
         // Takes a function in place of a record, so the change is worked out on the state of its
         // turn. It receives the record with port 31000 and changes only the buffer size; a copy
         // of n.state() taken here would still hold the starting values.
         t.push_back(n.updateConfigWith([](AppConfig c) {
           c.logBufferSizeMb = 16;
           return c;
         }));
         return t;
       },
       [](const AppConfig& c) {
         EXPECT_EQ(c.languageCode, "ar");
         EXPECT_EQ(c.videoGatePort, 31000);
         EXPECT_EQ(c.logBufferSizeMb, 16);
       }},
  };
}

TEST_F(SettingsNotifiersTest, OverlappingConfigOperationsApplyInOrderOnTheNewestState) {
  for (const OverlapCase& c : overlapCases()) {
    SCOPED_TRACE(c.name);
    AppConfigNotifier notifier(startConfig(), *configDb);
    std::vector<QString> languages;
    // Notes the language at every change, even one that leaves it as it was: switching developer
    // mode on and off and then setting the language gives three entries.
    auto sub = notifier.listen([&](const AppConfig&, const AppConfig& next) { languages.push_back(next.languageCode); });
    std::vector<Task<Status>> pending = c.run(notifier);
    const size_t operations = pending.size();
    for (Task<Status>& t : pending) {
      Status s = runTask(std::move(t));
      ASSERT_TRUE(s.ok()) << s.error()->format();
    }
    EXPECT_EQ(languages.size(), operations);  // one change per operation, none lost
    c.check(notifier.state());
    auto stored = runTask(configDb->getConfig());
    ASSERT_TRUE(stored.ok() && stored->has_value());
    // The first star opens the result, the second the optional record in it.
    c.check(**stored);
  }
}

// A failed save in the middle changes nothing; the next operation applies on the state the
// one before it left.
TEST_F(SettingsNotifiersTest, AFailedSaveBetweenOverlappingConfigOperationsIsSkipped) {
  // Refuses only a record whose language is 'xx', so the saves before and after it go through.
  // Were the third operation built on the refused record, it would carry 'xx' as well and be
  // refused too.
  exec("CREATE TRIGGER refuse_xx BEFORE INSERT ON app_config WHEN NEW.language_code = 'xx' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  AppConfigNotifier notifier(startConfig(), *configDb);
  Task<Status> first = notifier.updateConfigWith([](AppConfig c) {
    c.logBufferSizeMb = 32;
    return c;
  });
  Task<Status> refused = notifier.updateLanguageCode("xx");
  Task<Status> third = notifier.enableDeveloperMode();
  EXPECT_TRUE(runTask(std::move(first)).ok());
  EXPECT_FALSE(runTask(std::move(refused)).ok());
  EXPECT_TRUE(runTask(std::move(third)).ok());
  // 32 comes from the first operation and developer mode from the third; the language is still the
  // starting one.
  EXPECT_EQ(notifier.state().logBufferSizeMb, 32);
  EXPECT_EQ(notifier.state().languageCode, "ar");
  EXPECT_TRUE(notifier.state().developerModeEnabled);
  SqlRows stored = rows("SELECT language_code, log_buffer_size_mb, developer_mode_enabled FROM app_config");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["language_code"].toString(), "ar");
  EXPECT_EQ(stored[0]["log_buffer_size_mb"].toInt(), 32);
  EXPECT_EQ(stored[0]["developer_mode_enabled"].toInt(), 1);
}

// The operation under way finishes its save; one still waiting for its turn saves nothing.
TEST_F(SettingsNotifiersTest, NotifierDestroyedWithOperationsWaitingForTheirTurn) {
  auto notifier = std::make_unique<AppConfigNotifier>(startConfig(), *configDb);
  Task<Status> saving = notifier->updateLanguageCode("es");
  Task<Status> waiting = notifier->enableDeveloperMode();
  notifier.reset();
  EXPECT_TRUE(runTask(std::move(saving)).ok());
  Status s = runTask(std::move(waiting));
  // The waiting task still ends, with an error. Compare the first operation, whose save was
  // already under way and which reports success.
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  auto stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ((*stored)->languageCode, "es");
  EXPECT_FALSE((*stored)->developerModeEnabled);
}

// ---- flight rules ----------------------------------------------------------------------

FlightRules startRules() {
  // Set apart from the defaults, so that a reset is visible in each of these fields: 35 becomes
  // 20, 12 becomes 300, geofence goes off and 80 becomes 40.
  FlightRules r;
  r.safetyGapMeters = 35.0;
  r.defaultWaitSec = 12.0;
  r.enableGeofence = true;
  r.warningDistanceMeters = 80.0;
  return r;
}

TEST_F(SettingsNotifiersTest, FlightRulesUpdateAndResetSaveFirst) {
  FlightRulesNotifier notifier(startRules(), *rulesDb);
  int changes = 0;
  auto sub = notifier.listen([&](const FlightRules&, const FlightRules&) { ++changes; });

  FlightRules changed = startRules();
  changed.warningDistanceMeters = 55.5;
  ASSERT_TRUE(runTask(notifier.updateRules(changed)).ok());
  EXPECT_EQ(notifier.state().warningDistanceMeters, 55.5);
  EXPECT_EQ(notifier.state().updatedAt, "");  // the record given

  ASSERT_TRUE(runTask(notifier.resetToDefaults()).ok());
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(notifier.state().enableGeofence);
  SqlRows stored = rows("SELECT * FROM flight_rules");
  // Two saves leave one row: the second replaced the first and did not add to it.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["id"].toInt(), 1);
  EXPECT_EQ(stored[0]["safety_gap_meters"].toDouble(), 20.0);
  EXPECT_EQ(stored[0]["default_wait_sec"].toDouble(), 300.0);
  EXPECT_EQ(stored[0]["enable_geofence"].toInt(), 0);
  EXPECT_EQ(stored[0]["warning_distance_meters"].toDouble(), 40.0);
  // The stored row has the time of the save, while the state after updateRules kept the record's
  // own updatedAt.
  EXPECT_EQ(stored[0]["updated_at"].toString(), isoLocalText(clock.now()));
}

TEST_F(SettingsNotifiersTest, OverlappingFlightRulesOperationsApplyInOrderOnTheNewestState) {
  FlightRulesNotifier notifier(startRules(), *rulesDb);
  std::vector<double> gaps;
  auto sub = notifier.listen([&](const FlightRules&, const FlightRules& next) { gaps.push_back(next.safetyGapMeters); });
  FlightRules given = startRules();
  given.safetyGapMeters = 50.0;
  Task<Status> first = notifier.updateRules(given);
  Task<Status> second = notifier.resetToDefaults();
  // Works on the rules left by the reset, so the gap stays 20. From startRules() it would have
  // been 35, from the first update 50.
  Task<Status> third = notifier.updateRulesWith([](FlightRules r) {
    r.warningDistanceMeters = 55.5;
    return r;
  });
  // The list holds pointers because the elements of a braced list are const copies and could not
  // be moved from.
  for (Task<Status>* t : {&first, &second, &third}) ASSERT_TRUE(runTask(std::move(*t)).ok());
  // The third entry repeats 20 because that operation changed only the warning distance, yet it is
  // still a change of its own.
  EXPECT_EQ(gaps, (std::vector<double>{50.0, 20.0, 20.0}));
  EXPECT_EQ(notifier.state().safetyGapMeters, 20.0);
  EXPECT_EQ(notifier.state().warningDistanceMeters, 55.5);
  SqlRows stored = rows("SELECT safety_gap_meters, default_wait_sec, warning_distance_meters FROM flight_rules");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["safety_gap_meters"].toDouble(), 20.0);
  EXPECT_EQ(stored[0]["default_wait_sec"].toDouble(), 300.0);
  EXPECT_EQ(stored[0]["warning_distance_meters"].toDouble(), 55.5);
}

TEST_F(SettingsNotifiersTest, FlightRulesWhoseSaveFailsKeepStateAndRow) {
  // Saved before the trigger is made, so that there is a row which the refused reset must leave at
  // 35.
  ASSERT_TRUE(runTask(rulesDb->saveRules(startRules())).ok());
  refuseSaves("flight_rules");
  FlightRulesNotifier notifier(startRules(), *rulesDb);
  int changes = 0;
  auto sub = notifier.listen([&](const FlightRules&, const FlightRules&) { ++changes; });
  Status s = runTask(notifier.resetToDefaults());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(notifier.state().safetyGapMeters, 35.0);
  SqlRows stored = rows("SELECT safety_gap_meters FROM flight_rules");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["safety_gap_meters"].toDouble(), 35.0);
}

// ---- controls mapping ------------------------------------------------------------------

TEST_F(SettingsNotifiersTest, ControlsMappingBecomesStateAtOnceAndIsSaved) {
  FakeClock reportClock;
  UserReporter reporter(reportClock);
  std::vector<UserErrorReport> shown;
  auto reports = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  ControlsMappingNotifier notifier(ControlsMapping::defaults(), *mappingDb, reporter);

  ControlsMapping changed = ControlsMapping::defaults();
  changed.cameraSensitivity = 2.5;
  Task<> pending = notifier.updateMapping(changed);
  EXPECT_EQ(notifier.state().cameraSensitivity, 2.5);  // before the save ends
  runTask(std::move(pending));
  // Reports are delivered in a later turn of the clock. Without this step the list would be empty
  // even if a failure had been reported.
  reportClock.advance(Millis(0));
  EXPECT_TRUE(shown.empty());
  auto stored = runTask(mappingDb->getMapping());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, changed);

  runTask(notifier.resetToDefaults());
  stored = runTask(mappingDb->getMapping());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, ControlsMapping::defaults());
  EXPECT_EQ(notifier.state(), ControlsMapping::defaults());
}

// The mapping is the state at once, so a change made right after another copies the
// newest mapping; the saves reach the table in the order made.
TEST_F(SettingsNotifiersTest, OverlappingControlsMappingChangesAreAllKept) {
  FakeClock reportClock;
  UserReporter reporter(reportClock);
  ControlsMappingNotifier notifier(ControlsMapping::defaults(), *mappingDb, reporter);
  ControlsMapping first = notifier.state();
  first.keyThrustUp = "t";
  Task<> a = notifier.updateMapping(first);
  // The first change is not saved yet but already in the state, so this copy has keyThrustUp "t".
  // Its save writes the whole mapping and therefore keeps both changes; if it reached the table
  // before the first one, the sensitivity of 3.0 would be lost there.
  ControlsMapping second = notifier.state();
  second.cameraSensitivity = 3.0;
  Task<> b = notifier.updateMapping(second);
  runTask(std::move(a));
  runTask(std::move(b));
  EXPECT_EQ(notifier.state().keyThrustUp, "t");
  EXPECT_EQ(notifier.state().cameraSensitivity, 3.0);
  auto stored = runTask(mappingDb->getMapping());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  EXPECT_EQ(**stored, notifier.state());
}

TEST_F(SettingsNotifiersTest, ControlsMappingWhoseSaveFailsStaysInForceAndIsReportedOnce) {
  ControlsMapping previous = ControlsMapping::defaults();
  previous.keyThrustUp = "t";
  // Must come before the trigger, so that the table holds a mapping older than the one about to be
  // refused.
  ASSERT_TRUE(runTask(mappingDb->saveMapping(previous)).ok());
  refuseSaves("controls_mapping");

  FakeClock reportClock;
  UserReporter reporter(reportClock);
  std::vector<UserErrorReport> shown;
  auto reports = reporter.listen([&](const UserErrorReport& r) { shown.push_back(r); });
  ControlsMappingNotifier notifier(previous, *mappingDb, reporter);
  int changes = 0;
  auto sub = notifier.listen([&](const ControlsMapping&, const ControlsMapping&) { ++changes; });

  ControlsMapping changed = previous;
  changed.virtualGamepadEnabled = true;
  runTask(notifier.updateMapping(changed));
  reportClock.advance(Millis(0));

  // One change means the new mapping was set and not taken back after the failure. State and table
  // now differ: the gamepad is enabled in the state, while the row still has 0.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(notifier.state(), changed);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (UserErrorReport{"Failed to save controls mapping", UserReportKind::error}));
  SqlRows stored = rows("SELECT key_thrust_up, virtual_gamepad_enabled FROM controls_mapping");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["key_thrust_up"].toString(), "t");
  EXPECT_EQ(stored[0]["virtual_gamepad_enabled"].toInt(), 0);
}

}  // namespace
