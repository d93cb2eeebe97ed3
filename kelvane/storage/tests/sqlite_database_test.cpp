/*
 * Exercises an SQLite wrapper whose calls hand back tasks: runTask drives one to its end and
 * yields a Status or Result, so failures are checked as values. Fixture tests begin with a new
 * database file in a temporary folder holding one table, t, and write and read it back through
 * SQL. They cover value conversion, error text, full and read-only storage, rollback, job order
 * and closing. Job order counts from the moment a call is issued, not from when its task is
 * awaited, and the later tests depend on that.
 */
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <ostream>
#include <utility>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kelvane/storage/sql_value.h"
#include "testkit/src/run_task.h"
#include "kelvane/storage/sqlite_database.h"

namespace {

// Gives nullptr when opening fails. EXPECT records the failure but does not stop the caller, so
// callers must assert on the pointer before using it.
std::shared_ptr<SqliteDatabase> openOrDie(const QString& path) {
  auto r = runTask(SqliteDatabase::open(path));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()->format());
  return r.ok() ? r.value() : nullptr;
}

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may use db without checking
  // it.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = openOrDie(dir.filePath("t.db"));
    ASSERT_TRUE(db);
    // In a STRICT table an ANY column stores values exactly as bound, with no affinity conversion,
    // which the storage class test needs. id is an alias of the rowid, so insert results can be
    // used directly as ids.
    Status s = runTask(db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, v ANY) STRICT"));
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }
  // Declared before db so that it is destroyed after it: the fixture lets go of its database
  // before the folder is removed.
  QTemporaryDir dir;
  std::shared_ptr<SqliteDatabase> db;
};

TEST_F(SqliteDatabaseTest, ValuesKeepTheirStorageClassBothWays) {
  struct Case {
    QVariant in;
    QMetaType::Type outType;  // UnknownType: NULL
    QVariant out;
  };
  // The pairs show where the type changes on the way: true is stored as an integer and returns as
  // qlonglong 1, and int -5 widens to qlonglong. 1 << 40 does not fit 32 bits, an empty string
  // must stay text and not become NULL, and the blob gives its length 2 because it starts with a
  // zero byte.
  const std::vector<Case> cases = {
      {QVariant(), QMetaType::UnknownType, QVariant()},
      {QVariant::fromValue(nullptr), QMetaType::UnknownType, QVariant()},
      {true, QMetaType::LongLong, qlonglong(1)},
      {int(-5), QMetaType::LongLong, qlonglong(-5)},
      {qlonglong(1) << 40, QMetaType::LongLong, qlonglong(1) << 40},
      {2.5, QMetaType::Double, 2.5},
      {QString("x'; DROP TABLE t; --"), QMetaType::QString, QString("x'; DROP TABLE t; --")},
      {QString(""), QMetaType::QString, QString("")},
      {QByteArray("\0\1", 2), QMetaType::QByteArray, QByteArray("\0\1", 2)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto id = runTask(db->insert("INSERT INTO t (name, v) VALUES (?, ?)", {QString("c"), cases[i].in}));
    ASSERT_TRUE(id.ok()) << i << id.error()->format();
    // The alias checks that row keys are the result's column labels: "label" must be present and
    // the source column's "name" absent.
    auto rows = runTask(db->query("SELECT v, name AS label FROM t WHERE id = ?", {qlonglong(id.value())}));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1);
    const SqlRow& row = rows->front();
    EXPECT_TRUE(row.contains("label"));
    EXPECT_FALSE(row.contains("name"));
    if (cases[i].outType == QMetaType::UnknownType) {
      EXPECT_TRUE(isSqlNull(row.value("v"))) << i;
    } else {
      // The type is compared separately because QVariant equality converts between numeric types,
      // so an int 1 would pass as equal to a qlonglong 1.
      EXPECT_EQ(row.value("v").typeId(), cases[i].outType) << i;
      EXPECT_EQ(row.value("v"), cases[i].out) << i;
    }
  }
}

