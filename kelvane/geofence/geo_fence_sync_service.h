#pragma once
// Joins the stored fences, the rule-set builder and the active aircraft: before arming
// it sends the aircraft the rule set for its position; before a go-to it checks the
// target against the same choice of fences.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/geofence/geo_fence_radius_source.h"
#include "kelvane/geofence/uploader/geo_fence_ruleset_uploader.h"
#include "geo/src/lat_lng.h"

class GeoFenceSyncService {
 public:
  // The active aircraft's uploader, or null while no aircraft is active.
  using ActiveUploader = std::function<std::shared_ptr<GeoFenceRulesetUploader>()>;

  GeoFenceSyncService(std::shared_ptr<GeoFenceRadiusSource> fences, ActiveUploader activeUploader);

  // Loads the fences within 100 km, builds the rule set for the position and uploads it
  // to the active aircraft. The ids of the fences sent (without 0), or the error with
  // no ids.
  Task<Result<std::set<int64_t>>> loadSavedFencesToDroneWithLoadedIds(LatLng position, double warningDistanceMeters);

  // Checks a go-to target. loadedIds: the fences loaded for the active flight (possibly
  // none of them), or nullopt without an active flight (then every fence near the
  // aircraft counts).
  Task<Status> validateTargetForGoto(LatLng position, std::optional<std::set<int64_t>> loadedIds, LatLng target);

 private:
  std::shared_ptr<GeoFenceRadiusSource> _fences;
  ActiveUploader _activeUploader;
};
