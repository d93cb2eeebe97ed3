/*
 * Runs app.db in a temporary directory by turning each asynchronous database call into a plain
 * Status on the event loop. The constructor stops at the first failure, so db and the three stores
 * are set only once the database has opened. execute() relies on that by testing db, while close()
 * needs only appDb and therefore also runs after a failed open.
 */
#include "testkit/station/temp_app_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/http/event_loop_wait.h"

namespace {

constexpr int kDatabaseWaitMs = 10000;

// The task's status, or an error when it did not finish within the real-time bound.
Status waitStatus(Task<Status> task, const char* what) {
  SpunTask<Status> r = spinTask(std::move(task), kDatabaseWaitMs);
  // The value is dereferenced below, so a task that ended without one becomes an error as well.
  if (!r.finished || !r.value) return makeInternalError(std::string(what) + " did not finish");
  return std::move(*r.value);
}

std::string describe(const Status& s) { return s.ok() ? std::string() : s.error()->format(); }

}  // namespace

TempAppFolder::TempAppFolder(Clock& clock) {
  if (!dir.isValid()) {
    opened = makeInternalError("no temporary folder: " + dir.errorString().toStdString());
    ADD_FAILURE() << describe(opened);
    return;
  }
  AppDatabaseOptions options;
  options.folder = dir.path();
  options.logInfo = [](const std::string&) {};
  appDb = std::make_unique<AppDatabase>(clock, options);
  opened = waitStatus(appDb->initialize(), "opening app.db");
  EXPECT_TRUE(opened.ok()) << describe(opened);
  // The failure is already recorded as a failed expectation; returning here keeps the stores from
  // being built over a database that did not open.
  if (!opened.ok()) return;
  db = appDb->database();
  configDb = std::make_unique<AppConfigDbService>(db, clock);
  rulesDb = std::make_unique<FlightRulesDbService>(db, clock);
  mappingDb = std::make_unique<ControlsMappingDbService>(db, clock);
}

// A close that fails leaves nothing a later test sees: the folder goes either way.
TempAppFolder::~TempAppFolder() { (void)close(); }

Status TempAppFolder::execute(const QString& sql) {
  if (!db) return makeInternalError("app.db is not open");
  return waitStatus(db->execute(sql), "a statement on app.db");
}

Status TempAppFolder::close() {
  if (!appDb) return {};
  return waitStatus(appDb->close(), "closing app.db");
}
