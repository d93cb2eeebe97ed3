#include "kelvane/storage/sqlite_database.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>

#include <sqlite3.h>
#include <unistd.h>

namespace {

bool refusedBySystem(int systemErrno) { return systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM; }
bool noSpace(int systemErrno) { return systemErrno == ENOSPC || systemErrno == EDQUOT; }

// The system's error behind a failed file operation. SQLite's record of it is often
// that of a later call (the read-only retry after a journal could not be created, a
// rollback), so when a file could not be opened or written the system is asked whether
// the database file and its folder may be written at all (which a read-only mount, an
// immutable file or folder and missing permissions refuse, to root too).
int fileErrno(sqlite3* db, int extended) {
  const int recorded = sqlite3_system_errno(db);
  const int primary = extended & 0xff;
  if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR) return recorded;
  const char* file = sqlite3_db_filename(db, "main");
  if (!file || !*file) return recorded;  // in memory
  if (::access(file, W_OK) != 0 && refusedBySystem(errno)) return errno;
  const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
  if (::access(folder.constData(), W_OK | X_OK) != 0 && refusedBySystem(errno)) return errno;
  return recorded;
}

ErrorPtr sqliteError(sqlite3* db, int code, const QString& sql) {
  const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  int extended = db ? sqlite3_extended_errcode(db) : code;
  return std::make_shared<SqliteError>(std::string(text ? text : "unknown SQLite error") + " (code " +
                                           std::to_string(extended) + ") in: " + sql.toStdString(),
                                       extended, db ? fileErrno(db, extended) : 0);
}

SqliteTrouble troubleOf(int resultCode, int systemErrno) {
  switch (resultCode & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM: return SqliteTrouble::cannotWrite;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return SqliteTrouble::cannotRead;
    case SQLITE_FULL: return SqliteTrouble::diskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return SqliteTrouble::busy;
    case SQLITE_CANTOPEN:  // a journal that cannot be made beside the file
    case SQLITE_IOERR:
      if (refusedBySystem(systemErrno)) return SqliteTrouble::cannotWrite;
      if (noSpace(systemErrno)) return SqliteTrouble::diskFull;
      return SqliteTrouble::other;
    default: return SqliteTrouble::other;
  }
}

}  // namespace

SqliteTrouble sqliteTroubleOf(const ErrorPtr& error) {
  if (auto* user = dynamic_cast<const UserError*>(error.get())) return sqliteTroubleOf(user->cause());
  auto* sqlite = dynamic_cast<const SqliteError*>(error.get());
  if (!sqlite) return SqliteTrouble::other;
  return troubleOf(sqlite->resultCode(), sqlite->systemErrno());
}

std::string SqliteError::userMessage() const {
  // Moved or deleted while open: SQLite refuses to write a file that is no longer there.
  if (_resultCode == SQLITE_READONLY_DBMOVED) return "the database file was moved or deleted while in use";
  switch (troubleOf(_resultCode, _systemErrno)) {
    case SqliteTrouble::diskFull: return "the disk is full";
    case SqliteTrouble::cannotWrite: return "the database file or its folder is read-only";
    case SqliteTrouble::busy: return "the database file is in use by another program";
    default: break;
  }
  if ((_resultCode & 0xff) == SQLITE_IOERR) return "the disk could not be read or written";
  return {};
}

