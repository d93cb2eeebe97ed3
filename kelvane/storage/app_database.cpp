#include "kelvane/storage/app_database.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include "kelvane/storage/closed_stamp.h"
#include "kelvane/storage/date_time_text.h"
#include "common/logger/logger.h"
#include "kelvane/storage/sql_value.h"

namespace {

// The schema version `PRAGMA user_version` answered (0 for no row).
qint64 userVersionOf(const SqlRows& rows) {
  return rows.isEmpty() ? 0 : rows.front().value(QStringLiteral("user_version")).toLongLong();
}

std::function<void(const std::string&)> infoSink(const AppDatabaseOptions& options) {
  if (options.logInfo) return options.logInfo;
  return [](const std::string& line) { logInfo(line); };
}

// Renames the file to a name beside it that no file has; the path, or an error. A rollback
// journal or write-ahead log left beside it goes with it (suffixed alike), so that SQLite
// never replays the old file's pages onto the new one.
Result<QString> moveAside(const QString& path) {
  const QString stem = path + QStringLiteral(".unreadable-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  static const QStringList companions = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                         QStringLiteral("-shm")};
  auto taken = [&](const QString& name) {
    if (QFileInfo::exists(name)) return true;
    for (const QString& c : companions)
      if (QFileInfo::exists(name + c)) return true;
    return false;
  };
  QString target = stem;
  for (int n = 2; taken(target); ++n) target = stem + QLatin1Char('-') + QString::number(n);
  // QFile::rename never replaces an existing file.
  QFile file(path);
  if (!file.rename(target))
    return makeInternalError("Cannot set aside the unreadable database " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  for (const QString& c : companions)
    if (QFileInfo::exists(path + c) && !QFile::rename(path + c, target + c))
      return makeInternalError("Cannot set aside " + (path + c).toStdString() + " with its database");
  return target;
}

// Whether SQLite finds beside the file what it recovers the file from: a rollback journal
// that is not empty (a commit that did not end: SQLite rolls it back on open) or a
// write-ahead log (its commits are the file's). A file with either is judged by SQLite
// alone, never by its size or header: a commit that adds pages writes page 1, with the
// new page count, before the pages that lengthen the file, so a kill between those
// writes leaves a header counting pages the file lacks, which the rollback puts right.
bool hasRecoveryFile(const QString& path) {
  return QFileInfo(path + QStringLiteral("-journal")).size() > 0 || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
}

// Why the file at path cannot be a whole SQLite database, judged by its size and its
// 100-byte header; none when it may be one (SQLite then has the last word). SQLite takes
// a file shorter than a page as an empty database and would write over it. Only for a
// file without a recovery file beside it (hasRecoveryFile).
std::optional<std::string> notAWholeDatabase(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;  // SQLite says why
  const qint64 size = file.size();
  if (size == 0) return "empty";
  const QByteArray header = file.read(100);
  if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
    return "not an SQLite database";
  quint32 pageSize = (static_cast<quint8>(header.at(16)) << 8) | static_cast<quint8>(header.at(17));
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return "a damaged header";
  if (size < pageSize || size % pageSize != 0) return "cut short";
  // The page count in the header is valid when its change counter matches.
  const quint32 pages = qFromBigEndian<quint32>(header.constData() + 28);
  if (pages != 0 && qFromBigEndian<quint32>(header.constData() + 24) == qFromBigEndian<quint32>(header.constData() + 92) &&
      static_cast<qint64>(pages) * pageSize > size)
    return "cut short";
  return std::nullopt;
}

// The first name, among those given, that a migration script creates (a table, an index,
// a view or a trigger); none when the scripts create none of them or cannot be read.
std::optional<QString> firstCreatedName(const AppDatabaseOptions& options, const std::set<QString>& names) {
  static const QRegularExpression created(
      QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?(?:TABLE|INDEX|VIEW|TRIGGER)\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"
                     "[\"`\\[]?(\\w+)"),
      QRegularExpression::CaseInsensitiveOption);
  for (const QString& script : AppDatabase::migrationNames()) {
    Result<QString> text = options.loadScript(script);
    if (!text.ok()) continue;  // the migration says why
    for (const QString& statement : AppDatabase::splitStatements(text.value())) {
      QString code;
      for (const QString& line : statement.split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QStringLiteral("--"))) code += line + QLatin1Char('\n');
      const QRegularExpressionMatch m = created.match(code.trimmed());
      if (m.hasMatch() && names.count(m.captured(1))) return m.captured(1);
    }
  }
  return std::nullopt;
}

// What SQLite's integrity check says of an index whose entries differ from its table's
// rows: REINDEX rebuilds every index from the tables and puts these right.
bool isIndexProblem(const QString& line) {
  static const QRegularExpression index(QStringLiteral(
      "^(?:row(?:id)? \\S+ missing from index \\S+|wrong # of entries in index \\S+|"
      "non-unique entry in UNIQUE index \\S+)$"));
  return index.match(line).hasMatch();
}

// The integrity check's verdict on the open file: none when it passes, at first or after
// the repair; else the problems it still finds. Only a file whose every problem is in an
// index is repaired (REINDEX, then checked again): any other is left as it was found, so
// that the file set aside holds what the station found and nothing it wrote.
struct IntegrityVerdict {
  QStringList problems;      // empty: sound
  QStringList repaired;      // the problems REINDEX put right
};

Result<IntegrityVerdict> checkIntegrity(SqlConnection& c) {
  auto problemsNow = [&c]() -> Result<QStringList> {
    Result<SqlRows> rows = c.query(QStringLiteral("PRAGMA integrity_check"));
    if (!rows.ok()) return rows.error();
    QStringList lines;
    for (const SqlRow& row : rows.value()) lines << row.value(QStringLiteral("integrity_check")).toString();
    if (lines == QStringList{QStringLiteral("ok")}) lines.clear();
    return lines;
  };
  Result<QStringList> found = problemsNow();
  if (!found.ok()) return found.error();
  IntegrityVerdict verdict;
  verdict.problems = found.value();
  if (verdict.problems.isEmpty() || !std::all_of(verdict.problems.begin(), verdict.problems.end(), isIndexProblem))
    return verdict;
  if (Status rebuilt = c.execute(QStringLiteral("REINDEX")); !rebuilt.ok()) {
    if (sqliteTroubleOf(rebuilt.error()) == SqliteTrouble::busy) return rebuilt.error();
    verdict.problems << QStringLiteral("REINDEX failed: ") + QString::fromStdString(rebuilt.error()->internalMessage());
    return verdict;
  }
  Result<QStringList> after = problemsNow();
  if (!after.ok()) return after.error();
  if (after->isEmpty()) verdict.repaired = std::exchange(verdict.problems, {});
  else verdict.problems = after.value();
  return verdict;
}


}  // namespace

