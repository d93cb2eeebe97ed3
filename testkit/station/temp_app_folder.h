#pragma once
// A fresh application folder for one test: a temporary directory holding app.db, opened
// and migrated with the shipped scripts as the station does at start-up, and the three
// settings stores over it. The database answers on its worker thread; every wait for it
// here runs the one event loop and is bounded in real time, so a fault fails the test
// instead of hanging it.
//
// Teardown closes app.db and then removes the folder with whatever the test left in it.
// A failed open is a failed expectation and stays readable in `opened`; the stores are
// then absent.

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "kelvane/storage/app_database.h"
#include "common/errors/result.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/controls_mapping_db_service.h"
#include "kelvane/storage/services/flight_rules_db_service.h"
#include "common/time/monotonic_clock.h"

class TempAppFolder {
 public:
  // The clock is the database's and the stores' (a fake clock in tests); it outlives
  // the folder.
  explicit TempAppFolder(Clock& clock);
  ~TempAppFolder();
  TempAppFolder(const TempAppFolder&) = delete;
  TempAppFolder& operator=(const TempAppFolder&) = delete;

  bool ok() const { return opened.ok(); }
  QString path() const { return dir.path(); }
  QString filePath(const QString& name) const { return dir.filePath(name); }

  // Runs one statement on app.db (a trigger that refuses saves, a table renamed away);
  // a statement that fails or does not finish is an error.
  Status execute(const QString& sql);
  // Closes app.db before teardown; a second close does nothing.
  Status close();

  QTemporaryDir dir;
  Status opened;
  std::unique_ptr<AppDatabase> appDb;
  std::shared_ptr<SqliteDatabase> db;
  std::unique_ptr<AppConfigDbService> configDb;
  std::unique_ptr<FlightRulesDbService> rulesDb;
  std::unique_ptr<ControlsMappingDbService> mappingDb;
};
