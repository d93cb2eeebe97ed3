#pragma once
// AppDatabase: the station's one SQLite database file "app.db" in the per-user
// application support folder. initialize() opens it read-write (creating it when missing;
// a file that SQLite can open only for reading fails it, with SQLite's reason), pins the
// schema version to 1 and applies the migration scripts that have not been applied yet,
// recording each in schema_migrations: all of it one transaction, in which each script is
// all or nothing (a failing one is undone whole, the ones before it are kept, the ones
// after it are not tried). Every database service is made with database().
//
// An app.db that is no database this station can open is renamed aside (app.db.unreadable-
// <local time>, with "-2", "-3"... when that name is taken; never overwriting a file; its
// journal goes with it) and a new one is made; setAsidePath() names it so the pilot can be
// told once. SQLite has the first word on a file it can recover: one with a rollback
// journal or a write-ahead log beside it is opened (SQLite rolls back the commit that did
// not end) and judged only by SQLite. Such a file: empty, shorter than its header or a
// page, cut off short of the pages its header counts (without a journal or log beside
// it), not SQLite's (SQLite says it is no database or is damaged), one whose integrity
// check fails (after the repair below), or another application's SQLite database (no
// record of the station's migrations) whose tables stand in the way of the station's first
// migrations. Any other file SQLite opens and whose integrity check passes is kept. A file
// SQLite may not write, a file another program holds locked (busy), or the station's own
// database whose migration fails, fails initialize instead: setting those aside would
// lose the pilot's data for a fault of the machine, of another program or of the build.
//
// The integrity check reads the whole file, so it is not repeated on a file exactly as
// this station closed it after finding it sound (closed_stamp.h): the start then costs the
// same however large the file grows. Any other file (after a crash, a copy, a restore,
// another program) is checked whole before anything uses it. A file whose every problem
// is in an index (an index missing a row of its table, or holding one too many) is
// repaired by REINDEX, which rebuilds the indexes from the tables, and checked again; it
// is set aside only when it still fails. Any other damage is set aside as it was found.
//
// One station per folder: initialize() first takes the folder's lock (folder_lock.h), or
// the one given in the options, and holds it until close(); a second station on the folder
// fails at once with a FolderInUseError, before it touches any file.
//
// States: not initialised (no path, no database) -> open (after initialize opened the
// file, even when a migration then failed) -> closed (after close). database() outside
// the open state is a programming error: it throws std::logic_error
// "AppDatabase is not initialized".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QStringList>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/storage/folder_lock.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

struct AppDatabaseOptions {
  // The folder of app.db; empty: QStandardPaths::AppDataLocation (created when missing).
  QString folder;
  // Reads a migration script by file name; empty: the asset
  // ":/assets/migrations/<name>" shipped with the application.
  std::function<Result<QString>(const QString& name)> loadScript;
  // Receives the info lines of start-up ("AppDatabase path: ...", "Applied migration: ...");
  // empty: the application log.
  std::function<void(const std::string& line)> logInfo;
  // The folder's lock when the process holds it already (the station takes it before it
  // opens its log); empty, or the lock of another folder: initialize() takes it.
  std::shared_ptr<const FolderLock> folderLock;
};

class AppDatabase {
 public:
  // The migration scripts, in the order they are applied.
  static const QStringList& migrationNames();
  static constexpr int schemaVersion = 1;

  explicit AppDatabase(Clock& clock, AppDatabaseOptions options = {});

  // Call once, before any other use. The database stays open when only the migrations
  // (with the version pin, written in their transaction) failed; the error is the result
  // either way.
  Task<Status> initialize();
  // The open database; throws std::logic_error("AppDatabase is not initialized") when
  // none is open.
  std::shared_ptr<SqliteDatabase> database() const;
  // Closes the open database, if any, and forgets it. A second call does nothing.
  Task<Status> close();

  const std::optional<QString>& path() const { return _path; }
  // Where initialize() put an unreadable app.db before making a new one; none otherwise.
  const std::optional<QString>& setAsidePath() const { return _setAside; }

  // Splits a script at every ";" (quotes, comments and trigger bodies are not
  // recognised), trims each piece and drops the empty ones, keeping the order.
  static QStringList splitStatements(const QString& script);
  // Reads a shipped migration script from the application's resources.
  static Result<QString> loadAssetScript(const QString& name);

 private:
  static Task<Status> initializeOn(AppDatabase* self, Lifetime::Token alive);
  static Task<Status> closeOn(AppDatabase* self, Lifetime::Token alive);
  static Task<Status> runPendingMigrations(std::shared_ptr<SqliteDatabase> db, AppDatabaseOptions options,
                                           Clock* clock);
  static Task<Status> readSchemaVersion(std::shared_ptr<SqliteDatabase> db,
                                        std::function<void(const std::string&)> log);

  Clock& _clock;
  AppDatabaseOptions _options;
  std::optional<QString> _path;
  std::optional<QString> _setAside;
  std::shared_ptr<SqliteDatabase> _db;
  std::shared_ptr<const FolderLock> _lock;  // held from initialize to close
  bool _sound = false;                // the open file was found sound (or made new)
  Lifetime _life;
};
