// The database's part of the station's start (AppDatabase::initialize: the folder's lock,
// the file opened, judged and migrated) over database files of 1, 10 and 100 MB: once on a
// file as this station closed it (the usual start: the integrity check is not repeated,
// so the start costs the same at every size) and once on a file it did not close (after a
// crash or a kill, a copy or a restore: checked whole by SQLite's integrity check, which
// reads every page and every index). Goal: the first row the same at every size.
//
// The sizes in MB come from DB_START_BENCH_MB (a comma-separated list; "1,10,100" unless
// given). The files are filled with flights (the table that grows with every flight, with
// its index), in a temporary folder, once per size. Figures are for a file in the page
// cache (the usual case right after the file was written or read); a file read cold from
// the disk costs its reading on top, in the second row only.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/time/monotonic_clock.h"
#include "kelvane/storage/app_database.h"
#include "testkit/src/run_task.h"

namespace {

AppDatabaseOptions optionsFor(const QString& folder) {
  AppDatabaseOptions o;
  o.folder = folder;
  o.logInfo = [](const std::string&) {};
  return o;
}

// A folder whose app.db holds at least the given megabytes of flights, closed by the
// station; made once per size.
struct FilledFolder {
  QTemporaryDir dir;
  qint64 bytes = 0;
};

std::map<int, std::unique_ptr<FilledFolder>>& folders() {
  static std::map<int, std::unique_ptr<FilledFolder>> made;
  return made;
}

FilledFolder* folderOf(int megabytes, std::string* error) {
  auto& slot = folders()[megabytes];
  if (slot) return slot.get();
  auto folder = std::make_unique<FilledFolder>();
  AppDatabase db(Clock::system(), optionsFor(folder->dir.path()));
  Status opened = runTask(db.initialize());
  if (!opened.ok()) {
    *error = opened.error()->format();
    return nullptr;
  }
  const QString path = *db.path();
  const qint64 target = qint64(megabytes) * 1000 * 1000;
  while (QFileInfo(path).size() < target) {
    // 10,000 flights at a time, of five aircraft, each with the fences it loaded.
    Status filled = runTask(db.database()->execute(
        "INSERT INTO flights (manet_address, started_at, ended_at, loaded_geo_fence_ids, "
        "loaded_geo_fence_warning_distance_meters) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 10000) SELECT i % 5, '2025-05-01T10:00:00.000', '2025-05-01T10:42:13.250', "
        "'[3,4,7,12,15,18,21,24,27,30,33,36,39,42,45,48]', 40.0 FROM n"));
    if (!filled.ok()) {
      *error = filled.error()->format();
      return nullptr;
    }
  }
  if (Status closed = runTask(db.close()); !closed.ok()) {
    *error = closed.error()->format();
    return nullptr;
  }
  folder->bytes = QFileInfo(path).size();
  slot = std::move(folder);
  return slot.get();
}

// state.range(0): megabytes; state.range(1): 1 for a file as the station closed it, 0 for
// one it did not close.
void BM_DatabaseStart(benchmark::State& state) {
  std::string error;
  FilledFolder* folder = folderOf(static_cast<int>(state.range(0)), &error);
  if (!folder) {
    state.SkipWithError(error.c_str());
    return;
  }
  const bool asClosed = state.range(1) == 1;
  const QString stamp = QDir(folder->dir.path()).filePath(QStringLiteral("app.db.checked"));
  for (auto _ : state) {
    state.PauseTiming();
    if (!asClosed) QFile::remove(stamp);
    AppDatabase db(Clock::system(), optionsFor(folder->dir.path()));
    state.ResumeTiming();
    Status started = runTask(db.initialize());
    state.PauseTiming();
    if (!started.ok() || db.setAsidePath()) {
      state.SkipWithError(started.ok() ? "the file was set aside" : started.error()->format().c_str());
      break;
    }
    (void)runTask(db.close());
    state.ResumeTiming();
  }
  state.counters["file_MB"] = double(folder->bytes) / 1e6;
}

void registerSizes() {
  const char* env = std::getenv("DB_START_BENCH_MB");
  const QStringList sizes = QString::fromLatin1(env && *env ? env : "1,10,100").split(QLatin1Char(','));
  for (int asClosed : {1, 0})
    for (const QString& size : sizes)
      benchmark::RegisterBenchmark("BM_DatabaseStart", BM_DatabaseStart)
          ->Args({size.trimmed().toInt(), asClosed})
          ->ArgNames({"MB", "asClosed"})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  registerSizes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  folders().clear();
  return 0;
}
