#include "services/drone_storage_service.h"

namespace {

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

Task<Status> failed(ErrorPtr error) { co_return Status(std::move(error)); }

}  // namespace

Task<Result<std::vector<RegisteredDrone>>> DroneStorageService::getAllDronesFromDb() {
  return convertRows(_db->query(QStringLiteral("SELECT * FROM registered_drones ORDER BY created_at DESC")),
                     _protector);
}

Task<Status> DroneStorageService::initialize() { return initializeOn(this, _alive, getAllDronesFromDb()); }

Task<Status> DroneStorageService::initializeOn(DroneStorageService* self, std::shared_ptr<bool> alive,
                                               Task<Result<std::vector<RegisteredDrone>>> read) {
  Result<std::vector<RegisteredDrone>> drones = co_await std::move(read);
  if (!drones.ok()) co_return drones.error();
  if (!*alive) co_return Status::success();
  for (const RegisteredDrone& d : drones.value()) self->_cache.put(d.nodeAddress, d);
  co_return Status::success();
}

Task<Status> DroneStorageService::afterWrite(Task<Result<qint64>> write, std::shared_ptr<bool> alive,
                                             std::function<void()> onSuccess) {
  Result<qint64> r = co_await std::move(write);
  if (!r.ok()) co_return r.error();
  if (*alive) onSuccess();
  co_return Status::success();
}

Task<Status> DroneStorageService::saveDrone(RegisteredDrone drone) {
  Result<SqlColumns> columns = drone.toMap(*_protector);
  if (!columns.ok()) return failed(columns.error());
  DroneCache* cache = &_cache;
  return afterWrite(_db->insertRow(QStringLiteral("registered_drones"), columns.value(), SqlConflict::replace), _alive,
                    [cache, drone] { cache->put(drone.nodeAddress, drone); });
}

Task<Status> DroneStorageService::deleteDrone(NodeAddress address) {
  DroneCache* cache = &_cache;
  return afterWrite(_db->update(QStringLiteral("DELETE FROM registered_drones WHERE manet_address = ?"),
                                {qint64(address.value())}),
                    _alive, [cache, address] { cache->remove(address); });
}

Task<Status> DroneStorageService::clear() {
  DroneCache* cache = &_cache;
  return afterWrite(_db->update(QStringLiteral("DELETE FROM registered_drones")), _alive, [cache] { cache->clear(); });
}

Task<Status> DroneStorageService::replaceAllWith(RegisteredDrone drone) {
  Result<SqlColumns> columns = drone.toMap(*_protector);
  if (!columns.ok()) return failed(columns.error());
  SqlColumns row = columns.value();
  DroneCache* cache = &_cache;
  return afterWrite(_db->transaction<qint64>([row](SqlConnection& c) -> Result<qint64> {
    Result<qint64> deleted = c.update(QStringLiteral("DELETE FROM registered_drones"));
    if (!deleted.ok()) return deleted.error();
    return c.insertRow(QStringLiteral("registered_drones"), row, SqlConflict::replace);
  }),
                    _alive, [cache, drone] {
                      cache->clear();
                      cache->put(drone.nodeAddress, drone);
                    });
}