TEST_F(SqliteDatabaseTest, InsertGivesRowIdAndUpdateGivesChanges) {
  auto a = runTask(db->insertRow("t", {{"name", QString("a")}, {"v", 1}}));
  auto b = runTask(db->insertRow("t", {{"name", QString("b")}, {"v", 1}}));
  ASSERT_TRUE(a.ok() && b.ok());
  // Without AUTOINCREMENT, SQLite picks the largest rowid plus one, so two inserts into the empty
  // table get neighbouring ids.
  EXPECT_EQ(b.value(), a.value() + 1);
  auto changed = runTask(db->update("UPDATE t SET v = ? WHERE v = ?", {2, 1}));
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed.value(), 2);
  // Matching no row is a success with a count of 0, not an error.
  auto none = runTask(db->update("DELETE FROM t WHERE id = ?", {999}));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none.value(), 0);
  // The id is already taken, so replace drops the old row and writes a new one under the same id.
  // The later read must find "a2".
  auto replaced = runTask(db->insertRow("t", {{"id", a.value()}, {"name", QString("a2")}}, SqlConflict::replace));
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(replaced.value(), a.value());
  // Here the same conflict leaves the stored row alone and still counts as success. The returned
  // id is not checked, only that "a3" did not overwrite "a2".
  auto ignored = runTask(db->insertRow("t", {{"id", a.value()}, {"name", QString("a3")}}, SqlConflict::ignore));
  ASSERT_TRUE(ignored.ok());
  auto rows = runTask(db->query("SELECT name FROM t WHERE id = ?", {a.value()}));
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->front().value("name").toString(), "a2");
}

TEST_F(SqliteDatabaseTest, FailuresAreValuesWithSqliteText) {
  struct Case {
    QString sql;
    QVariantList params;
    std::string needle;
  };
  // Besides SQLite's own errors, the table covers too few and too many bound values (0 and 2 for
  // one placeholder) and a second statement in the same text. The last case fails because an
  // INTEGER PRIMARY KEY takes no text such as "x".
  const std::vector<Case> cases = {
      {"SELEC 1", {}, "syntax error"},
      {"SELECT * FROM missing", {}, "no such table"},
      {"INSERT INTO t (name) VALUES (?)", {}, "bound values"},
      {"INSERT INTO t (name) VALUES (?)", {1, 2}, "bound values"},
      {"SELECT 1; SELECT 2", {}, "one statement"},
      {"INSERT INTO t (id, name) VALUES (?, ?)", {QString("x"), QString("y")}, "datatype mismatch"},
  };
  for (const auto& c : cases) {
    Status s = runTask(db->execute(c.sql, c.params));
    ASSERT_FALSE(s.ok()) << c.sql.toStdString();
    EXPECT_TRUE(isInternalError(s.error()));
    EXPECT_NE(s.error()->format().find(c.needle), std::string::npos) << s.error()->format();
  }
  // The table name becomes part of the SQL text and cannot be bound like a value, so a name
  // carrying extra SQL must be refused.
  auto bad = runTask(db->insertRow("t; DROP TABLE t", {{"name", QString("x")}}));
  EXPECT_FALSE(bad.ok());
}

