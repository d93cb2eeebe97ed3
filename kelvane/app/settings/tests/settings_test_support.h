#pragma once
// The settings notifiers over the stores of a fresh application folder, the reports they
// make collected, and a way to make the next saves of a table fail.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kelvane/providers/config_providers.h"
#include "kelvane/providers/error_providers.h"
#include "testkit/http/event_loop_wait.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/run_task.h"
#include "testkit/station/temp_app_folder.h"

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() {
    reportsSubscription = reporter.listen([this](const UserErrorReport& r) { reports.push_back(r); });
  }
  AppConfigNotifierProvider& makeConfig(AppConfig initial) {
    config = std::make_unique<AppConfigNotifierProvider>(std::make_unique<AppConfigNotifier>(initial, *configDb));
    return *config;
  }
  FlightRulesNotifierProvider& makeRules(FlightRules initial) {
    rules = std::make_unique<FlightRulesNotifierProvider>(std::make_unique<FlightRulesNotifier>(initial, *rulesDb));
    return *rules;
  }

  void refuseSaves(const char* table) {
    const QString sql =
        QString("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(table);
    Status s = folder.execute(sql);
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }

  // Delivers the reports made so far (the reporter hands them over on a 0 ms timer).
  void settle() { clock.advance(Millis(0)); }
  void finish(Task<> task) {
    runTask(std::move(task));
    settle();
  }
  void finish(Task<Status> task) {
    Status s = runTask(std::move(task));
    EXPECT_TRUE(s.ok()) << s.error()->format();
    settle();
  }

  FakeClock clock;
  UserReporter reporter{clock};
  TempAppFolder folder{clock};
  AppConfigDbService* configDb = folder.configDb.get();
  FlightRulesDbService* rulesDb = folder.rulesDb.get();
  std::unique_ptr<AppConfigNotifierProvider> config;
  std::unique_ptr<FlightRulesNotifierProvider> rules;
  std::vector<UserErrorReport> reports;
  Subscription reportsSubscription;
};

inline UserErrorReport errorReport(const char* text) { return {QString::fromUtf8(text), UserReportKind::error}; }
inline UserErrorReport infoReport(const char* text) { return {QString::fromUtf8(text), UserReportKind::info}; }
