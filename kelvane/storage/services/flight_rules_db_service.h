#pragma once
// FlightRulesDbService: reads and writes the row with id 1 of flight_rules.

#include <memory>
#include <optional>

#include "common/async/completer.h"
#include "kelvane/storage/entities/flight_rules.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

class FlightRulesDbService {
 public:
  explicit FlightRulesDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock)
      : _db(std::move(db)), _clock(&clock) {}

  // The row with id 1 (a table holding only other ids reads as none).
  Task<Result<std::optional<FlightRules>>> getRules();
  // A copy with id 1 and updatedAt = now, by insert-or-replace.
  Task<Status> saveRules(FlightRules rules);

 private:
  std::shared_ptr<SqliteDatabase> _db;
  Clock* _clock;
};