const QStringList& AppDatabase::migrationNames() {
  static const QStringList names = {QStringLiteral("001-init.sql"), QStringLiteral("002-flights.sql"),
                                    QStringLiteral("003-button-sources.sql")};
  return names;
}

AppDatabase::AppDatabase(Clock& clock, AppDatabaseOptions options) : _clock(clock), _options(std::move(options)) {
  if (!_options.loadScript) _options.loadScript = &AppDatabase::loadAssetScript;
}

std::shared_ptr<SqliteDatabase> AppDatabase::database() const {
  if (!_db) throw std::logic_error("AppDatabase is not initialized");
  return _db;
}

QStringList AppDatabase::splitStatements(const QString& script) {
  QStringList out;
  for (const QString& piece : script.split(QLatin1Char(';'))) {
    QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) out << trimmed;
  }
  return out;
}

Result<QString> AppDatabase::loadAssetScript(const QString& name) {
  QFile file(QStringLiteral(":/assets/migrations/") + name);
  if (!file.open(QIODevice::ReadOnly))
    return makeInternalError("Cannot read migration asset assets/migrations/" + name.toStdString() + ": " +
                             file.errorString().toStdString());
  return QString::fromUtf8(file.readAll());
}

Task<Status> AppDatabase::initialize() { return initializeOn(this, _life.token()); }