namespace {

// Binds one value; SQLITE_TRANSIENT makes SQLite copy text and blobs.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return sqlite3_bind_null(stmt, index);
  switch (v.typeId()) {
    case QMetaType::Bool:
      return sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::ULongLong:
      // Same bits in the signed 64-bit column.
      return sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      return sqlite3_bind_blob64(stmt, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default: {
      QByteArray utf8 = v.toString().toUtf8();
      return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

QVariant columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return QVariant::fromValue<double>(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return QVariant::fromValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      return QVariant::fromValue(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default:
      return QVariant();
  }
}

// Prepares, binds and steps one statement; rows go to onRow when given.
Status runStatement(sqlite3* db, const QString& sql, const QVariantList& params, SqlRows* rows) {
  if (!db) return makeInternalError("Database is closed");
  QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, &tail);
  if (rc != SQLITE_OK) return sqliteError(db, rc, sql);
  if (!stmt) return Status::success();  // only white space or a comment
  struct Finalizer {
    sqlite3_stmt* s;
    ~Finalizer() { sqlite3_finalize(s); }
  } finalizer{stmt};
  if (tail && *tail) {
    // Trailing comments and white space are fine; a second statement is refused.
    sqlite3_stmt* extra = nullptr;
    int extraRc = sqlite3_prepare_v2(db, tail, -1, &extra, nullptr);
    bool more = extra != nullptr;
    sqlite3_finalize(extra);
    if (extraRc != SQLITE_OK || more)
      return makeInternalError("Only one statement may be run at a time in: " + sql.toStdString());
  }
  int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != params.size())
    return makeInternalError("Expected " + std::to_string(expected) + " bound values, got " +
                             std::to_string(params.size()) + " in: " + sql.toStdString());
  for (int i = 0; i < params.size(); ++i) {
    rc = bindValue(stmt, i + 1, params[i]);
    if (rc != SQLITE_OK) return sqliteError(db, rc, sql);
  }
  std::vector<QString> names;
  int columns = sqlite3_column_count(stmt);
  if (rows)
    for (int i = 0; i < columns; ++i) names.push_back(QString::fromUtf8(sqlite3_column_name(stmt, i)));
  while (true) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return sqliteError(db, rc, sql);
    if (!rows) continue;
    SqlRow row;
    for (int i = 0; i < columns; ++i) row.insert(names[static_cast<size_t>(i)], columnValue(stmt, i));
    rows->append(std::move(row));
  }
  return Status::success();
}

bool isIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(name).hasMatch();
}

}  // namespace

// ---- SqlConnection -------------------------------------------------------------------

Status SqlConnection::execute(const QString& sql, const QVariantList& params) {
  return runStatement(_db, sql, params, nullptr);
}

Result<SqlRows> SqlConnection::query(const QString& sql, const QVariantList& params) {
  SqlRows rows;
  if (Status s = runStatement(_db, sql, params, &rows); !s.ok()) return s.error();
  return rows;
}

Result<qint64> SqlConnection::insert(const QString& sql, const QVariantList& params) {
  if (Status s = runStatement(_db, sql, params, nullptr); !s.ok()) return s.error();
  return static_cast<qint64>(sqlite3_last_insert_rowid(_db));
}

Result<qint64> SqlConnection::update(const QString& sql, const QVariantList& params) {
  if (Status s = runStatement(_db, sql, params, nullptr); !s.ok()) return s.error();
  return static_cast<qint64>(sqlite3_changes64(_db));
}

