#pragma once
// GotoService: flies the active aircraft to a point picked on the map, and keeps the
// target of each aircraft while it flies there.
//
// gotoPoint, each step awaited before the next:
//   1. the active aircraft, else the InternalError "No active drone controller";
//   2. the terrain under the straight path, sampled from the terrain cache's memory every
//      30 m at most; a missing sample is the UserError "Terrain samples are missing for
//      requested GoTo path" (nothing has been sent);
//   3. the go-to altitude: the larger of the given altitude and the highest sample plus
//      the flight rules' safety gap; the mission is built now, so that a value that does
//      not fit its field (a NaN or infinite altitude, a wait beyond the u32 microsecond
//      field) is refused before anything is sent;
//   4. go-to mode, 5. the mission upload (its hash), 6. the mission start, 7. the target
//      stored per aircraft (database, map of this run, gotoTarget when it is the active
//      aircraft's); each error is returned and leaves the earlier steps' effects in place;
//   8. the camera to automatic mode; an error is only logged ("Can't switch camera to
//      auto mode").
// A call made while another one runs is refused with the UserError "GoTo is already in
// progress": two go-tos must not interleave their mode switches and uploads.
//
// Following the active aircraft (at construction and on every change of the holder):
// its stored target is loaded into gotoTarget, and the first VehicleStatus whose
// current_mode is not go-to (10) deletes the target from the database, the map and
// gotoTarget. Errors of loading and deleting are dropped and leave everything as it was.
// A load that comes back after the active aircraft changed again is ignored.
//
// All of it runs on the one event loop. The terrain cache, the target storage and the
// holder must outlive the service, or dispose() must have been called. A gotoPoint that
// is running when the service is disposed or destroyed ends after its current step with
// the InternalError "Go-to service disposed".

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/storage/entities/flight_rules.h"
#include "kelvane/storage/entities/goto_target_record.h"
#include "kelvane/goto_service/goto_aircraft.h"
#include "kelvane/goto_service/goto_mission.h"
#include "kelvane/storage/services/goto_target_db_service.h"

class TerrainCacheService;

class GotoService {
 public:
  GotoService(TerrainCacheService& terrain, GotoTargetDbService& targets, GotoAircraftSource activeAircraft,
              FlightRules flightRules);
  ~GotoService();
  GotoService(const GotoService&) = delete;
  GotoService& operator=(const GotoService&) = delete;

  // altitude: the aircraft's current altitude above the ellipsoid in metres; positions in
  // degrees.
  Task<Status> gotoPoint(bool onGround, double altitude, double currentLat, double currentLon, double targetLat,
                         double targetLon);

  // The active aircraft's target, or none.
  ValueNotifier<std::optional<GotoTargetRecord>>& gotoTarget() { return _gotoTarget; }
  bool isRunning() const { return _running; }

  // Replaced by the service manager; read at every gotoPoint.
  FlightRules flightRules;

  // Drops the status subscription and stops following the holder. Idempotent.
  void dispose();

  // "Terrain samples are missing for requested GoTo path"
  static constexpr const char* kTerrainMissingText = "Terrain samples are missing for requested GoTo path";

 private:
  // The highest terrain height under the path, none when any sample is missing.
  std::optional<double> highestTerrain(GotoLatLng start, GotoLatLng end) const;
  Task<Status> storeTarget(GotoTargetRecord record);
  void synchronize();
  Task<> loadTarget(NodeAddress node, uint64_t generation);
  Task<> clearTarget(NodeAddress node);
  bool isActive(NodeAddress node) const;

  TerrainCacheService& _terrain;
  GotoTargetDbService& _targets;
  GotoAircraftSource _active;
  ValueNotifier<std::optional<GotoTargetRecord>> _gotoTarget;
  std::map<uint32_t, GotoTargetRecord> _knownTargets;  // by node address, this run
  std::optional<NodeAddress> _activeNode;
  uint64_t _generation = 0;  // bumped at every synchronisation
  std::set<uint32_t> _clearing;  // nodes whose delete is under way
  Subscription _holderSub;
  Subscription _statusSub;
  bool _running = false;
  bool _disposed = false;
  Lifetime _life;
};
