#pragma once
// AppConfigDbService: reads and writes the one configuration row of app_config.
// A read gives (configuration or none, error or none) as Result<std::optional<...>>:
// an empty optional is "no row"; every database failure, an unreadable row included, is
// the InternalError. Nothing is retried.

#include <memory>
#include <optional>

#include "common/async/completer.h"
#include "kelvane/storage/entities/app_config.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

class AppConfigDbService {
 public:
  explicit AppConfigDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock)
      : _db(std::move(db)), _clock(&clock) {}

  // The first row of app_config (limit 1).
  Task<Result<std::optional<AppConfig>>> getConfig();
  // A copy with id 1 and updatedAt = now, written by insert-or-replace.
  Task<Status> saveConfig(AppConfig config);

 private:
  std::shared_ptr<SqliteDatabase> _db;
  Clock* _clock;
};
