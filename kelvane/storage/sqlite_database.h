#pragma once
// SqliteDatabase: one SQLite database file, driven from the one event loop.
//
// Threads. Every call of the SQLite C API runs on the database's own worker thread, one
// job at a time, in the order the jobs were issued. The asynchronous operations below
// return a Task that resumes on the event loop (the thread of the QCoreApplication) with
// the job's Result. A transaction is one job: its statements run back to back on the
// worker, so nothing issued meanwhile interleaves with them, and BEGIN IMMEDIATE /
// BEGIN EXCLUSIVE take their locks for the whole body.
//
// Parameters. Every value is bound with "?" placeholders from a QVariantList, in order;
// SQL text must never be built from input. Binding:
//   invalid QVariant, a null-typed QVariant (nullptr)  -> NULL
//   bool                                               -> INTEGER 1 / 0
//   any integer type                                   -> INTEGER (64-bit)
//   double, float                                      -> REAL
//   QString (and anything else convertible to text)    -> TEXT
//   QByteArray                                         -> BLOB
//
// Rows. A query gives a list of SqlRow: column name (as SQLite names it: the AS alias
// when one is given) -> value, whose QVariant type is the value's storage class:
//   INTEGER -> qlonglong (QMetaType::LongLong)     REAL -> double
//   TEXT    -> QString                             BLOB -> QByteArray
//   NULL    -> an invalid QVariant (QVariant())
// A column that is missing from the row is absent from the map (row.contains() is false);
// sql_value.h holds the type tests the row readers use.
//
// Errors. A failing statement gives an InternalError whose message is SQLite's error
// text with its extended result code and the SQL text ("<message> (code N) in: <sql>");
// bound values never appear in an error or a log line.
//
// Calling from coroutines (g++ 12): build arguments as named locals and await a named
// task ("auto t = db->query(sql, params); auto rows = co_await std::move(t);"). An
// initializer list, an aggregate or a capturing lambda inside a co_await expression is
// miscompiled by g++ 12 (double destruction or "array used as initializer").
//
// Lifetime. open() gives a shared database; services keep the shared_ptr. close() ends it:
// jobs already issued still run first, in order (a write issued before close is never
// dropped); jobs issued after close fail with "Database is closed". The close Task
// resumes after every job issued before it has given its answer. Destroying the last
// reference closes it and joins the worker (waiting for the queued jobs), then gives
// every answer not yet delivered right there, on the event loop's thread: each awaiter
// resumes even when the event loop never runs again (the end of a program). A Task that
// is awaited after its database is gone still resumes, with that job's result.

#include <cstdint>

#include <QtGlobal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "common/async/completer.h"
#include "common/errors/result.h"

struct sqlite3;

using SqlRow = QVariantMap;
using SqlRows = QList<SqlRow>;
// Ordered column -> value pairs of a row to write (the order of the INSERT's columns).
using SqlColumns = std::vector<std::pair<QString, QVariant>>;

// One statement with its bound values.
struct SqlStatement {
  QString sql;
  QVariantList params;
};

// The error of a failing SQLite call, with SQLite's extended result code and the
// operating system's error number of the file operation that failed (0: none).
class SqliteError : public InternalError {
 public:
  SqliteError(std::string message, int resultCode, int systemErrno = 0)
      : InternalError(std::move(message)), _resultCode(resultCode), _systemErrno(systemErrno) {}
  int resultCode() const { return _resultCode; }
  int systemErrno() const { return _systemErrno; }
  // What the pilot can act on, as the reason of the message that names the failed action
  // ("the disk is full", "the database file or its folder is read-only"); nothing for
  // the failures only a developer can read.
  std::string userMessage() const override;

 private:
  int _resultCode;
  int _systemErrno;
};

// What a failure says about the database file: it cannot be written (read-only file,
// folder or medium, no permission: SQLite's read-only and permission codes, and a file
// that cannot be created or written because the system refuses it, EROFS, EACCES or
// EPERM, which SQLite reports as "unable to open" or an I/O error), it cannot be read as
// a database (not one, or damaged), the disk holding it is full (SQLite's own code, or
// ENOSPC/EDQUOT under an I/O error), it is busy (another connection, of this process or
// another, holds a lock that did not go within the busy time-out), or none of these
// (anything else, an error that is no SqliteError included). A user error is judged by
// its cause.
enum class SqliteTrouble { other, cannotWrite, cannotRead, diskFull, busy };
SqliteTrouble sqliteTroubleOf(const ErrorPtr& error);

enum class SqlConflict { none, replace, ignore };  // INSERT, INSERT OR REPLACE, INSERT OR IGNORE
enum class SqlTransactionMode { deferred, immediate, exclusive };

// The synchronous face of the open connection, valid only on the worker thread inside a
// job (the body of run() or transaction()). Its methods never throw.
class SqlConnection {
 public:
  explicit SqlConnection(sqlite3* handle) : _db(handle) {}