// A full disk (here the file's page limit, which SQLite reports as the same "database or
// disk is full"): the pilot's message says so, the failed write leaves nothing behind, the
// rows before it stay, and writes go on once there is room again.
TEST_F(SqliteDatabaseTest, AFullDiskIsSaidInThePilotsMessageAndLosesNothing) {
  // The limit is low enough for a few 3000-byte rows to reach it, so the loop below ends long
  // before its cap of 100.
  ASSERT_TRUE(runTask(db->execute("PRAGMA max_page_count = 8")).ok());
  const QByteArray row(3000, 'x');
  int kept = 0;
  Status full;
  // The break skips the increment, so kept counts only the successful inserts: if the fifth fails,
  // kept is 4 and COUNT(*) must be 4 too. If all 100 succeed, full holds the last success and the
  // assertion after the loop fails.
  for (; kept < 100; ++kept) {
    full = runTask(db->execute("INSERT INTO t (name, v) VALUES (?, ?)", {QString("r"), row}));
    if (!full.ok()) break;
  }
  ASSERT_FALSE(full.ok()) << "never full";
  EXPECT_EQ(sqliteTroubleOf(full.error()), SqliteTrouble::diskFull);
  // The user error wraps the storage error as its cause, and the reason in the message comes from
  // that cause.
  EXPECT_EQ(makeUserError("Failed to arm drone", full.error())->userMessage(),
            "Failed to arm drone. Reason: the disk is full");
  auto count = runTask(db->query("SELECT COUNT(*) AS n FROM t"));
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(count->front().value("n").toInt(), kept);
  ASSERT_TRUE(runTask(db->execute("PRAGMA max_page_count = 1000")).ok());
  EXPECT_TRUE(runTask(db->execute("INSERT INTO t (name, v) VALUES (?, ?)", {QString("r"), row})).ok());
}