Task<Status> AppDatabase::initializeOn(AppDatabase* self, Lifetime::Token alive) {
  auto log = infoSink(self->_options);
  QString folder = self->_options.folder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) co_return makeInternalError("Cannot find the application support folder");
  if (!QDir().mkpath(folder))
    co_return makeInternalError("Cannot create the application support folder " + folder.toStdString());
  QString path = QDir(folder).filePath(QStringLiteral("app.db"));
  self->_path = path;
  log("AppDatabase path: " + path.toStdString());
  // One station per folder: a second one is refused before it touches anything.
  const std::string lockFolder = QDir(folder).absolutePath().toStdString();
  if (!self->_lock && self->_options.folderLock && self->_options.folderLock->folder() == lockFolder)
    self->_lock = self->_options.folderLock;
  if (!self->_lock) {
    Result<std::unique_ptr<FolderLock>> locked = FolderLock::acquire(lockFolder);
    if (!locked.ok()) co_return locked.error();
    self->_lock = std::move(locked).value();
  }

  // A file that is no database this station can open is renamed aside and a new one made:
  // before opening when its size or header shows it, after opening when SQLite cannot read
  // it or its tables stand in the way of the migrations. Nothing is written to it first.
  auto setAside = [self, &path, &log](const std::string& why) -> Status {
    Result<QString> aside = moveAside(path);
    if (!aside.ok()) return aside.error();
    self->_setAside = aside.value();
    log("AppDatabase: " + path.toStdString() + " is " + why + "; set aside as " + aside->toStdString());
    return Status::success();
  };
  const bool existed = QFileInfo(path).isFile();
  // As this station closed it after a check it passed: not checked whole again.
  const bool asClosed = existed && takeClosedStamp(path);
  if (existed && !hasRecoveryFile(path))
    if (std::optional<std::string> why = notAWholeDatabase(path))
      if (Status s = setAside(*why); !s.ok()) co_return s;

  Result<std::shared_ptr<SqliteDatabase>> opened = co_await SqliteDatabase::open(path);
  if (alive.expired()) co_return makeInternalError("AppDatabase was destroyed during initialize");
  if (!opened.ok()) co_return opened.error();
  std::shared_ptr<SqliteDatabase> db = opened.value();

  // A file already there is the station's when SQLite reads it (rolling back a commit
  // that did not end, first) and its integrity check passes. Not the station's own: a
  // file that holds no record of its migrations and whose tables bear the names the
  // migrations create, so that they stand in the way. Either is set aside before
  // anything is written to it.
  if (existed && !self->_setAside) {
    Result<SqlRows> tables = co_await db->query(QStringLiteral("SELECT name FROM sqlite_master"));
    if (alive.expired()) co_return makeInternalError("AppDatabase was destroyed during initialize");
    std::optional<std::string> why;
    // A file another program holds locked is not the station's to judge: the start fails,
    // saying it is busy, and the file stays as it is.
    ErrorPtr busy = !tables.ok() && sqliteTroubleOf(tables.error()) == SqliteTrouble::busy ? tables.error() : nullptr;
    if (!tables.ok()) {
      if (sqliteTroubleOf(tables.error()) == SqliteTrouble::cannotRead) why = "not a database SQLite can read";
    } else if (asClosed) {
      log("AppDatabase: " + path.toStdString() + " is as this station closed it; its integrity check is not repeated");
    } else {
      auto checking = db->run<IntegrityVerdict>(&checkIntegrity);
      Result<IntegrityVerdict> check = co_await std::move(checking);
      if (alive.expired()) co_return makeInternalError("AppDatabase was destroyed during initialize");
      if (!check.ok()) {
        if (sqliteTroubleOf(check.error()) == SqliteTrouble::cannotRead) why = "not a database SQLite can read";
        if (sqliteTroubleOf(check.error()) == SqliteTrouble::busy) busy = check.error();
      } else if (!check->problems.isEmpty()) {
        why = "damaged (SQLite's integrity check: " + check->problems.join(QStringLiteral("; ")).toStdString() + ")";
      } else if (!check->repaired.isEmpty()) {
        log("AppDatabase: " + path.toStdString() + " had damaged indexes (" +
            check->repaired.join(QStringLiteral("; ")).toStdString() + "); rebuilt by REINDEX, it passes the check");
      }
    }
    if (busy) {
      Status closed = co_await db->close();
      (void)closed;
      co_return busy;
    }
    if (tables.ok()) {
      std::set<QString> names;
      for (const SqlRow& row : tables.value()) names.insert(row.value(QStringLiteral("name")).toString());
      if (!why && !names.count(QStringLiteral("schema_migrations")))
        if (std::optional<QString> clash = firstCreatedName(self->_options, names))
          why = "another application's database (its " + clash->toStdString() + " is not the station's)";
    }
    if (why) {
      Status closed = co_await db->close();
      (void)closed;
      if (alive.expired()) co_return makeInternalError("AppDatabase was destroyed during initialize");
      if (Status s = setAside(*why); !s.ok()) co_return s;
      co_return co_await initializeOn(self, alive);  // the file is gone: this round makes a new one
    }
  }

  Status version = co_await readSchemaVersion(db, log);
  if (!version.ok()) {
    Status closed = co_await db->close();
    (void)closed;
    co_return version;
  }
  if (alive.expired()) co_return makeInternalError("AppDatabase was destroyed during initialize");
  AppDatabaseOptions options = self->_options;
  Clock* clock = &self->_clock;
  self->_db = db;
  // Checked, repaired, new, or as this station closed it: stamped again at its close.
  self->_sound = true;
  Status migrated = co_await runPendingMigrations(db, options, clock);
  co_return migrated;
}

