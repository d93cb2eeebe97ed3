/*
 * Gives a test the three settings services over one real database in its own temporary folder. The
 * constructor initializes the database before it takes the shared handle that the services are
 * built on, and the destructor runs the close to its end before the members go.
 */
#pragma once
// A real app.db in a temporary folder, with the three settings services over it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app_database.h"
#include "run_task.h"
#include "services/app_config_db_service.h"
#include "services/controls_mapping_db_service.h"
#include "services/flight_rules_db_service.h"

struct TempDatabase {
  explicit TempDatabase(Clock& clock) {
    AppDatabaseOptions options;
    options.folder = dir.path();
    options.logInfo = [](const std::string&) {};
    appDb = std::make_unique<AppDatabase>(clock, options);
    Status s = runTask(appDb->initialize());
    EXPECT_TRUE(s.ok()) << s.error()->format();
    db = appDb->database();
    configDb = std::make_unique<AppConfigDbService>(db, clock);
    rulesDb = std::make_unique<FlightRulesDbService>(db, clock);
    mappingDb = std::make_unique<ControlsMappingDbService>(db, clock);
  }
  ~TempDatabase() { (void)runTask(appDb->close()); }

  // Declared first and so destroyed last: the folder must outlast the database files in use inside
  // it.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> appDb;
  std::shared_ptr<SqliteDatabase> db;
  std::unique_ptr<AppConfigDbService> configDb;
  std::unique_ptr<FlightRulesDbService> rulesDb;
  std::unique_ptr<ControlsMappingDbService> mappingDb;
};