  // Runs one statement (rows it returns are dropped).
  Status execute(const QString& sql, const QVariantList& params = {});
  Result<SqlRows> query(const QString& sql, const QVariantList& params = {});
  // Runs an INSERT and gives the row id it assigned (sqlite3_last_insert_rowid).
  Result<qint64> insert(const QString& sql, const QVariantList& params = {});
  // Runs an UPDATE / DELETE and gives the number of rows it changed.
  Result<qint64> update(const QString& sql, const QVariantList& params = {});
  // "INSERT [OR REPLACE|OR IGNORE] INTO table (c1, ...) VALUES (?, ...)" of the columns.
  // The table and column names are code constants (checked to be plain identifiers).
  Result<qint64> insertRow(const QString& table, const SqlColumns& columns, SqlConflict conflict = SqlConflict::none);

  sqlite3* handle() const { return _db; }

 private:
  sqlite3* _db;
};

class SqliteDatabase : public std::enable_shared_from_this<SqliteDatabase> {
 public:
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens (creating when missing) the file at path read-write; ":memory:" for a private
  // in-memory database. Fails with SQLite's text when the file cannot be opened, and when
  // SQLite could open it only for reading (a write-protected file or file system), rather
  // than failing every write later.
  static Task<Result<std::shared_ptr<SqliteDatabase>>> open(QString path);

  const QString& path() const { return _path; }

  Task<Status> execute(QString sql, QVariantList params = {});
  Task<Result<SqlRows>> query(QString sql, QVariantList params = {});
  Task<Result<qint64>> insert(QString sql, QVariantList params = {});
  Task<Result<qint64>> update(QString sql, QVariantList params = {});
  Task<Result<qint64>> insertRow(QString table, SqlColumns columns, SqlConflict conflict = SqlConflict::none);

  // The statements in order inside BEGIN <mode> ... COMMIT; the first failure rolls
  // everything back and is the result.
  Task<Status> transaction(std::vector<SqlStatement> statements,
                           SqlTransactionMode mode = SqlTransactionMode::immediate);

  // The body runs on the worker inside BEGIN <mode> ... COMMIT. A failed Result, or an
  // exception out of the body, rolls back and is the result; a failed COMMIT rolls back
  // and fails. The body must not touch event-loop objects (it runs on the worker); give
  // it what it needs by value.
  template <typename T>
  Task<Result<T>> transaction(std::function<Result<T>(SqlConnection&)> body,
                              SqlTransactionMode mode = SqlTransactionMode::immediate) {
    return run<T>([body = std::move(body), mode](SqlConnection& c) -> Result<T> {
      return runInTransaction<T>(c, mode, body);
    });
  }

  // Any job on the worker, outside a transaction of its own.
  template <typename T>
  Task<Result<T>> run(std::function<Result<T>(SqlConnection&)> body) {
    Completer<T> done;
    Worker* worker = _worker.get();
    post([body = std::move(body), done, worker](SqlConnection* c) mutable {
      Result<T> r = c ? guarded<T>(body, *c) : Result<T>(makeInternalError("Database is closed"));
      deliver(worker, [done, r]() mutable {
        if (r.ok()) done.complete(std::move(r).value());
        else done.fail(r.error());
      });
    });
    return awaitCompleter<T>(std::move(done));
  }

  // Closes the connection after the jobs already issued. A second close does nothing.
  Task<Status> close();
  bool isClosed() const;

  // How many jobs have been issued on this database so far, reads and writes alike (a
  // query may write too). A caller that saw no job issued since its own knows that
  // nothing in this process has changed the file since.
  uint64_t jobsIssued() const { return _jobsIssued; }

  // Begins, runs body and commits (or rolls back) on a connection already in a job.
  template <typename T>
  static Result<T> runInTransaction(SqlConnection& c, SqlTransactionMode mode,
                                    const std::function<Result<T>(SqlConnection&)>& body) {
    if (Status s = c.execute(beginSql(mode)); !s.ok()) return s.error();
    Result<T> r = guarded<T>(body, c);
    if (!r.ok()) {
      (void)c.execute(QStringLiteral("ROLLBACK"));
      return r;
    }
    if (Status s = c.execute(QStringLiteral("COMMIT")); !s.ok()) {
      (void)c.execute(QStringLiteral("ROLLBACK"));
      return s.error();
    }
    return r;
  }

 private:
  struct Worker;
  SqliteDatabase(QString path, std::shared_ptr<Worker> worker);

  static QString beginSql(SqlTransactionMode mode);
  // Queues a job; it gets nullptr when the connection is closed.
  void post(std::function<void(SqlConnection*)> job);
  // Runs fn on the event loop's thread, in the order given; the worker lives while any
  // job that may call this exists.
  static void deliver(Worker* worker, std::function<void()> fn);
  static ErrorPtr exceptionError(const char* what);
  static Completer<Unit> completedUnit();

  template <typename T>
  static Result<T> guarded(const std::function<Result<T>(SqlConnection&)>& body, SqlConnection& c) {
    try {
      return body(c);
    } catch (const std::exception& e) {
      return exceptionError(e.what());
    } catch (...) {
      return exceptionError("unknown exception");
    }
  }

  template <typename T>
  static Task<Result<T>> awaitCompleter(Completer<T> done) {
    Result<T> r = co_await done.wait();
    co_return r;
  }

  QString _path;
  std::shared_ptr<Worker> _worker;
  uint64_t _jobsIssued = 0;
};
