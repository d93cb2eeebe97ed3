#pragma once
// DroneStorageService: the paired aircraft in registered_drones, mirrored in cache().
// Every change reaches the cache only after the table took it, so the cache never holds
// a change the table refused. Link keys are sealed by the DataProtector before they are
// written and unsealed when read; they never appear in a log line or an error text.
//
// Lifetime: the coroutines check that the service still lives before touching the
// cache; a result arriving after destruction is dropped (the call then returns the
// table's outcome only).
//
// A row whose key this user cannot open (the key file lost or replaced, a tampered or
// foreign value) is an aircraft to pair again, not a broken table: initialize leaves it
// out of the cache, names it in unreadableDrones() and keeps its row aside in the table,
// where the next pairing (replaceAllWith) replaces it, or where it reads again once the
// key file is put back.

#include <memory>
#include <utility>
#include <vector>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "kelvane/storage/data_protector.h"
#include "kelvane/storage/entities/registered_drone.h"
#include "kelvane/storage/services/drone_cache.h"
#include "kelvane/storage/sqlite_database.h"

// A stored aircraft whose key cannot be opened; the reason carries no key text.
struct UnreadableDrone {
  NodeAddress nodeAddress;
  ErrorPtr reason;
};

class DroneStorageService {
 public:
  DroneStorageService(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<DataProtector> protector)
      : _db(std::move(db)), _protector(std::move(protector)) {}
  ~DroneStorageService() { _life.end(); }
  DroneStorageService(const DroneStorageService&) = delete;
  DroneStorageService& operator=(const DroneStorageService&) = delete;

  // Reads every row (newest first) and puts each aircraft whose key opens into the cache;
  // the others go to unreadableDrones(). Keys still stored as plain hexadecimal text are
  // sealed in their rows before it returns (when sealing or that write fails, the key
  // stays as it was and the failure is only logged: the next start tries again). A row
  // that cannot be read at all (a missing column, a created_at that does not parse) or a
  // failed query is the error, and the cache is left as it was.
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
  // The aircraft the last initialize set aside, newest first.
  const std::vector<UnreadableDrone>& unreadableDrones() const { return _unreadable; }

 private:
  static Task<Status> initializeOn(DroneStorageService* self, Lifetime::Token alive,
                                   std::shared_ptr<SqliteDatabase> db, std::shared_ptr<DataProtector> protector);
  static Task<Status> afterWrite(Task<Result<qint64>> write, Lifetime::Token alive,
                                 std::function<void()> onSuccess);

  std::shared_ptr<SqliteDatabase> _db;
  std::shared_ptr<DataProtector> _protector;
  DroneCache _cache;
  std::vector<UnreadableDrone> _unreadable;
  Lifetime _life;
};