Result<qint64> SqlConnection::insertRow(const QString& table, const SqlColumns& columns, SqlConflict conflict) {
  if (!isIdentifier(table)) return makeInternalError("Invalid table name: " + table.toStdString());
  if (columns.empty()) return makeInternalError("No columns to insert into " + table.toStdString());
  QStringList names, marks;
  QVariantList values;
  for (const auto& [name, value] : columns) {
    if (!isIdentifier(name)) return makeInternalError("Invalid column name: " + name.toStdString());
    names << name;
    marks << QStringLiteral("?");
    values << value;
  }
  QString verb = conflict == SqlConflict::replace  ? QStringLiteral("INSERT OR REPLACE")
                 : conflict == SqlConflict::ignore ? QStringLiteral("INSERT OR IGNORE")
                                                   : QStringLiteral("INSERT");
  QString sql = verb + QStringLiteral(" INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
  return insert(sql, values);
}

// ---- Worker --------------------------------------------------------------------------

struct SqliteDatabase::Worker {
  using Job = std::function<void(SqlConnection*)>;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stopping = false;
  std::atomic<bool> closeIssued{false};
  sqlite3* handle = nullptr;  // touched only on the worker thread
  std::thread thread;
  std::weak_ptr<Worker> self;

  // Answers waiting for the event loop. They go through this queue rather than one queued
  // event each so that the database, when it goes away, can still give every one of them:
  // an event left in Qt's queue when the loop stops for good would never resume its
  // awaiter.
  std::mutex outboxMutex;
  std::deque<std::function<void()>> outbox;
  bool drainScheduled = false;

  void start() {
    thread = std::thread([this] { loop(); });
  }

  void loop() {
    while (true) {
      std::function<void(SqlConnection*)> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) break;  // stopping and drained
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      SqlConnection connection(handle);
      job(handle ? &connection : nullptr);
    }
    if (handle) {
      sqlite3_close_v2(handle);
      handle = nullptr;
    }
  }

  void post(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  // Joins the thread; false when called on the worker itself (which cannot join itself).
  bool stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    if (!thread.joinable()) return true;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
      return false;
    }
    thread.join();
    return true;
  }

  // Any thread. One queued event drains whatever has gathered by the time it runs.
  void deliver(std::function<void()> fn) {
    bool schedule = false;
    {
      std::lock_guard lock(outboxMutex);
      outbox.push_back(std::move(fn));
      schedule = !std::exchange(drainScheduled, true);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!schedule || !app) return;  // without an application, the destructor gives them
    std::weak_ptr<Worker> weak = self;
    QMetaObject::invokeMethod(
        app,
        [weak] {
          if (auto w = weak.lock()) w->drain();
        },
        Qt::QueuedConnection);
  }

  // Event loop thread. An answer may resume code that issues more jobs or drops the
  // database; each is taken out before it runs, so a nested drain is harmless.
  void drain() {
    while (true) {
      std::function<void()> fn;
      {
        std::lock_guard lock(outboxMutex);
        if (outbox.empty()) {
          drainScheduled = false;
          return;
        }
        fn = std::move(outbox.front());
        outbox.pop_front();
      }
      fn();
    }
  }
};

// ---- SqliteDatabase ------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(QString path, std::shared_ptr<Worker> worker)
    : _path(std::move(path)), _worker(std::move(worker)) {}

SqliteDatabase::~SqliteDatabase() {
  if (!_worker) return;
  // Every job has run once the worker is joined; its answers are given now, as no event
  // loop may run after this (an awaiter left waiting would never resume).
  if (_worker->stop()) _worker->drain();
}

Task<Result<std::shared_ptr<SqliteDatabase>>> SqliteDatabase::open(QString path) {
  if (!QCoreApplication::instance())
    co_return makeInternalError("SqliteDatabase needs a QCoreApplication to answer on");
  auto worker = std::make_shared<Worker>();
  worker->self = worker;
  worker->start();
  Completer<Unit> opened;
  QByteArray utf8 = path.toUtf8();
  Worker* w = worker.get();
  worker->post([w, utf8, opened](SqlConnection*) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(utf8.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    ErrorPtr error;
    if (rc != SQLITE_OK) {
      error = std::make_shared<SqliteError>(std::string("Cannot open database ") + utf8.toStdString() + ": " +
                                                (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + " (code " +
                                                std::to_string(rc) + ")",
                                            rc, db ? sqlite3_system_errno(db) : 0);
      sqlite3_close_v2(db);
      db = nullptr;
    } else if (sqlite3_db_readonly(db, "main") == 1) {
      // SQLite falls back to reading a file it may not write; every write would fail later.
      error = std::make_shared<SqliteError>(std::string("Cannot open database ") + utf8.toStdString() +
                                                " for writing: " + sqlite3_errstr(SQLITE_READONLY) + " (code " +
                                                std::to_string(SQLITE_READONLY) +
                                                "); the file must be writable by this user",
                                            SQLITE_READONLY);
      sqlite3_close_v2(db);
      db = nullptr;
    } else {
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, 5000);
      w->handle = db;
    }
    w->deliver([opened, error]() mutable {
      if (error) opened.fail(error);
      else opened.complete(Unit{});
    });
  });
  Result<Unit> r = co_await opened.wait();
  if (!r.ok()) {
    if (worker->stop()) worker->drain();
    co_return r.error();
  }
  co_return std::shared_ptr<SqliteDatabase>(new SqliteDatabase(std::move(path), std::move(worker)));
}

