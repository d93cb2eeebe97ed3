#pragma once
// TerrainSectorDbService: the finished terrain sectors in terrain_sectors (key: id).
// Failures of the database come back as values (InternalError with its text); nothing
// is retried.

#include <memory>
#include <vector>

#include "common/async/completer.h"
#include "kelvane/terrain/models/terrain_sector.h"
#include "kelvane/storage/sqlite_database.h"

class TerrainSectorDbService {
 public:
  explicit TerrainSectorDbService(std::shared_ptr<SqliteDatabase> db) : _db(std::move(db)) {}

  // Every row, by created_at ascending.
  Task<Result<std::vector<TerrainSector>>> loadAll();
  // Inserts the row, replacing the row of the same id.
  Task<Status> upsert(TerrainSector sector);
  // Deletes the rows "id = ?" (the database's delete; `delete` is taken by the language).
  Task<Status> remove(QString id);

 private:
  std::shared_ptr<SqliteDatabase> _db;
};
