#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/date_time_text.h"
#include "testkit/src/fake_clock.h"
#include "kelvane/storage/sql_value.h"
#include "testkit/sqlite/read_only_sqlite_files.h"
#include "testkit/src/run_task.h"

namespace {

struct Harness {
  QTemporaryDir dir;
  FakeClock clock;
  std::vector<std::string> log;
  std::map<QString, QString> scriptOverride;
  std::set<QString> unreadable;  // scripts whose reading fails

  AppDatabaseOptions options() {
    AppDatabaseOptions o;
    o.folder = dir.path();
    o.logInfo = [this](const std::string& line) { log.push_back(line); };
    o.loadScript = [this](const QString& name) -> Result<QString> {
      if (unreadable.count(name)) return makeInternalError("cannot read " + name.toStdString());
      auto it = scriptOverride.find(name);
      if (it != scriptOverride.end()) return it->second;
      return AppDatabase::loadAssetScript(name);
    };
    return o;
  }
  std::vector<std::string> appliedLines() const {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.rfind("Applied migration: ", 0) == 0) out.push_back(l);
    return out;
  }
  SqlRows rows(AppDatabase& db, const QString& sql) {
    auto r = runTask(db.database()->query(sql));
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : SqlRows{};
  }
};

TEST(AppDatabase, FreshFileMigratesOnceAndReopenAppliesNothing) {
  Harness h;
  {
    AppDatabase db(h.clock, h.options());
    Status s = runTask(db.initialize());
    ASSERT_TRUE(s.ok()) << s.error()->format();
    ASSERT_TRUE(db.path());
    EXPECT_EQ(*db.path(), QDir(h.dir.path()).filePath("app.db"));
    EXPECT_EQ(h.log.front(), "AppDatabase path: " + db.path()->toStdString());
    EXPECT_EQ(h.appliedLines(),
              (std::vector<std::string>{"Applied migration: 001-init.sql", "Applied migration: 002-flights.sql",
                                        "Applied migration: 003-button-sources.sql"}));
    auto version = h.rows(db, "PRAGMA user_version");
    EXPECT_EQ(version.front().value("user_version").toLongLong(), 1);
    auto recorded = h.rows(db, "SELECT name, applied_at FROM schema_migrations ORDER BY name");
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded[0].value("name").toString(), "001-init.sql");
    EXPECT_TRUE(parseIsoDateTime(recorded[0].value("applied_at").toString()).has_value());
    // Every table the services use exists.
    for (const char* table : {"app_config", "controls_mapping", "flight_rules", "registered_drones", "polygons",
                              "geo_fences", "terrain_sectors", "flights", "goto_targets"}) {
      auto t = h.rows(db, QString("SELECT count(*) AS n FROM ") + table);
      EXPECT_EQ(t.size(), 1) << table;
    }
    EXPECT_TRUE(runTask(db.close()).ok());
  }
  h.log.clear();
  AppDatabase again(h.clock, h.options());
  ASSERT_TRUE(runTask(again.initialize()).ok());
  EXPECT_TRUE(h.appliedLines().empty());
  EXPECT_EQ(h.rows(again, "SELECT * FROM schema_migrations").size(), 3);
}

TEST(AppDatabase, OnlyUnrecordedScriptsRun) {
  Harness h;
  {
    AppDatabase db(h.clock, h.options());
    ASSERT_TRUE(runTask(db.initialize()).ok());
    auto d = db.database();
    ASSERT_TRUE(runTask(d->execute("DELETE FROM schema_migrations WHERE name = ?", {"002-flights.sql"})).ok());
    ASSERT_TRUE(runTask(d->execute("DROP TABLE flights")).ok());
    ASSERT_TRUE(runTask(d->execute("DROP TABLE goto_targets")).ok());
    ASSERT_TRUE(runTask(db.close()).ok());
  }
  h.log.clear();
  AppDatabase db(h.clock, h.options());
  ASSERT_TRUE(runTask(db.initialize()).ok());
  EXPECT_EQ(h.appliedLines(), (std::vector<std::string>{"Applied migration: 002-flights.sql"}));
}

