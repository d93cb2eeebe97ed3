#pragma once
// ControlsMappingDbService: reads and writes the one row of controls_mapping.

#include <memory>
#include <optional>

#include "common/async/completer.h"
#include "kelvane/storage/entities/controls_mapping.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

class ControlsMappingDbService {
 public:
  explicit ControlsMappingDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock)
      : _db(std::move(db)), _clock(&clock) {}

  // The first row (limit 1): none when there is no row.
  Task<Result<std::optional<ControlsMapping>>> getMapping();
  // The 31 columns with updated_at = now and id 1, by insert-or-replace.
  Task<Status> saveMapping(ControlsMapping mapping);

 private:
  std::shared_ptr<SqliteDatabase> _db;
  Clock* _clock;
};