// The ways a database turns read-only while the station runs, each as the system makes
// it: the connection itself refusing writes, the folder or the file made immutable
// (which stops root too: SQLite cannot make its journal, or cannot write the file), the
// folder's mode without write permission (SQLite's "readonly directory"; root may write
// anyway, so only tried for another user), and the file deleted while open.
enum class ReadOnlyWay { connectionQueryOnly, folderImmutable, fileImmutable, folderMode, fileDeleted };
struct TurnedReadOnly {
  const char* name;
  ReadOnlyWay way;
  const char* reason;  // in the pilot's message
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TurnedReadOnly. Without it, parameters print as raw bytes.
void PrintTo(const TurnedReadOnly& c, std::ostream* os) { *os << c.name; }

// Works on files and folders alike, since a folder can be opened read-only too. Returns false if
// the path cannot be opened, the file system has no such flags, or the process may not change
// them; setting the immutable flag needs a Linux capability that ordinary users lack.
bool setImmutable(const QString& path, bool on) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The call writes the whole flag set, so the current flags are read first and only this one
    // bit is changed.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Makes the database read-only one way and undoes it when done, whatever the test met.
class ReadOnlyMaker {
 public:
  // Changes nothing yet; apply() does. Sharing ownership of the database keeps it usable for the
  // undo in the destructor.
  ReadOnlyMaker(ReadOnlyWay way, std::shared_ptr<SqliteDatabase> db, QString folder)
      : _way(way), _db(std::move(db)), _folder(std::move(folder)) {}
  // As a local of the test body, this runs before the fixture's members are destroyed, also after
  // a failed assertion. An immutable folder left behind could not be removed by QTemporaryDir.
  ~ReadOnlyMaker() { undo(); }
  // False when this system does not let the test make it so.
  bool apply() {
    switch (_way) {
      case ReadOnlyWay::connectionQueryOnly: _applied = runTask(_db->execute("PRAGMA query_only = 1")).ok(); break;
      case ReadOnlyWay::folderImmutable: _applied = setImmutable(_folder, true); break;
      case ReadOnlyWay::fileImmutable: _applied = setImmutable(_db->path(), true); break;
      case ReadOnlyWay::folderMode: {
        // Read and execute remain, so files already in the folder can still be reached, but no
        // entry can be created or removed, which includes SQLite's journal.
        _applied = QFile::setPermissions(_folder, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(QDir(_folder).filePath("probe"));
        // The mode alone proves nothing for a user who bypasses permissions, so a real file is
        // created. If that works, the probe is removed, the mode is restored and the case reports
        // that it cannot be tried.
        if (_applied && probe.open(QIODevice::WriteOnly)) {  // this user writes it anyway
          probe.close();
          probe.remove();
          undo();
          return false;
        }
        break;
      }
      // On Linux this removes only the name; the open connection still holds the file itself.
      case ReadOnlyWay::fileDeleted: _applied = QFile::remove(_db->path()); break;
    }
    return _applied;
  }
  void undo() {
    // Clearing the flag first makes undo harmless to repeat: the test calls it explicitly and the
    // destructor calls it again. It also does nothing when apply() failed.
    if (!std::exchange(_applied, false)) return;
    switch (_way) {
      case ReadOnlyWay::connectionQueryOnly: (void)runTask(_db->execute("PRAGMA query_only = 0")); break;
      case ReadOnlyWay::folderImmutable: setImmutable(_folder, false); break;
      case ReadOnlyWay::fileImmutable: setImmutable(_db->path(), false); break;
      case ReadOnlyWay::folderMode: QFile::setPermissions(_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); break;
      case ReadOnlyWay::fileDeleted: break;
    }
  }

 private:
  ReadOnlyWay _way;
  std::shared_ptr<SqliteDatabase> _db;
  QString _folder;
  bool _applied = false;
};

class TurnedReadOnlyTest : public SqliteDatabaseTest, public ::testing::WithParamInterface<TurnedReadOnly> {};

// The pilot's message gives the reason, the failed write leaves nothing behind, the rows
// before it stay, and writes go on once the file may be written again.
TEST_P(TurnedReadOnlyTest, ThePilotsMessageSaysWhyAndNothingIsLost) {
  const QString insert = "INSERT INTO t (name) VALUES (?)";
  // Written while the file is still writable, so there is an earlier row whose survival can be
  // checked.
  ASSERT_TRUE(runTask(db->execute(insert, {QString("before")})).ok());
  ReadOnlyMaker readOnly(GetParam().way, db, dir.path());
  if (!readOnly.apply()) GTEST_SKIP() << "this system does not let the test make it so";
  Status refused = runTask(db->execute(insert, {QString("refused")}));
  ASSERT_FALSE(refused.ok());
  // All the ways share this one classification; only the reason text tells a deleted file from a
  // read-only one.
  EXPECT_EQ(sqliteTroubleOf(refused.error()), SqliteTrouble::cannotWrite) << refused.error()->format();
  EXPECT_EQ(makeUserError("Failed to save config", refused.error())->userMessage(),
            std::string("Failed to save config. Reason: ") + GetParam().reason);
  readOnly.undo();
  if (GetParam().way == ReadOnlyWay::fileDeleted) return;  // nothing left to write again
  ASSERT_TRUE(runTask(db->execute(insert, {QString("after")})).ok());
  auto names = runTask(db->query("SELECT name FROM t ORDER BY id"));
  ASSERT_TRUE(names.ok()) << names.error()->format();
  // Exactly two rows, "before" and "after", show that the refused insert did not come through
  // later, once writing was possible again.
  ASSERT_EQ(names->size(), 2);
  EXPECT_EQ(names->front().value("name").toString().toStdString(), "before");
  EXPECT_EQ(names->back().value("name").toString().toStdString(), "after");
}

// The last argument turns each entry's name into the test name suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, TurnedReadOnlyTest,
    ::testing::Values(
        TurnedReadOnly{"TheConnection", ReadOnlyWay::connectionQueryOnly, "the database file or its folder is read-only"},
        TurnedReadOnly{"TheFolderImmutable", ReadOnlyWay::folderImmutable, "the database file or its folder is read-only"},
        TurnedReadOnly{"TheFileImmutable", ReadOnlyWay::fileImmutable, "the database file or its folder is read-only"},
        TurnedReadOnly{"TheFoldersMode", ReadOnlyWay::folderMode, "the database file or its folder is read-only"},
        TurnedReadOnly{"TheFileDeleted", ReadOnlyWay::fileDeleted, "the database file was moved or deleted while in use"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteDatabaseTest, TransactionRollsBackOnAnyFailure) {
  // The first statement is valid and the second names a missing table, so a row really is written
  // before the failure and has to be rolled back.
  Status s = runTask(db->transaction({{"INSERT INTO t (name) VALUES (?)", {QString("kept?")}},
                                             {"INSERT INTO nowhere VALUES (1)", {}}}));
  EXPECT_FALSE(s.ok());
  // An exception leaving the body must come back as an error value that keeps its text, not escape
  // through runTask.
  auto thrown = runTask(db->transaction<qint64>([](SqlConnection& c) -> Result<qint64> {
    auto id = c.insert("INSERT INTO t (name) VALUES (?)", {QString("thrown")});
    if (!id.ok()) return id.error();
    throw std::runtime_error("body threw");
  }));
  ASSERT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error()->format().find("body threw"), std::string::npos);
  // The insert succeeds and the body then returns an error by its own choice; that alone must
  // cause the rollback.
  auto failed = runTask(db->transaction<qint64>([](SqlConnection& c) -> Result<qint64> {
    (void)c.insert("INSERT INTO t (name) VALUES (?)", {QString("failed")});
    return makeInternalError("refused");
  }));
  EXPECT_FALSE(failed.ok());
  auto rows = runTask(db->query("SELECT count(*) AS n FROM t"));
  ASSERT_TRUE(rows.ok());
  // One count covers all three attempts: any row that stayed would make it more than 0.
  EXPECT_EQ(rows->front().value("n").toLongLong(), 0);

  auto ok = runTask(db->transaction<qint64>(
      [](SqlConnection& c) -> Result<qint64> {
        auto id = c.insert("INSERT INTO t (name) VALUES (?)", {QString("a")});
        if (!id.ok()) return id.error();
        // The body's return value becomes the transaction's result, here the 1 row changed by the
        // update.
        return c.update("UPDATE t SET v = ? WHERE id = ?", {QString("x"), id.value()});
      },
      SqlTransactionMode::exclusive));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 1);
}

TEST_F(SqliteDatabaseTest, JobsRunInIssueOrderAndTransactionsDoNotInterleave) {
  // Issue a slow transaction and, before awaiting it, a plain read: the read must see the
  // committed result, never the middle of the transaction.
  auto tx = db->transaction<Unit>([](SqlConnection& c) -> Result<Unit> {
    for (int i = 0; i < 200; ++i)
      if (Status s = c.execute("INSERT INTO t (name) VALUES (?)", {QString::number(i)}); !s.ok()) return s.error();
    return Unit{};
  });
  // Issued while tx has not been awaited, so its place in the queue comes from the call itself.
  // The read is also awaited first, yet must count all 200 rows.
  auto read = db->query("SELECT count(*) AS n FROM t");
  auto r = runTask(std::move(read));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->front().value("n").toLongLong(), 200);
  EXPECT_TRUE(runTask(std::move(tx)).ok());
}

