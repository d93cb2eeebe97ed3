#pragma once
// DroneStorageService: the paired aircraft in registered_drones, mirrored in cache().
// Every change reaches the cache only after the table took it, so the cache never holds
// a change the table refused. Link keys are sealed by the DataProtector before they are
// written and unsealed when read; they never appear in a log line or an error text.
//
// Lifetime: the coroutines check that the service still lives before touching the
// cache; a result arriving after destruction is dropped (the call then returns the
// table's outcome only).

#include <memory>
#include <utility>
#include <vector>

#include "async/completer.h"
#include "data_protector.h"
#include "entities/registered_drone.h"
#include "services/drone_cache.h"
#include "sqlite_database.h"

class DroneStorageService {
 public:
  DroneStorageService(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<DataProtector> protector)
      : _db(std::move(db)), _protector(std::move(protector)) {}
  ~DroneStorageService() { *_alive = false; }
  DroneStorageService(const DroneStorageService&) = delete;
  DroneStorageService& operator=(const DroneStorageService&) = delete;

  // Reads every row (newest first) and puts each into the cache; on error the cache is
  // left as it was.
  Task<Status> initialize();
  // Every row ordered by created_at DESC; an unreadable row fails the whole read.
  Task<Result<std::vector<RegisteredDrone>>> getAllDronesFromDb();
  // insert-or-replace; then into the cache.
  Task<Status> saveDrone(RegisteredDrone drone);
  // Deletes the aircraft's rows; then removes it from the cache.
  Task<Status> deleteDrone(NodeAddress address);
  // Deletes every row; then clears the cache.
  Task<Status> clear();
  // Replaces every stored aircraft by this one in ONE transaction (delete all, insert):
  // when the save fails nothing changes, table and cache keep the previous aircraft.
  // Use this after a pairing instead of clear() followed by saveDrone().
  Task<Status> replaceAllWith(RegisteredDrone drone);

  // The cache's aircraft in its order. Never fails.
  std::vector<RegisteredDrone> getAllDrones() const { return _cache.values(); }
  DroneCache& cache() { return _cache; }

 private:
  static Task<Status> initializeOn(DroneStorageService* self, std::shared_ptr<bool> alive,
                                   Task<Result<std::vector<RegisteredDrone>>> read);
  static Task<Status> afterWrite(Task<Result<qint64>> write, std::shared_ptr<bool> alive,
                                 std::function<void()> onSuccess);

  std::shared_ptr<SqliteDatabase> _db;
  std::shared_ptr<DataProtector> _protector;
  DroneCache _cache;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
