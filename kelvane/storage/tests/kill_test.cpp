#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "testkit/src/killed_child.h"
#include "testkit/src/run_task.h"

namespace {

TEST(StorageKill, EverySaveThatSucceededSurvivesSigkill) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(STORAGE_KILL_WRITER), {dir.path()});
  ASSERT_TRUE(child.waitForStarted(10000));
  QStringList lines = runAndKill(child, 600);
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
  ASSERT_FALSE(lines.isEmpty());
  ASSERT_EQ(lines.front(), "ready");
  ASSERT_GE(lines.size(), 100) << "the child wrote too little before it was killed";

  std::set<qint64> flights;
  std::map<qint64, qint64> lastGoto;
  qint64 lastConfig = 0;
  for (const QString& line : lines.mid(1)) {
    QStringList p = line.split(' ');
    if (p[0] == "flight") flights.insert(p[1].toLongLong());
    else if (p[0] == "goto") lastGoto[p[1].toLongLong()] = p[2].toLongLong();
    else if (p[0] == "config") lastConfig = p[1].toLongLong();
  }

  AppDatabaseOptions options;
  options.folder = dir.path();
  std::vector<std::string> log;
  options.logInfo = [&log](const std::string& l) { log.push_back(l); };
  AppDatabase appDb(Clock::system(), options);
  Status s = runTask(appDb.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  auto db = appDb.database();
  auto check = runTask(db->query("PRAGMA integrity_check"));
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->front().value("integrity_check").toString(), "ok");

  auto stored = runTask(db->query("SELECT id FROM flights"));
  ASSERT_TRUE(stored.ok());
  std::set<qint64> storedIds;
  for (const auto& row : stored.value()) storedIds.insert(row.value("id").toLongLong());
  for (qint64 id : flights) EXPECT_TRUE(storedIds.count(id)) << "flight " << id << " was reported saved but is lost";

  // Last-write tables hold the reported value or a later one (a save may have committed
  // just before the kill without being reported).
  for (const auto& [node, n] : lastGoto) {
    auto row = runTask(db->query("SELECT latitude FROM goto_targets WHERE manet_address = ?", {node}));
    ASSERT_TRUE(row.ok());
    ASSERT_EQ(row->size(), 1) << node;
    EXPECT_GE(row->front().value("latitude").toDouble(), double(n)) << node;
  }
  auto config = runTask(db->query("SELECT log_buffer_size_mb FROM app_config WHERE id = 1"));
  ASSERT_TRUE(config.ok());
  if (lastConfig > 0) {
    ASSERT_EQ(config->size(), 1);
    EXPECT_GE(config->front().value("log_buffer_size_mb").toLongLong(), lastConfig);
  }
  for (const auto& l : log) EXPECT_EQ(l.find("Applied migration"), std::string::npos);
}

// A commit that adds pages, killed at its first write past the file's end: page 1 already
// counts the new pages, the file does not have them, and the hot journal beside it holds
// what SQLite needs to roll the commit back on open. The station keeps that database,
// with every row committed before the kill, and sets nothing aside.
TEST(StorageKill, ACommitKilledAsItLengthensTheFileIsRolledBackAndTheDatabaseKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess child;
  child.start(QStringLiteral(STORAGE_CRASH_WRITER), {dir.path()});
  ASSERT_TRUE(child.waitForStarted(10000));
  ASSERT_TRUE(child.waitForFinished(30000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
  ASSERT_EQ(child.readAllStandardOutput(), "stored\n");

  // The state the kill left: the header counts pages the file lacks, the journal is there.
  const QString path = QDir(dir.path()).filePath("app.db");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray header = file.read(100);
  ASSERT_EQ(header.size(), 100);
  const qint64 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
  ASSERT_GT(qint64(qFromBigEndian<quint32>(header.constData() + 28)) * pageSize, file.size());
  file.close();
  ASSERT_GT(QFileInfo(path + "-journal").size(), 0);

  AppDatabaseOptions options;
  options.folder = dir.path();
  options.logInfo = [](const std::string&) {};
  AppDatabase appDb(Clock::system(), options);
  Status s = runTask(appDb.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  EXPECT_FALSE(appDb.setAsidePath());
  EXPECT_TRUE(QDir(dir.path()).entryList({"app.db.unreadable-*"}, QDir::Files).isEmpty());
  auto db = appDb.database();
  auto check = runTask(db->query("PRAGMA integrity_check"));
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(check->front().value("integrity_check").toString(), "ok");

  AppConfigDbService configs(db, Clock::system());
  auto config = runTask(configs.getConfig());
  ASSERT_TRUE(config.ok() && config->has_value());
  EXPECT_EQ((*config)->networkInterfaceIp, "127.0.0.1");
  EXPECT_EQ((*config)->telemetryListenPort, 14650);
  DroneStorageService drones(db, std::make_shared<FileDataProtector>(QDir(dir.path()).filePath("data-protection.key")));
  ASSERT_TRUE(runTask(drones.initialize()).ok());
  ASSERT_EQ(drones.getAllDrones().size(), 1u);
  EXPECT_EQ(drones.getAllDrones().front().nodeAddress, NodeAddress(0x0A0000F2));
  EXPECT_EQ(drones.getAllDrones().front().encryptionKey, "5A1F00C3D2E1F0A9B8C7D6E5F4031221");
  // The two fences saved before, and nothing of the one whose commit was killed.
  auto fences = runTask(db->query("SELECT geo_fences.name FROM geo_fences JOIN polygons "
                                  "ON polygons.id = geo_fences.polygon_id ORDER BY geo_fences.id"));
  ASSERT_TRUE(fences.ok());
  ASSERT_EQ(fences->size(), 2);
  EXPECT_EQ(fences->at(0).value("name").toString(), "Field");
  EXPECT_EQ(fences->at(1).value("name").toString(), "Village");
  auto polygons = runTask(db->query("SELECT COUNT(*) AS n FROM polygons"));
  ASSERT_TRUE(polygons.ok());
  EXPECT_EQ(polygons->front().value("n").toLongLong(), 2);
}

}  // namespace