QString SqliteDatabase::beginSql(SqlTransactionMode mode) {
  switch (mode) {
    case SqlTransactionMode::deferred:
      return QStringLiteral("BEGIN DEFERRED");
    case SqlTransactionMode::exclusive:
      return QStringLiteral("BEGIN EXCLUSIVE");
    case SqlTransactionMode::immediate:
    default:
      return QStringLiteral("BEGIN IMMEDIATE");
  }
}

void SqliteDatabase::post(std::function<void(SqlConnection*)> job) {
  ++_jobsIssued;
  if (_worker->closeIssued.load()) {
    job(nullptr);
    return;
  }
  _worker->post(std::move(job));
}

void SqliteDatabase::deliver(Worker* worker, std::function<void()> fn) { worker->deliver(std::move(fn)); }

ErrorPtr SqliteDatabase::exceptionError(const char* what) {
  return makeInternalError(std::string(what ? what : "exception"));
}

namespace {
// Status of a Result<Unit> task. A separate coroutine with one plain parameter: g++ 12
// mishandles lambda temporaries inside co_await expressions of coroutines.
Task<Status> toStatus(Task<Result<Unit>> task) {
  Result<Unit> r = co_await std::move(task);
  if (r.ok()) co_return Status::success();
  co_return Status(r.error());
}
}  // namespace

Task<Status> SqliteDatabase::execute(QString sql, QVariantList params) {
  return toStatus(run<Unit>([sql, params](SqlConnection& c) -> Result<Unit> {
    if (Status s = c.execute(sql, params); !s.ok()) return s.error();
    return Unit{};
  }));
}

Task<Result<SqlRows>> SqliteDatabase::query(QString sql, QVariantList params) {
  return run<SqlRows>([sql, params](SqlConnection& c) { return c.query(sql, params); });
}

Task<Result<qint64>> SqliteDatabase::insert(QString sql, QVariantList params) {
  return run<qint64>([sql, params](SqlConnection& c) { return c.insert(sql, params); });
}

Task<Result<qint64>> SqliteDatabase::update(QString sql, QVariantList params) {
  return run<qint64>([sql, params](SqlConnection& c) { return c.update(sql, params); });
}

Task<Result<qint64>> SqliteDatabase::insertRow(QString table, SqlColumns columns, SqlConflict conflict) {
  return run<qint64>([table, columns, conflict](SqlConnection& c) { return c.insertRow(table, columns, conflict); });
}

Task<Status> SqliteDatabase::transaction(std::vector<SqlStatement> statements, SqlTransactionMode mode) {
  return toStatus(transaction<Unit>(
      [statements](SqlConnection& c) -> Result<Unit> {
        for (const auto& st : statements)
          if (Status s = c.execute(st.sql, st.params); !s.ok()) return s.error();
        return Unit{};
      },
      mode));
}

Task<Status> SqliteDatabase::close() {
  if (_worker->closeIssued.exchange(true)) return toStatus(awaitCompleter<Unit>(completedUnit()));
  Completer<Unit> closed;
  Worker* w = _worker.get();
  _worker->post([w, closed](SqlConnection*) {
    ErrorPtr error;
    if (w->handle) {
      int rc = sqlite3_close_v2(w->handle);
      if (rc != SQLITE_OK) error = makeInternalError(std::string("Cannot close database: ") + sqlite3_errstr(rc));
      w->handle = nullptr;
    }
    w->deliver([closed, error]() mutable {
      if (error) closed.fail(error);
      else closed.complete(Unit{});
    });
  });
  return toStatus(awaitCompleter<Unit>(std::move(closed)));
}

Completer<Unit> SqliteDatabase::completedUnit() {
  Completer<Unit> c;
  c.complete(Unit{});
  return c;
}

bool SqliteDatabase::isClosed() const { return _worker->closeIssued.load(); }