TEST(AppDatabase, ForeignVersionIsPinnedToOneAndLoggedWhenNewer) {
  struct Case {
    int stored;
    bool logged;
  };
  for (Case c : {Case{7, true}, Case{0, false}, Case{-3, false}}) {
    Harness h;
    {
      auto opened = runTask(SqliteDatabase::open(QDir(h.dir.path()).filePath("app.db")));
      ASSERT_TRUE(opened.ok());
      ASSERT_TRUE(runTask(opened.value()->execute(QString("PRAGMA user_version = %1").arg(c.stored))).ok());
      ASSERT_TRUE(runTask(opened.value()->close()).ok());
    }
    AppDatabase db(h.clock, h.options());
    ASSERT_TRUE(runTask(db.initialize()).ok());
    EXPECT_EQ(h.rows(db, "PRAGMA user_version").front().value("user_version").toLongLong(), 1);
    bool logged = false;
    for (const auto& l : h.log)
      if (l.find("schema version " + std::to_string(c.stored) + " is newer") != std::string::npos) logged = true;
    EXPECT_EQ(logged, c.logged) << c.stored;
  }
}

TEST(AppDatabase, SplitStatementsTrimsAndDropsEmptyPieces) {
  struct Case {
    QString script;
    QStringList expected;
  };
  const std::vector<Case> cases = {
      {"  CREATE TABLE a (x);\n  ;  \n;CREATE TABLE b (y) ;\n", {"CREATE TABLE a (x)", "CREATE TABLE b (y)"}},
      {"", {}},
      {" ;; ", {}},
      {"SELECT 'a;b'", {"SELECT 'a", "b'"}},  // quotes are not recognised
      {"ONE", {"ONE"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AppDatabase::splitStatements(c.script), c.expected) << c.script.toStdString();
}

TEST(AppDatabase, FailingSecondScriptRollsBackAndIsRetriedNextStart) {
  Harness h;
  h.scriptOverride["002-flights.sql"] = "CREATE TABLE half_done (x INTEGER);\nINSERT INTO no_such_table VALUES (1);";
  {
    AppDatabase db(h.clock, h.options());
    Status s = runTask(db.initialize());
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(isInternalError(s.error()));
    EXPECT_NE(s.error()->format().find("no such table"), std::string::npos);
    // The database stays open after a migration failure.
    auto recorded = h.rows(db, "SELECT name FROM schema_migrations");
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].value("name").toString(), "001-init.sql");
    EXPECT_TRUE(h.rows(db, "SELECT name FROM sqlite_master WHERE name = 'half_done'").isEmpty());
    EXPECT_EQ(h.appliedLines(), (std::vector<std::string>{"Applied migration: 001-init.sql"}));
    ASSERT_TRUE(runTask(db.close()).ok());
  }
  h.scriptOverride.clear();
  h.log.clear();
  AppDatabase db(h.clock, h.options());
  ASSERT_TRUE(runTask(db.initialize()).ok());
  EXPECT_EQ(h.appliedLines(), (std::vector<std::string>{"Applied migration: 002-flights.sql",
                                                        "Applied migration: 003-button-sources.sql"}));
}

// The file change counter of the database's header (bytes 24-27), which SQLite raises once
// for every transaction that changed the file.
quint32 commitsOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray header = f.read(100);
  return header.size() == 100 ? qFromBigEndian<quint32>(header.constData() + 24) : 0;
}

// A fresh folder's start writes its schema (version, record table, every script) in one
// commit, one journal and its syncs, and a start with nothing pending writes none.
TEST(AppDatabase, FreshFolderIsMigratedInOneCommit) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    AppDatabase db(h.clock, h.options());
    ASSERT_TRUE(runTask(db.initialize()).ok());
    EXPECT_EQ(h.rows(db, "SELECT * FROM schema_migrations").size(), 3);
    ASSERT_TRUE(runTask(db.close()).ok());
    EXPECT_EQ(commitsOf(path), 1u);
  }
}