TEST_F(SqliteDatabaseTest, CloseFailsLaterJobsAndIsIdempotent) {
  EXPECT_TRUE(runTask(db->close()).ok());
  EXPECT_TRUE(db->isClosed());
  // A second close reports success again, while other work after closing gets an error.
  EXPECT_TRUE(runTask(db->close()).ok());
  Status s = runTask(db->execute("SELECT 1"));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error()->format().find("Database is closed"), std::string::npos);
}

// Holds the worker inside a job until released, so that what close() finds queued
// behind it is known.
struct HeldJob {
  // The worker sets started once it is inside the job; the test sets release to let it go on.
  std::promise<void> started, release;
  // Built from release, so it must be declared after it: members are initialised in declaration
  // order.
  std::shared_future<void> released = release.get_future().share();
};

// Marks when a task has resumed, without spinning the event loop.
template <typename T>
Task<> recordInto(Task<T> task, std::optional<T>* out) {
  // The optional stays empty until the awaited task finishes, so a filled one proves the resume.
  // out is a plain pointer and must outlive this coroutine. Callers never drive the returned task,
  // so they rely on it starting at the call.
  out->emplace(co_await std::move(task));
}

TEST_F(SqliteDatabaseTest, CloseRunsWhatWasIssuedBeforeItAndResumesAfterIt) {
  // Shared with the job's lambda, so the promises live as long as either the test or the worker
  // needs them.
  auto held = std::make_shared<HeldJob>();
  auto running = db->run<qint64>([held](SqlConnection& c) -> Result<qint64> {
    held->started.set_value();
    held->released.wait();
    return c.insert("INSERT INTO t (name) VALUES (?)", {QString("first")});
  });
  // Once this returns, the worker is busy inside the first job, so the write, the read and the
  // close issued next must all wait behind it.
  held->started.get_future().wait();
  auto queuedWrite = db->insert("INSERT INTO t (name) VALUES (?)", {QString("second")});
  auto queuedRead = db->query("SELECT count(*) AS n FROM t");
  auto closing = db->close();
  // Released only after close() has been called; earlier, the queued jobs might have finished
  // before it and the test would prove nothing.
  held->release.set_value();
  std::optional<Result<SqlRows>> read;
  std::optional<Result<qint64>> write;
  auto readDone = recordInto(std::move(queuedRead), &read);
  auto writeDone = recordInto(std::move(queuedWrite), &write);
  // Only the closing task is driven here. The write and the read must have resumed as a result,
  // without being awaited themselves.
  EXPECT_TRUE(runTask(std::move(closing)).ok());
  // Everything issued before close has run, in order, and resumed by the time close has.
  ASSERT_TRUE(read && write);
  ASSERT_TRUE(write->ok()) << write->error()->format();
  ASSERT_TRUE(read->ok()) << read->error()->format();
  // The count is 2 because the read was issued after both inserts: the held "first" and the queued
  // "second".
  EXPECT_EQ((*read)->front().value("n").toInt(), 2);
  // A result that was ready before the close can still be collected afterwards.
  Result<qint64> first = runTask(std::move(running));
  ASSERT_TRUE(first.ok()) << first.error()->format();

  // Both writes are in the file.
  db.reset();
  // A new connection reads from the file, so the rows seen cannot come from the old connection's
  // state.
  auto reopened = openOrDie(dir.filePath("t.db"));
  ASSERT_TRUE(reopened);
  auto names = runTask(reopened->query("SELECT name FROM t ORDER BY id"));
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names->size(), 2);
  EXPECT_EQ(names->front().value("name").toString(), "first");
  EXPECT_EQ(names->back().value("name").toString(), "second");
}

