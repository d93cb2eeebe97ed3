#pragma once
// GotoTargetDbService: the last go-to target of each aircraft (at most one row per
// aircraft in goto_targets, written by insert-or-replace).

#include <memory>
#include <optional>

#include "common/async/completer.h"
#include "varsk_transport/records/entities.h"
#include "kelvane/storage/entities/goto_target_record.h"
#include "kelvane/storage/sqlite_database.h"

class GotoTargetDbService {
 public:
  explicit GotoTargetDbService(std::shared_ptr<SqliteDatabase> db) : _db(std::move(db)) {}

  // The row "manet_address = ?" (limit 1), none when there is none.
  Task<Result<std::optional<GotoTargetRecord>>> loadByNode(NodeAddress address);
  Task<Status> upsert(GotoTargetRecord record);
  // Deletes the aircraft's target; an aircraft without one is success. ("delete" of the
  // station's vocabulary; C++ reserves the word.)
  Task<Status> remove(NodeAddress address);

 private:
  std::shared_ptr<SqliteDatabase> _db;
};
