/*
 * Loads, stores and deletes terrain sector rows: each method passes a database task to a helper
 * coroutine, which awaits it and turns the outcome into sectors or a bare status.
 */
#include "kelvane/terrain/terrain_sector_db_service.h"

namespace {

Task<Result<std::vector<TerrainSector>>> readAll(Task<Result<SqlRows>> query) {
  Result<SqlRows> rows = co_await std::move(query);
  if (!rows.ok()) co_return rows.error();
  std::vector<TerrainSector> sectors;
  sectors.reserve(static_cast<size_t>(rows->size()));
  for (const SqlRow& row : *rows) {
    Result<TerrainSector> sector = TerrainSector::fromMap(row);
    // One row that does not convert fails the whole load; no partial list is returned.
    if (!sector.ok()) co_return sector.error();
    sectors.push_back(std::move(sector).value());
  }
  co_return sectors;
}

Task<Status> written(Task<Result<qint64>> write) {
  Result<qint64> r = co_await std::move(write);
  if (!r.ok()) co_return r.error();
  // The number in the result is dropped, so removing an id that has no row also succeeds.
  co_return Status::success();
}

}  // namespace

Task<Result<std::vector<TerrainSector>>> TerrainSectorDbService::loadAll() {
  return readAll(_db->query(QStringLiteral("SELECT * FROM terrain_sectors ORDER BY created_at ASC")));
}

Task<Status> TerrainSectorDbService::upsert(TerrainSector sector) {
  return written(_db->insertRow(QStringLiteral("terrain_sectors"), sector.toMap(), SqlConflict::replace));
}

Task<Status> TerrainSectorDbService::remove(QString id) {
  return written(_db->update(QStringLiteral("DELETE FROM terrain_sectors WHERE id = ?"), {id}));
}