TEST_F(SqliteDatabaseTest, AwaitersResumeWhenTheDatabaseGoesAwayWithoutTheLoopRunning) {
  // One request issued while open, one after close; then the last reference goes and
  // the event loop never runs again (as at the end of a program): both still resume.
  std::optional<Result<SqlRows>> issuedOpen, issuedClosed;
  // Nothing in this test calls runTask after SetUp, so the optionals can be filled only by the
  // calls themselves or by the database going away.
  auto openDone = recordInto(db->query("SELECT count(*) AS n FROM t"), &issuedOpen);
  auto closing = db->close();
  auto closedDone = recordInto(db->query("SELECT 1"), &issuedClosed);
  db.reset();
  // For the request issued while open, only the resume is required, not its outcome; the later one
  // must also carry the closed error.
  ASSERT_TRUE(issuedOpen && issuedClosed);
  ASSERT_FALSE(issuedClosed->ok());
  EXPECT_NE(issuedClosed->error()->format().find("Database is closed"), std::string::npos);
}

TEST(SqliteDatabaseOpen, UnopenablePathFails) {
  QTemporaryDir dir;
  // SQLite creates a missing file but not missing parent folders, so this open fails and must give
  // an error value.
  auto r = runTask(SqliteDatabase::open(dir.filePath("no/such/folder/x.db")));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(isInternalError(r.error()));
}

}  // namespace
