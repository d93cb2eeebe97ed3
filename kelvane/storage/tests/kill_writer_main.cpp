// storage_kill_writer <folder>: opens app.db in the folder and saves as fast as it can,
// writing one line to standard output after each save that returned success:
//   "ready"                  once the database is open and migrated
//   "flight <id>"            a flight row was created
//   "goto <node> <n>"        the go-to target of node was stored with latitude n
//   "config <n>"             the configuration was stored with log buffer size n
// The kill test ends it with SIGKILL in the middle of this burst.

#include <cstdio>
#include <memory>
#include <set>

#include <QCoreApplication>

#include "kelvane/storage/app_database.h"
#include "kelvane/storage/services/app_config_db_service.h"
#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/goto_target_db_service.h"
#include "testkit/src/killed_child.h"

namespace {

Task<> burst(AppDatabase* appDb) {
  Status s = co_await appDb->initialize();
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.error()->format().c_str());
    QCoreApplication::exit(2);
    co_return;
  }
  auto db = appDb->database();
  FlightDbService flights(db, Clock::system());
  GotoTargetDbService targets(db);
  AppConfigDbService config(db, Clock::system());
  sayLine(QString::fromLatin1("ready"));
  for (int n = 1;; ++n) {
    // Arguments are built as named locals: g++ 12 miscompiles initializer lists and
    // aggregates inside a co_await expression.
    std::set<qint64> ids;
    ids.insert(n);
    auto create = flights.createFlight(NodeAddress(static_cast<uint32_t>(n % 3)), ids, double(n));
    auto created = co_await std::move(create);
    if (created.ok()) sayLine(QString::fromLatin1("flight %1").arg((*created)->id.value));
    uint32_t node = static_cast<uint32_t>(n % 4);
    GotoTargetRecord target;
    target.nodeAddress = NodeAddress(node);
    target.latitude = n;
    auto upsert = targets.upsert(target);
    Status stored = co_await std::move(upsert);
    if (stored.ok()) sayLine(QString::fromLatin1("goto %1 %2").arg(node).arg(n));
    AppConfig c = AppConfig::defaults();
    c.logBufferSizeMb = n;
    auto save = config.saveConfig(c);
    Status saved = co_await std::move(save);
    if (saved.ok()) sayLine(QString::fromLatin1("config %1").arg(n));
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
