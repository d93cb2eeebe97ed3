// testkit_db_holder: another process holding an application folder or its database, until
// it is killed.
//   testkit_db_holder station <folder>      opens the folder as a station does (its lock
//                                           taken, app.db opened and migrated)
//   testkit_db_holder exclusive <db file>   holds SQLite's exclusive lock on the file, as a
//                                           sqlite3 shell in "BEGIN EXCLUSIVE" does
// It writes "held" to standard output once it holds, then waits.

#include <cstdio>

#include <QCoreApplication>
#include <sqlite3.h>

#include "kelvane/storage/app_database.h"
#include "testkit/src/killed_child.h"

namespace {

Task<> holdStation(AppDatabase* appDb) {
  Status s = co_await appDb->initialize();
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.error()->format().c_str());
    QCoreApplication::exit(2);
    co_return;
  }
  sayLine(QStringLiteral("held"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 1;
  const QByteArray mode(argv[1]);
  if (mode == "exclusive") {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    char* error = nullptr;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n", error ? error : "BEGIN EXCLUSIVE failed");
      return 2;
    }
    sayLine(QStringLiteral("held"));
    return app.exec();
  }
  if (mode != "station") return 1;
  AppDatabaseOptions options;
  options.folder = QString::fromLocal8Bit(argv[2]);
  options.logInfo = [](const std::string&) {};
  AppDatabase appDb(Clock::system(), options);
  auto task = holdStation(&appDb);
  return app.exec();
}
