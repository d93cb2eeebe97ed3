/*
 * Opens a database for a test, builds the settings services on it and gathers their raw pointers
 * in a seed, so the object must outlive whatever uses that seed.
 */
#pragma once
// A real app.db in a temporary folder with the three settings services, and the settings
// holders of a state container installed over it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app_database.h"
#include "event_loop_wait.h"
#include "services/app_config_db_service.h"
#include "services/controls_mapping_db_service.h"
#include "services/flight_rules_db_service.h"
#include "state_container.h"

struct TempSettings {
  explicit TempSettings(Clock& clock, AppConfig config = AppConfig::defaults()) {
    AppDatabaseOptions options;
    options.folder = dir.path();
    options.logInfo = [](const std::string&) {};
    appDb = std::make_unique<AppDatabase>(clock, options);
    SpunTask<Status> opened = spinTask(appDb->initialize());
    // ASSERT cannot be used in a constructor, so a failed open is recorded and construction goes
    // on.
    EXPECT_TRUE(opened.finished && opened.value->ok());
    configDb = std::make_unique<AppConfigDbService>(appDb->database(), clock);
    rulesDb = std::make_unique<FlightRulesDbService>(appDb->database(), clock);
    mappingDb = std::make_unique<ControlsMappingDbService>(appDb->database(), clock);
    // The given config goes only into the seed; nothing here writes it to the database.
    seed = SettingsSeed{config, ControlsMapping::defaults(), FlightRules::defaults(),
                        configDb.get(), mappingDb.get(), rulesDb.get()};
  }
  // Runs before the members are destroyed, while the folder still exists.
  ~TempSettings() { (void)spinTask(appDb->close()); }

  // Declared first, so destroyed last, after the database object.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> appDb;
  std::unique_ptr<AppConfigDbService> configDb;
  std::unique_ptr<FlightRulesDbService> rulesDb;
  std::unique_ptr<ControlsMappingDbService> mappingDb;
  SettingsSeed seed;
};
