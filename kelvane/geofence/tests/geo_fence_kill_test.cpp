#include <map>
#include <string>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kelvane/geofence/geo_fence_db_service.h"
#include "kelvane/geofence/tests/geo_fence_kill_shape.h"
#include "kelvane/storage/app_database.h"
#include "testkit/src/killed_child.h"
#include "testkit/src/run_task.h"

namespace {

// A station killed with SIGKILL right after its saves: every fence reported saved is
// there after the restart, whole (name, rule and every point of one and the same save),
// at the reported save or a later one that committed just before the kill.
TEST(GeoFenceKill, EveryFenceReportedSavedIsWholeAfterSigkill) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(GEOFENCE_KILL_WRITER), {dir.path()});
  ASSERT_TRUE(child.waitForStarted(10000));
  QStringList lines = runAndKill(child, 400);
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
  ASSERT_FALSE(lines.isEmpty());
  ASSERT_EQ(lines.front(), "ready");
  ASSERT_GE(lines.size(), 50) << "the child saved too little before it was killed";

  std::map<int64_t, int> lastSave;
  for (const QString& line : lines.mid(1)) {
    const QStringList p = line.split(' ');
    lastSave[p[1].toLongLong()] = p[2].toInt();
  }

  AppDatabaseOptions options;
  options.folder = dir.path();
  options.logInfo = [](const std::string&) {};
  AppDatabase appDb(Clock::system(), options);
  Status s = runTask(appDb.initialize());
  ASSERT_TRUE(s.ok()) << s.error()->format();
  GeoFenceDbService service(appDb.database(), Clock::system());
  auto load = runTask(service.loadReadable());
  ASSERT_TRUE(load.ok()) << load.error()->format();
  EXPECT_TRUE(load->unreadable.empty());
  std::map<int64_t, GeoFence> stored;
  for (const GeoFence& f : load->fences) stored.emplace(f.id(), f);
  for (const auto& [id, n] : lastSave) {
    auto it = stored.find(id);
    ASSERT_NE(it, stored.end()) << "fence " << id << " was reported saved but is lost";
    const GeoFence& f = it->second;
    ASSERT_EQ(f.name().rfind("Fence ", 0), 0u) << f.name();
    const int m = std::stoi(f.name().substr(6));
    EXPECT_GE(m, n) << "fence " << id;
    const GeoFence expected = fenceNumbered(m);
    EXPECT_EQ(f.type(), expected.type()) << f.name();
    ASSERT_TRUE(f.polygon()) << f.name();
    EXPECT_EQ(f.polygon()->points(), expected.polygon()->points()) << f.name();
  }
  (void)runTask(appDb.database()->close());
}

}  // namespace
