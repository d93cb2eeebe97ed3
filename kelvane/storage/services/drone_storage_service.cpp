/*
 * Keeps the table of paired aircraft and an in-memory cache in step. initialize fills the cache
 * from the rows and seals keys still stored in the clear. Saving, deleting, clearing and replacing
 * write to the database first and change the cache only after success, through afterWrite. The
 * service may be gone when a wait ends, so a lifetime token is checked before its members are
 * touched.
 */
#include "kelvane/storage/services/drone_storage_service.h"

#include "common/logger/logger.h"

namespace {

// One unreadable row or key fails the whole list, unlike initialize, which sets unreadable keys
// aside. The shared pointer keeps the protector alive across the wait.
Task<Result<std::vector<RegisteredDrone>>> convertRows(Task<Result<SqlRows>> query,
                                                       std::shared_ptr<DataProtector> protector) {
  Result<SqlRows> rows = co_await std::move(query);
  if (!rows.ok()) co_return rows.error();
  std::vector<RegisteredDrone> out;
  for (const SqlRow& row : rows.value()) {
    Result<RegisteredDrone> drone = RegisteredDrone::fromMap(row, *protector);
    if (!drone.ok()) co_return drone.error();
    out.push_back(std::move(drone).value());
  }
  co_return out;
}

// Wraps an error found before any write starts in a Task, for callers that are not coroutines
// themselves.
Task<Status> failed(ErrorPtr error) { co_return Status(std::move(error)); }

}  // namespace

Task<Result<std::vector<RegisteredDrone>>> DroneStorageService::getAllDronesFromDb() {
  return convertRows(_db->query(QStringLiteral("SELECT * FROM registered_drones ORDER BY created_at DESC")),
                     _protector);
}

// Everything needed across the waits is passed as a parameter, so the coroutine holds its own
// token and shared pointers and can finish without the service.
Task<Status> DroneStorageService::initialize() { return initializeOn(this, _life.token(), _db, _protector); }

Task<Status> DroneStorageService::initializeOn(DroneStorageService* self, Lifetime::Token alive,
                                               std::shared_ptr<SqliteDatabase> db,
                                               std::shared_ptr<DataProtector> protector) {
  auto querying = db->query(QStringLiteral("SELECT * FROM registered_drones ORDER BY created_at DESC"));
  Result<SqlRows> rows = co_await std::move(querying);
  if (!rows.ok()) co_return rows.error();
  std::vector<RegisteredDrone> drones;
  std::vector<UnreadableDrone> unreadable;
  std::vector<SqlStatement> reseals;
  for (const SqlRow& row : rows.value()) {
    Result<RegisteredDrone> stored = RegisteredDrone::fromMapStored(row);
    // A malformed row ends the load before the cache is touched; a key that does not open only
    // moves its aircraft to the unreadable list.
    if (!stored.ok()) co_return stored.error();
    Result<QString> key = unsealStoredKey(*protector, stored->encryptionKey);
    if (!key.ok()) {
      unreadable.push_back(UnreadableDrone{stored->nodeAddress, key.error()});
      continue;
    }
    RegisteredDrone drone{key.value(), stored->nodeAddress, stored->createdAt};
    if (!DataProtector::isSealed(stored->encryptionKey)) {
      // A key of an older row, in the clear: sealed now rather than at the next pairing.
      // The row is rewritten only while it still holds that text.
      Result<QString> sealed = protector->seal(drone.encryptionKey.toUtf8());
      // A failed seal is only logged: the aircraft is still loaded, and its row stays as it was
      // for the next initialize to try again.
      if (sealed.ok()) {
        reseals.push_back(SqlStatement{
            QStringLiteral("UPDATE registered_drones SET encryption_key = ? WHERE manet_address = ? AND "
                           "encryption_key = ?"),
            {sealed.value(), qint64(drone.nodeAddress.value()), stored->encryptionKey}});
      } else {
        logError("Cannot seal the stored key of drone " + drone.nodeAddress.toString() + " yet", sealed.error());
      }
    }
    drones.push_back(std::move(drone));
  }
  if (!reseals.empty()) {
    auto writing = db->transaction(std::move(reseals));
    Status written = co_await std::move(writing);
    if (!written.ok()) logError("Cannot write the sealed keys of the stored drones", written.error());
  }
  // The service may have ended during the query or the reseal. self must not be used before this
  // check, and the load still counts as a success.
  if (alive.expired()) co_return Status::success();
  self->_unreadable = std::move(unreadable);
  // Puts add or replace by address, so entries already cached for addresses not in the table stay.
  for (const RegisteredDrone& d : drones) self->_cache.put(d.nodeAddress, d);
  co_return Status::success();
}

// onSuccess works on a pointer into the service, so the token is tested right before it runs. A
// write that succeeds after the service has ended still reports success.
Task<Status> DroneStorageService::afterWrite(Task<Result<qint64>> write, Lifetime::Token alive,
                                             std::function<void()> onSuccess) {
  Result<qint64> r = co_await std::move(write);
  if (!r.ok()) co_return r.error();
  if (!alive.expired()) onSuccess();
  co_return Status::success();
}

Task<Status> DroneStorageService::saveDrone(RegisteredDrone drone) {
  Result<SqlColumns> columns = drone.toMap(*_protector);
  if (!columns.ok()) return failed(columns.error());
  DroneCache* cache = &_cache;
  return afterWrite(_db->insertRow(QStringLiteral("registered_drones"), columns.value(), SqlConflict::replace), _life.token(),
                    [cache, drone] { cache->put(drone.nodeAddress, drone); });
}

Task<Status> DroneStorageService::deleteDrone(NodeAddress address) {
  DroneCache* cache = &_cache;
  return afterWrite(_db->update(QStringLiteral("DELETE FROM registered_drones WHERE manet_address = ?"),
                                {qint64(address.value())}),
                    _life.token(), [cache, address] { cache->remove(address); });
}

Task<Status> DroneStorageService::clear() {
  DroneCache* cache = &_cache;
  return afterWrite(_db->update(QStringLiteral("DELETE FROM registered_drones")), _life.token(), [cache] { cache->clear(); });
}

Task<Status> DroneStorageService::replaceAllWith(RegisteredDrone drone) {
  Result<SqlColumns> columns = drone.toMap(*_protector);
  if (!columns.ok()) return failed(columns.error());
  // The lambda below keeps its own copy of the row, as it may run after this function has
  // returned.
  SqlColumns row = columns.value();
  DroneCache* cache = &_cache;
  return afterWrite(_db->transaction<qint64>([row](SqlConnection& c) -> Result<qint64> {
    Result<qint64> deleted = c.update(QStringLiteral("DELETE FROM registered_drones"));
    if (!deleted.ok()) return deleted.error();
    return c.insertRow(QStringLiteral("registered_drones"), row, SqlConflict::replace);
  }),
                    _life.token(), [cache, drone] {
                      // Listeners are told twice, first of an empty cache and then of the new
                      // aircraft.
                      cache->clear();
                      cache->put(drone.nodeAddress, drone);
                    });
}