// A script that fails part-way (or cannot be read) inside the one transaction: it leaves
// nothing of itself, the scripts before it stay applied and recorded, the ones after it are
// not tried, the version is pinned all the same; the next start applies the rest.
struct FailingScriptCase {
  const char* name;
  QString failing;
  bool unreadable;  // the script cannot be read rather than failing in SQLite
  std::vector<std::string> keptFirst;
};

class FailingScriptTest : public ::testing::TestWithParam<FailingScriptCase> {};

TEST_P(FailingScriptTest, LeavesNothingHalfDoneKeepsTheOnesBeforeAndIsRetriedNextStart) {
  const FailingScriptCase& c = GetParam();
  Harness h;
  if (c.unreadable) h.unreadable.insert(c.failing);
  else h.scriptOverride[c.failing] = "CREATE TABLE half_done (x INTEGER);\nINSERT INTO no_such_table VALUES (1);";
  std::vector<std::string> keptLines;
  for (const std::string& name : c.keptFirst) keptLines.push_back("Applied migration: " + name);
  {
    AppDatabase db(h.clock, h.options());
    Status s = runTask(db.initialize());
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error()->format().find(c.unreadable ? "cannot read" : "no such table"), std::string::npos)
        << s.error()->format();
    EXPECT_EQ(h.appliedLines(), keptLines);
    std::vector<std::string> recorded;
    for (const SqlRow& row : h.rows(db, "SELECT name FROM schema_migrations ORDER BY name"))
      recorded.push_back(row.value("name").toString().toStdString());
    EXPECT_EQ(recorded, c.keptFirst);
    EXPECT_TRUE(h.rows(db, "SELECT name FROM sqlite_master WHERE name = 'half_done'").isEmpty());
    EXPECT_EQ(h.rows(db, "PRAGMA user_version").front().value("user_version").toLongLong(), 1);
    // The first script's tables are there exactly when it was kept.
    EXPECT_EQ(h.rows(db, "SELECT name FROM sqlite_master WHERE name = 'app_config'").size(),
              c.keptFirst.empty() ? 0 : 1);
    ASSERT_TRUE(runTask(db.close()).ok());
  }
  h.scriptOverride.clear();
  h.unreadable.clear();
  h.log.clear();
  AppDatabase db(h.clock, h.options());
  ASSERT_TRUE(runTask(db.initialize()).ok());
  std::vector<std::string> rest;
  for (const QString& name : AppDatabase::migrationNames())
    if (std::find(c.keptFirst.begin(), c.keptFirst.end(), name.toStdString()) == c.keptFirst.end())
      rest.push_back("Applied migration: " + name.toStdString());
  EXPECT_EQ(h.appliedLines(), rest);
  EXPECT_EQ(h.rows(db, "SELECT * FROM schema_migrations").size(), 3);
  EXPECT_EQ(h.rows(db, "SELECT count(*) AS n FROM goto_targets").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FailingScriptTest,
    ::testing::Values(FailingScriptCase{"firstFails", "001-init.sql", false, {}},
                      FailingScriptCase{"secondFails", "002-flights.sql", false, {"001-init.sql"}},
                      FailingScriptCase{"lastFails", "003-button-sources.sql", false,
                                        {"001-init.sql", "002-flights.sql"}},
                      FailingScriptCase{"secondUnreadable", "002-flights.sql", true, {"001-init.sql"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppDatabase, DatabaseOutsideTheOpenStateIsAStateError) {
  Harness h;
  AppDatabase db(h.clock, h.options());
  EXPECT_FALSE(db.path());
  try {
    (void)db.database();
    FAIL() << "no error before initialize";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "AppDatabase is not initialized");
  }
  ASSERT_TRUE(runTask(db.initialize()).ok());
  EXPECT_NO_THROW((void)db.database());
  EXPECT_TRUE(runTask(db.close()).ok());
  EXPECT_THROW((void)db.database(), std::logic_error);
  EXPECT_TRUE(runTask(db.close()).ok());
}

TEST(AppDatabase, UnopenableFileFailsInitialize) {
  Harness h;
  ASSERT_TRUE(QDir(h.dir.path()).mkdir("app.db"));  // a folder where the file should be
  AppDatabase db(h.clock, h.options());
  Status s = runTask(db.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  EXPECT_THROW((void)db.database(), std::logic_error);
}

// Destroyed while the file is opening (the station quit during start-up): the start ends
// with an error and never writes the opened database into the object that is gone.
TEST(AppDatabase, DestroyedWhileOpeningFailsTheStart) {
  Harness h;
  auto db = std::make_unique<AppDatabase>(h.clock, h.options());
  Task<Status> starting = db->initialize();
  db.reset();
  Status s = runTask(std::move(starting));
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error()->format().find("destroyed during initialize"), std::string::npos) << s.error()->format();
}

// A file SQLite can open only for reading would start quietly and then refuse every write
// (configuration, flights, pairings): it is refused at once instead, with SQLite's reason.
// How the file came to be read-only is the operating system's matter; the test makes
// SQLite see it so (a chmod does not stop root), and with a chmod when that is effective.
enum class ReadOnlyBy { sqliteLayer, fileMode };

class ReadOnlyFileTest : public ::testing::TestWithParam<ReadOnlyBy> {};

TEST_P(ReadOnlyFileTest, FailsInitializeInsteadOfFailingEveryWriteLater) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  {
    AppDatabase made(h.clock, h.options());
    ASSERT_TRUE(runTask(made.initialize()).ok());
    ASSERT_TRUE(runTask(made.close()).ok());
  }
  std::optional<ReadOnlySqliteFiles> layer;
  if (GetParam() == ReadOnlyBy::sqliteLayer) {
    layer.emplace(QStringList{path});
    ASSERT_TRUE(layer->active());
  } else {
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile probe(path);
    if (probe.open(QIODevice::ReadWrite)) GTEST_SKIP() << "this user may write a read-only file (root)";
  }
  AppDatabase db(h.clock, h.options());
  Status s = runTask(db.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(isInternalError(s.error()));
  EXPECT_NE(s.error()->format().find("readonly"), std::string::npos) << s.error()->format();
  EXPECT_NE(s.error()->format().find(path.toStdString()), std::string::npos) << s.error()->format();
  EXPECT_EQ(sqliteTroubleOf(s.error()), SqliteTrouble::cannotWrite);
  EXPECT_THROW((void)db.database(), std::logic_error);
}

// What a failed start says about the file, which decides the advice the pilot gets.
struct TroubleCase {
  const char* name;
  QByteArray content;  // of app.db; empty: a folder in its place
  SqliteTrouble trouble;
};

class TroubleTest : public ::testing::TestWithParam<TroubleCase> {};

TEST_P(TroubleTest, FailedStartTellsWhatIsWrongWithTheFile) {
  const TroubleCase& c = GetParam();
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  if (c.content.isEmpty()) {
    ASSERT_TRUE(QDir(h.dir.path()).mkdir("app.db"));
  } else {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
  }
  AppDatabase db(h.clock, h.options());
  Status s = runTask(db.initialize());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(sqliteTroubleOf(s.error()), c.trouble) << s.error()->format();
  EXPECT_EQ(sqliteTroubleOf(makeUserError("wrapped", s.error())), c.trouble);
  EXPECT_FALSE(db.setAsidePath());
}

INSTANTIATE_TEST_SUITE_P(
    Files, TroubleTest,
    ::testing::Values(TroubleCase{"folderInItsPlace", QByteArray(), SqliteTrouble::other}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of 0 bytes is renamed aside, never overwritten, before a new database is made.
TEST(AppDatabase, EmptyFileIsSetAsideAndANewOneMade) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  std::vector<QString> aside;
  for (int run = 0; run < 2; ++run) {
    {
      QFile empty(path);
      ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    AppDatabase db(h.clock, h.options());
    ASSERT_TRUE(runTask(db.initialize()).ok());
    ASSERT_TRUE(db.setAsidePath());
    aside.push_back(*db.setAsidePath());
    EXPECT_TRUE(aside.back().startsWith(path + ".unreadable-")) << aside.back().toStdString();
    EXPECT_EQ(h.rows(db, "SELECT * FROM schema_migrations").size(), size_t(AppDatabase::migrationNames().size()));
    EXPECT_TRUE(runTask(db.close()).ok());
  }
  EXPECT_NE(aside[0], aside[1]);  // the second run, within the same second or not, kept the first
  for (const QString& a : aside) {
    EXPECT_TRUE(QFileInfo(a).isFile()) << a.toStdString();
    EXPECT_EQ(QFileInfo(a).size(), 0);
  }
  // A database with data is never set aside.
  AppDatabase again(h.clock, h.options());
  ASSERT_TRUE(runTask(again.initialize()).ok());
  EXPECT_FALSE(again.setAsidePath());
  EXPECT_EQ(QDir(h.dir.path()).entryList({"app.db.unreadable-*"}, QDir::Files).size(), 2);
}

// A station database with data in it: its bytes, to be cut or kept whole.
QByteArray stationDatabaseBytes() {
  Harness h;
  {
    AppDatabase db(h.clock, h.options());
    EXPECT_TRUE(runTask(db.initialize()).ok());
    // Every table has a page of its own: a cut at a page's end leaves a file of whole pages.
    for (int i = 0; i < 40; ++i)
      EXPECT_TRUE(runTask(db.database()->execute(
                              "INSERT INTO goto_targets (manet_address, latitude, longitude, altitude) "
                              "VALUES (?, 1.0, 2.0, 3.0)",
                              {QVariant(1000 + i)}))
                      .ok());
    EXPECT_TRUE(runTask(db.close()).ok());
  }
  QFile f(QDir(h.dir.path()).filePath("app.db"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

QByteArray junkBytes(int size) {
  std::mt19937 random(41);
  QByteArray out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// An SQLite database that another application left under the station's name: tables of
// the station's names with other columns, and no record of the station's migrations.
QByteArray otherApplicationDatabaseBytes() {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("other.db");
  {
    auto opened = runTask(SqliteDatabase::open(path));
    EXPECT_TRUE(opened.ok());
    EXPECT_TRUE(runTask(opened.value()->execute("CREATE TABLE app_config (theme TEXT)")).ok());
    EXPECT_TRUE(runTask(opened.value()->execute("INSERT INTO app_config VALUES ('dark')")).ok());
    EXPECT_TRUE(runTask(opened.value()->close()).ok());
  }
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// Files that are no database this station can open: each is renamed aside with its bytes
// untouched, a new database is made, and setAsidePath() names the old one so the pilot
// is told. Run twice on the same bytes, the second set-aside file never takes the first's
// name, whatever the second.
struct UnusableCase {
  const char* name;
  std::function<QByteArray()> bytes;
  friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class UnusableFileTest : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableFileTest, IsSetAsideWithItsBytesAndANewDatabaseMade) {
  Harness h;
  const QString path = QDir(h.dir.path()).filePath("app.db");
  const QByteArray content = GetParam().bytes();
  std::vector<QString> aside;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(content), content.size());
    }
    AppDatabase db(h.clock, h.options());
    Status s = runTask(db.initialize());
    ASSERT_TRUE(s.ok()) << s.error()->format();
    ASSERT_TRUE(db.setAsidePath());
    aside.push_back(*db.setAsidePath());
    EXPECT_TRUE(aside.back().startsWith(path + ".unreadable-")) << aside.back().toStdString();
    QFile kept(aside.back());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    EXPECT_EQ(h.rows(db, "SELECT * FROM schema_migrations").size(), size_t(AppDatabase::migrationNames().size()));
    EXPECT_EQ(h.rows(db, "SELECT * FROM goto_targets").size(), 0);
    EXPECT_EQ(h.rows(db, "SELECT * FROM app_config").size(), 0);
    EXPECT_TRUE(runTask(db.close()).ok());
  }
  EXPECT_NE(aside[0], aside[1]);
  // The database made in its place is used as it is at the next start.
  AppDatabase again(h.clock, h.options());
  ASSERT_TRUE(runTask(again.initialize()).ok());
  EXPECT_FALSE(again.setAsidePath());
}

QByteArray cutTo(int size) { return stationDatabaseBytes().left(size); }

// The station's database, whole in size and header, whose header counts five free pages
// where it lists none: SQLite opens and reads it, and its integrity check fails.
QByteArray failingItsIntegrityCheck() {
  QByteArray bytes = stationDatabaseBytes();
  bytes[32] = bytes[33] = bytes[34] = bytes[35] = 0;
  bytes[36] = bytes[37] = bytes[38] = 0;
  bytes[39] = 5;
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableFileTest,
    ::testing::Values(UnusableCase{"cutTo0", [] { return cutTo(0); }}, UnusableCase{"cutTo1", [] { return cutTo(1); }},
                      UnusableCase{"cutTo2", [] { return cutTo(2); }},
                      UnusableCase{"cutTo100", [] { return cutTo(100); }},
                      UnusableCase{"cutTo4095", [] { return cutTo(4095); }},
                      UnusableCase{"cutAtTheFirstPagesEnd", [] { return cutTo(4096); }},
                      UnusableCase{"cutInTheLastPage", [] { return stationDatabaseBytes().chopped(1); }},
                      UnusableCase{"junk8KiB", [] { return junkBytes(8192); }},
                      UnusableCase{"textOfAPage", [] { return QByteArray(4096, 'x'); }},
                      UnusableCase{"damagedHeader",
                                   [] { return QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff'); }},
                      UnusableCase{"otherApplication", [] { return otherApplicationDatabaseBytes(); }},
                      UnusableCase{"failsItsIntegrityCheck", [] { return failingItsIntegrityCheck(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole database of the station, and an SQLite file whose tables do not stand in the
// way of the station's, are used as they are.
TEST(AppDatabase, UsableFilesAreKept) {
  for (bool station : {true, false}) {
    SCOPED_TRACE(station);
    Harness h;
    const QString path = QDir(h.dir.path()).filePath("app.db");
    if (station) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(stationDatabaseBytes());
    } else {
      auto opened = runTask(SqliteDatabase::open(path));
      ASSERT_TRUE(opened.ok());
      ASSERT_TRUE(runTask(opened.value()->execute("CREATE TABLE notes (text TEXT)")).ok());
      ASSERT_TRUE(runTask(opened.value()->close()).ok());
    }
    AppDatabase db(h.clock, h.options());
    ASSERT_TRUE(runTask(db.initialize()).ok());
    EXPECT_FALSE(db.setAsidePath());
    EXPECT_EQ(h.rows(db, "SELECT * FROM goto_targets").size(), station ? 40 : 0);
    EXPECT_TRUE(QDir(h.dir.path()).entryList({"app.db.unreadable-*"}, QDir::Files).isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadOnlyFileTest, ::testing::Values(ReadOnlyBy::sqliteLayer, ReadOnlyBy::fileMode),
                         [](const auto& info) {
                           return std::string(info.param == ReadOnlyBy::sqliteLayer ? "sqliteLayer" : "fileMode");
                         });

}  // namespace
