// geofence_kill_writer <folder>: opens app.db in the folder and saves geo-fences as fast
// as it can, writing one line to standard output after each save that returned success:
//   "ready"           once the database is open and migrated
//   "fence <id> <n>"  the fence of that id was stored as fenceNumbered(n)
// Odd rounds add a fence, even rounds rewrite the first one. The kill test ends it with
// SIGKILL in the middle of this burst.

#include <cstdio>

#include <QCoreApplication>

#include "kelvane/geofence/geo_fence_db_service.h"
#include "kelvane/geofence/tests/geo_fence_kill_shape.h"
#include "kelvane/storage/app_database.h"
#include "testkit/src/killed_child.h"

namespace {

Task<> burst(AppDatabase* appDb) {
  Status s = co_await appDb->initialize();
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.error()->format().c_str());
    QCoreApplication::exit(2);
    co_return;
  }
  GeoFenceDbService fences(appDb->database(), Clock::system());
  sayLine(QString::fromLatin1("ready"));
  GeoFence first = fenceNumbered(0);
  for (int n = 1;; ++n) {
    GeoFence fence = fenceNumbered(n);
    if (n % 2 == 0) fence = fence.copyWith({.id = first.id(), .polygonId = first.polygonId()});
    auto save = fences.upsert(fence);
    Result<GeoFence> saved = co_await std::move(save);
    if (!saved.ok()) continue;
    if (n == 1) first = *saved;
    sayLine(QString::fromLatin1("fence %1 %2").arg(saved->id()).arg(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 1;
  AppDatabaseOptions options;
  options.folder = QString::fromLocal8Bit(argv[1]);
  options.logInfo = [](const std::string&) {};
  AppDatabase appDb(Clock::system(), options);
  auto task = burst(&appDb);
  return app.exec();
}