Task<Status> AppDatabase::readSchemaVersion(std::shared_ptr<SqliteDatabase> db,
                                            std::function<void(const std::string&)> log) {
  Result<SqlRows> rows = co_await db->query(QStringLiteral("PRAGMA user_version"));
  if (!rows.ok()) co_return rows.error();
  qint64 current = userVersionOf(rows.value());
  // A version above the one this build knows means a newer build wrote the file; say so
  // before the migrations set it back, so the log explains any schema surprise that follows.
  if (current > schemaVersion)
    log("Database schema version " + std::to_string(current) + " is newer than this build knows (" +
        std::to_string(schemaVersion) + "); setting it to " + std::to_string(schemaVersion));
  co_return Status::success();
}

namespace {

// A migration script, read before the transaction; one that cannot be read fails the run
// only where it is pending.
struct MigrationScript {
  QString name;
  Result<QStringList> statements;
};

// What the migrations' transaction did: the scripts it applied, in order, and the failure
// that stopped it before the rest (none when every pending one was applied).
struct MigrationRun {
  QStringList applied;
  ErrorPtr failure;
};

// One pending script inside the open transaction, under a savepoint of its own: its
// statements and its record in schema_migrations all stay, or none of them does. A failure
// that even the savepoint's rollback cannot put right is the result of the whole
// transaction, which then writes nothing.
Result<Unit> applyUnderSavepoint(SqlConnection& c, const MigrationScript& script, const QString& appliedAt,
                                 ErrorPtr& failure) {
  if (Status s = c.execute(QStringLiteral("SAVEPOINT migration")); !s.ok()) return s.error();
  Status applied = [&]() -> Status {
    for (const QString& sql : script.statements.value())
      if (Status s = c.execute(sql); !s.ok()) return s;
    Result<qint64> recorded = c.insertRow(
        QStringLiteral("schema_migrations"),
        {{QStringLiteral("name"), script.name}, {QStringLiteral("applied_at"), appliedAt}}, SqlConflict::ignore);
    if (!recorded.ok()) return recorded.error();
    return Status::success();
  }();
  if (!applied.ok()) {
    if (Status s = c.execute(QStringLiteral("ROLLBACK TO migration")); !s.ok()) return s.error();
    failure = applied.error();
  }
  if (Status s = c.execute(QStringLiteral("RELEASE migration")); !s.ok()) return s.error();
  return Unit{};
}

}  // namespace

