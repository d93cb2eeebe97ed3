// The database as start-up finds it: an index that SQLite can rebuild, damage it cannot,
// a file changed since this station closed it, a folder another station holds, a file
// another program holds locked. Each on a real SQLite file, damaged or held as it is in
// the field (the schema edited under SQLite's writable_schema, a byte flipped on disk, a
// lock held by another process).
#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/folder_lock.h"
#include "testkit/src/fake_clock.h"
#include "testkit/src/killed_child.h"
#include "testkit/src/run_task.h"

namespace {

struct Folder {
  QTemporaryDir dir;
  FakeClock clock;
  std::vector<std::string> log;

  QString db() const { return dir.filePath("app.db"); }
  AppDatabaseOptions options() {
    AppDatabaseOptions o;
    o.folder = dir.path();
    o.logInfo = [this](const std::string& line) { log.push_back(line); };
    return o;
  }
  bool logged(const std::string& part) const {
    for (const auto& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The station's database with flights of aircraft 1, 2 and 3, closed as the station
  // closes it.
  void makeStationDatabase() {
    AppDatabase appDb(clock, options());
    ASSERT_TRUE(runTask(appDb.initialize()).ok());
    for (int node = 1; node <= 3; ++node)
      ASSERT_TRUE(runTask(appDb.database()->execute("INSERT INTO flights (manet_address) VALUES (?)", {node})).ok());
    ASSERT_TRUE(runTask(appDb.close()).ok());
  }
};

// Runs statements on the file through a connection of its own, as another program would.
void onFile(const QString& path, const QStringList& statements) {
  auto opened = runTask(SqliteDatabase::open(path));
  ASSERT_TRUE(opened.ok()) << opened.error()->format();
  for (const QString& sql : statements) {
    Status s = runTask(opened.value()->execute(sql));
    ASSERT_TRUE(s.ok()) << s.error()->format();
  }
  ASSERT_TRUE(runTask(opened.value()->close()).ok());
}

SqlRows rowsOf(const QString& path, const QString& sql) {
  auto opened = runTask(SqliteDatabase::open(path));
  EXPECT_TRUE(opened.ok());
  if (!opened.ok()) return {};
  Result<SqlRows> rows = runTask(opened.value()->query(sql));
  EXPECT_TRUE(rows.ok()) << rows.error()->format();
  (void)runTask(opened.value()->close());
  return rows.ok() ? rows.value() : SqlRows{};
}

// Runs the statements while the index is out of the schema, so that they change its table
// and not the index: the file then holds an index that misses what they wrote, as a bug
// or a damaged write leaves one. Every table still reads.
void withoutIndex(const QString& path, const QString& index, const QStringList& statements) {
  const SqlRows entry =
      rowsOf(path, "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master WHERE name = '" + index + "'");
  ASSERT_EQ(entry.size(), 1);
  const SqlRow& e = entry.front();
  onFile(path, {"PRAGMA writable_schema = ON", "DELETE FROM sqlite_master WHERE name = '" + index + "'"});
  onFile(path, statements);
  onFile(path, {"PRAGMA writable_schema = ON",
                QStringLiteral("INSERT INTO sqlite_master VALUES ('%1', '%2', '%3', %4, '%5')")
                    .arg(e.value("type").toString(), e.value("name").toString(), e.value("tbl_name").toString(),
                         e.value("rootpage").toString(), e.value("sql").toString())});
}

QStringList integrityOf(const QString& path) {
  QStringList lines;
  for (const SqlRow& row : rowsOf(path, "PRAGMA integrity_check")) lines << row.value("integrity_check").toString();
  return lines;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An index that misses a row of its table ("row 4 missing from index flights_active"):
// every table reads, and the index, which the station's queries of active flights use,
// does not find the row. REINDEX rebuilds it: the file is kept, everything in it is there
// and the index finds the row again.
TEST(AppDatabaseRepair, AnIndexMissingARowIsRebuiltAndTheFileKept) {
  Folder f;
  f.makeStationDatabase();
  withoutIndex(f.db(), "flights_active", {"INSERT INTO flights (manet_address) VALUES (9)"});
  ASSERT_EQ(integrityOf(f.db()), (QStringList{"row 4 missing from index flights_active",
                                              "wrong # of entries in index flights_active"}));
  ASSERT_EQ(rowsOf(f.db(), "SELECT id FROM flights NOT INDEXED").size(), 4);
  ASSERT_TRUE(rowsOf(f.db(), "SELECT id FROM flights INDEXED BY flights_active WHERE manet_address = 9").isEmpty());

  AppDatabase appDb(f.clock, f.options());
  Status s = runTask(appDb.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  EXPECT_FALSE(appDb.setAsidePath());
  EXPECT_TRUE(f.logged("rebuilt by REINDEX")) << "the repair is not logged: " << ::testing::PrintToString(f.log);
  auto found = runTask(
      appDb.database()->query("SELECT id FROM flights INDEXED BY flights_active WHERE manet_address = 9"));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->size(), 1);
  ASSERT_TRUE(runTask(appDb.close()).ok());
  EXPECT_EQ(integrityOf(f.db()), QStringList{"ok"});
  EXPECT_EQ(rowsOf(f.db(), "SELECT id FROM flights").size(), 4);
  EXPECT_TRUE(QDir(f.dir.path()).entryList({"app.db.unreadable-*"}).isEmpty());
}

// What REINDEX cannot put right is set aside, and the pilot's new file starts empty: an
// index problem beside damage of another kind (set aside as it was found, nothing
// written to it), and an index REINDEX cannot rebuild (a unique index over rows that are
// not unique).
struct StillFailingCase {
  const char* name;
  std::function<void(const QString& db)> damage;
  bool untouched;  // the set-aside file holds the bytes the station found
  friend void PrintTo(const StillFailingCase& c, std::ostream* os) { *os << c.name; }
};

class StillFailingTest : public ::testing::TestWithParam<StillFailingCase> {};

TEST_P(StillFailingTest, IsSetAsideAndANewDatabaseMade) {
  Folder f;
  f.makeStationDatabase();
  GetParam().damage(f.db());
  ASSERT_NE(integrityOf(f.db()), QStringList{"ok"});
  const QByteArray found = bytesOf(f.db());

  AppDatabase appDb(f.clock, f.options());
  Status s = runTask(appDb.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  ASSERT_TRUE(appDb.setAsidePath());
  if (GetParam().untouched) {
    EXPECT_EQ(bytesOf(*appDb.setAsidePath()), found);
  }
  EXPECT_NE(bytesOf(*appDb.setAsidePath()).size(), 0);
  auto flights = runTask(appDb.database()->query("SELECT id FROM flights"));
  ASSERT_TRUE(flights.ok());
  EXPECT_TRUE(flights->isEmpty());
  ASSERT_TRUE(runTask(appDb.close()).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Damage, StillFailingTest,
    ::testing::Values(
        StillFailingCase{"indexAndFreePageCount",
                         [](const QString& db) {
                           withoutIndex(db, "flights_active", {"INSERT INTO flights (manet_address) VALUES (9)"});
                           // The header counts five free pages where the file lists none.
                           QFile file(db);
                           ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                           ASSERT_TRUE(file.seek(32));
                           ASSERT_EQ(file.write(QByteArray("\0\0\0\0\0\0\0\5", 8)), 8);
                         },
                         true},
        StillFailingCase{"uniqueIndexOverRowsNotUnique",
                         [](const QString& db) {
                           onFile(db, {"INSERT INTO goto_targets VALUES (1, 47.5, 8.3, 500)",
                                       "CREATE UNIQUE INDEX goto_targets_place ON goto_targets (latitude)"});
                           withoutIndex(db, "goto_targets_place", {"INSERT INTO goto_targets VALUES (2, 47.5, 8.4, 500)"});
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole check is skipped only for a file exactly as this station closed it. A file
// written since by another program, or damaged on disk after a run that never closed it
// (killed: its stamp went when it opened the file), is checked whole and repaired.
TEST(AppDatabaseCheck, AFileNotAsTheStationClosedItIsCheckedWhole) {
  for (bool killedRun : {false, true}) {
    SCOPED_TRACE(killedRun ? "damaged on disk after a killed run" : "written by another program");
    Folder f;
    f.makeStationDatabase();
    if (!killedRun) {
      withoutIndex(f.db(), "flights_active", {"INSERT INTO flights (manet_address) VALUES (9)"});
    } else {
      {
        // A run that opens the file and ends without closing it.
        AppDatabase killed(f.clock, f.options());
        ASSERT_TRUE(runTask(killed.initialize()).ok());
      }
      // A byte of the index's page flipped in place, the file's size, time and SQLite's
      // counters as they were: the last cell of the page is the first entry's rowid.
      const SqlRows root = rowsOf(f.db(), "SELECT rootpage FROM sqlite_master WHERE name = 'flights_active'");
      ASSERT_EQ(root.size(), 1);
      struct stat before {};
      ASSERT_EQ(::stat(f.db().toLocal8Bit().constData(), &before), 0);
      QFile file(f.db());
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      const qint64 pageSize = rowsOf(f.db(), "PRAGMA page_size").front().value("page_size").toLongLong();
      const qint64 at = root.front().value("rootpage").toLongLong() * pageSize - 1;
      ASSERT_TRUE(file.seek(at));
      char rowid = 0;
      ASSERT_TRUE(file.getChar(&rowid));
      ASSERT_TRUE(file.seek(at));
      ASSERT_TRUE(file.putChar(static_cast<char>(rowid + 40)));
      file.close();
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, f.db().toLocal8Bit().constData(), times, 0), 0);
    }
    ASSERT_NE(integrityOf(f.db()), QStringList{"ok"});
    f.log.clear();
    AppDatabase appDb(f.clock, f.options());
    ASSERT_TRUE(runTask(appDb.initialize()).ok());
    EXPECT_FALSE(appDb.setAsidePath());
    EXPECT_TRUE(f.logged("rebuilt by REINDEX"));
    ASSERT_TRUE(runTask(appDb.close()).ok());
    EXPECT_EQ(integrityOf(f.db()), QStringList{"ok"});
  }
}

// Another process that holds the folder or its database, started here and killed when
// the test is done.
struct Holder {
  QProcess process;

  bool start(const char* mode, const QString& path) {
    process.start(QStringLiteral(TESTKIT_DB_HOLDER), {QString::fromLatin1(mode), path});
    if (!process.waitForStarted(10000)) return false;
    while (!process.canReadLine() && process.state() == QProcess::Running) process.waitForReadyRead(10000);
    return process.readLine().trimmed() == "held";
  }
  ~Holder() {
    process.kill();
    process.waitForFinished(10000);
  }
};

// One station per folder: while another process has the folder open as a station, a
// second one is refused at once, naming the other, and touches no file; once that
// process is gone (killed, with no chance to clean up) the folder opens as before.
TEST(AppDatabaseLock, ASecondStationOnTheFolderIsRefusedAtOnce) {
  Folder f;
  f.makeStationDatabase();
  const QByteArray before = bytesOf(f.db());
  auto holder = std::make_unique<Holder>();
  ASSERT_TRUE(holder->start("station", f.dir.path())) << holder->process.readAllStandardError().toStdString();

  AppDatabase second(f.clock, f.options());
  QElapsedTimer timer;
  timer.start();
  Status s = runTask(second.initialize());
  const qint64 tookMs = timer.elapsed();
  ASSERT_FALSE(s.ok());
  auto inUse = std::dynamic_pointer_cast<const FolderInUseError>(s.error());
  ASSERT_TRUE(inUse) << s.error()->format();
  EXPECT_EQ(inUse->holderPid(), holder->process.processId());
  EXPECT_NE(inUse->message().find("Another station is already running on the folder " + f.dir.path().toStdString()),
            std::string::npos)
      << inUse->message();
  // Refused before any wait for the database (SQLite's busy time-out is 5 s).
  EXPECT_LT(tookMs, 2500);
  EXPECT_THROW((void)second.database(), std::logic_error);
  EXPECT_TRUE(QDir(f.dir.path()).entryList({"app.db.unreadable-*"}).isEmpty());

  holder.reset();
  EXPECT_EQ(bytesOf(f.db()), before);
  AppDatabase after(f.clock, f.options());
  ASSERT_TRUE(runTask(after.initialize()).ok());
  EXPECT_EQ(runTask(after.database()->query("SELECT id FROM flights"))->size(), 3);
  ASSERT_TRUE(runTask(after.close()).ok());
}

// The lock the station took before its log is the database's: the folder opens under it
// (a lock of its own would be refused by this one). A lock of another folder stands for
// nothing here: the database takes the folder's own, and another station holding it
// refuses this one.
TEST(AppDatabaseLock, TheLockTheProcessTookIsUsedOnlyForItsOwnFolder) {
  Folder f;
  f.makeStationDatabase();
  {
    Result<std::unique_ptr<FolderLock>> taken = FolderLock::acquire(QDir(f.dir.path()).absolutePath().toStdString());
    ASSERT_TRUE(taken.ok()) << taken.error()->format();
    AppDatabaseOptions options = f.options();
    options.folderLock = std::move(taken).value();
    AppDatabase appDb(f.clock, options);
    Status s = runTask(appDb.initialize());
    ASSERT_TRUE(s.ok()) << s.error()->format();
    EXPECT_EQ(runTask(appDb.database()->query("SELECT id FROM flights"))->size(), 3);
    ASSERT_TRUE(runTask(appDb.close()).ok());
  }

  QTemporaryDir elsewhere;
  Result<std::unique_ptr<FolderLock>> other = FolderLock::acquire(elsewhere.path().toStdString());
  ASSERT_TRUE(other.ok()) << other.error()->format();
  Holder holder;
  ASSERT_TRUE(holder.start("station", f.dir.path())) << holder.process.readAllStandardError().toStdString();
  AppDatabaseOptions options = f.options();
  options.folderLock = std::move(other).value();
  AppDatabase second(f.clock, options);
  Status s = runTask(second.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(std::dynamic_pointer_cast<const FolderInUseError>(s.error())) << s.error()->format();
}

// A file another program holds locked (a sqlite3 shell in a transaction) is busy: the
// start fails with SQLite's busy reason and the file is neither set aside nor changed.
TEST(AppDatabaseLock, AFileLockedByAnotherProgramFailsTheStartAsBusy) {
  Folder f;
  f.makeStationDatabase();
  const QByteArray before = bytesOf(f.db());
  Holder holder;
  ASSERT_TRUE(holder.start("exclusive", f.db())) << holder.process.readAllStandardError().toStdString();
  AppDatabase appDb(f.clock, f.options());
  Status s = runTask(appDb.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(sqliteTroubleOf(s.error()), SqliteTrouble::busy) << s.error()->format();
  EXPECT_EQ(s.error()->userMessage(), "the database file is in use by another program");
  EXPECT_FALSE(appDb.setAsidePath());
  EXPECT_TRUE(QDir(f.dir.path()).entryList({"app.db.unreadable-*"}).isEmpty());
  EXPECT_EQ(bytesOf(f.db()), before);
}

}  // namespace
