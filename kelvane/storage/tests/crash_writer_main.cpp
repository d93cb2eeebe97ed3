// storage_crash_writer <folder>: makes the station's app.db in the folder with the rows a
// pilot's station holds (settings, a paired aircraft, two fences), writes "stored", then
// saves a third fence whose polygon adds pages to the file and dies by SIGKILL at that
// commit's first write past the file's end (SqliteKillAtGrowth). It writes "not killed"
// and exits 3 if the commit ends instead. The crash test starts the station on what the
// death leaves.

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QDir>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/drone_storage_service.h"
#include "testkit/sqlite/sqlite_kill_at_growth.h"

namespace {

void say(const char* line) {
  std::fprintf(stdout, "%s\n", line);
  std::fflush(stdout);
}

int fail(const char* what, const ErrorPtr& e) {
  std::fprintf(stderr, "%s: %s\n", what, e ? e->format().c_str() : "");
  return 2;
}

// A fence's two rows, written as the fence storage writes them: the polygon, then the
// fence that points to it, in one transaction.
Task<Status> saveFence(std::shared_ptr<SqliteDatabase> db, QString name, QString source) {
  auto save = db->transaction<Unit>([name, source](SqlConnection& c) -> Result<Unit> {
    Result<qint64> polygon = c.insertRow(QStringLiteral("polygons"),
                                         {{QStringLiteral("name"), name}, {QStringLiteral("source"), source}});
    if (!polygon.ok()) return polygon.error();
    Result<qint64> fence = c.insertRow(QStringLiteral("geo_fences"),
                                       {{QStringLiteral("polygon_id"), polygon.value()},
                                        {QStringLiteral("fence_type"), 0},
                                        {QStringLiteral("name"), name}});
    if (!fence.ok()) return fence.error();
    return Unit{};
  });
  Result<Unit> saved = co_await std::move(save);
  if (!saved.ok()) co_return saved.error();
  co_return Status::success();
}

Task<int> run(QString folder, SqliteKillAtGrowth* kill) {
  AppDatabaseOptions options;
  options.folder = folder;
  options.logInfo = [](const std::string&) {};
  AppDatabase appDb(Clock::system(), options);
  Status s = co_await appDb.initialize();
  if (!s.ok()) co_return fail("initialize", s.error());
  auto db = appDb.database();

  AppConfigDbService configs(db, Clock::system());
  AppConfig config = AppConfig::defaults();
  config.networkInterfaceIp = QStringLiteral("127.0.0.1");
  config.telemetryListenPort = 14650;
  s = co_await configs.saveConfig(config);
  if (!s.ok()) co_return fail("config", s.error());

  auto protector = std::make_shared<FileDataProtector>(QDir(folder).filePath(QStringLiteral("data-protection.key")));
  DroneStorageService drones(db, protector);
  RegisteredDrone drone;
  drone.nodeAddress = NodeAddress(0x0A0000F2);
  drone.encryptionKey = QStringLiteral("5A1F00C3D2E1F0A9B8C7D6E5F4031221");
  drone.createdAt = QDateTime::currentDateTime();
  s = co_await drones.saveDrone(drone);
  if (!s.ok()) co_return fail("aircraft", s.error());

  for (const char* name : {"Field", "Village"}) {
    auto save = saveFence(db, QString::fromLatin1(name), QStringLiteral("{\"points\":[[47,8],[47,8.01],[47.01,8]]}"));
    s = co_await std::move(save);
    if (!s.ok()) co_return fail("fence", s.error());
  }
  say("stored");

  // A polygon of thousands of points: its row takes pages the file does not have yet.
  QString points;
  for (int i = 0; i < 4000; ++i) points += QStringLiteral("[47.%1,8.%1],").arg(i, 4, 10, QLatin1Char('0'));
  kill->arm();
  auto save = saveFence(db, QStringLiteral("Lake"), QStringLiteral("{\"points\":[") + points + QStringLiteral("[47,8]]}"));
  s = co_await std::move(save);
  say("not killed");
  co_return 3;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 1;
  SqliteKillAtGrowth kill;
  if (!kill.active()) return fail("the SQLite layer was refused", nullptr);
  int code = 0;
  auto runner = [](QString folder, SqliteKillAtGrowth* k, int* out) -> Task<> {
    *out = co_await run(folder, k);
    QCoreApplication::exit(*out);
  };
  auto task = runner(QString::fromLocal8Bit(argv[1]), &kill, &code);
  app.exec();
  return code;
}