Task<Status> AppDatabase::runPendingMigrations(std::shared_ptr<SqliteDatabase> db, AppDatabaseOptions options,
                                               Clock* clock) {
  auto log = infoSink(options);
  std::vector<MigrationScript> scripts;
  for (const QString& name : migrationNames()) {
    Result<QString> text = options.loadScript(name);
    scripts.push_back({name, text.ok() ? Result<QStringList>(splitStatements(text.value()))
                                       : Result<QStringList>(text.error())});
  }
  const QString appliedAt = isoLocalNow(*clock);
  // The version pin, the record table and every pending script are one commit (on a fresh
  // folder one journal and its syncs instead of one per step). Each script keeps its own
  // all-or-nothing under a savepoint: a failing one is undone whole and the ones before it
  // are committed, as if each had been a transaction of its own.
  auto migrate = db->transaction<MigrationRun>(
      [scripts = std::move(scripts), appliedAt](SqlConnection& c) -> Result<MigrationRun> {
        Result<SqlRows> version = c.query(QStringLiteral("PRAGMA user_version"));
        if (!version.ok()) return version.error();
        if (userVersionOf(version.value()) != schemaVersion)
          if (Status s = c.execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)); !s.ok())
            return s.error();
        if (Status s = c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY "
                                                "NOT NULL, applied_at TEXT NOT NULL)"));
            !s.ok())
          return s.error();
        Result<SqlRows> rows = c.query(QStringLiteral("SELECT name FROM schema_migrations"));
        if (!rows.ok()) return rows.error();
        std::set<QString> done;
        for (const SqlRow& row : rows.value()) done.insert(row.value(QStringLiteral("name")).toString());
        MigrationRun run;
        for (const MigrationScript& script : scripts) {
          if (done.count(script.name)) continue;
          if (!script.statements.ok()) {
            run.failure = script.statements.error();
            break;
          }
          if (Result<Unit> r = applyUnderSavepoint(c, script, appliedAt, run.failure); !r.ok()) return r.error();
          if (run.failure) break;
          run.applied << script.name;
        }
        return run;
      },
      SqlTransactionMode::immediate);
  Result<MigrationRun> run = co_await std::move(migrate);
  if (!run.ok()) co_return run.error();
  for (const QString& name : run->applied) log("Applied migration: " + name.toStdString());
  if (run->failure) co_return Status(run->failure);
  co_return Status::success();
}

Task<Status> AppDatabase::close() { return closeOn(this, _life.token()); }

Task<Status> AppDatabase::closeOn(AppDatabase* self, Lifetime::Token alive) {
  std::shared_ptr<SqliteDatabase> db = std::exchange(self->_db, nullptr);
  if (!db) co_return Status::success();
  Status closed = co_await db->close();
  if (alive.expired()) co_return closed;
  // Closed whole: the next start of this station finds the file as it left it.
  if (closed.ok() && self->_sound && self->_path && !writeClosedStamp(*self->_path))
    logInfo("AppDatabase: cannot stamp " + self->_path->toStdString() + " as closed; the next start checks it whole");
  self->_sound = false;
  self->_lock.reset();
  co_return closed;
}
