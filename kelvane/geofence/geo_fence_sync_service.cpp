/*
 * Both public methods hand copies of the two members to a free coroutine, and each coroutine reads
 * the fences around the position afresh. The upload path turns them into a rule set, sends it and
 * returns the ids of its fences. Those ids have the form the go-to check takes to narrow its own
 * read to the same fences. The service remembers nothing between calls, so the caller has to keep
 * the ids.
 */
#include "kelvane/geofence/geo_fence_sync_service.h"

#include <vector>

#include "kelvane/geofence/geo_fence_ruleset_builder.h"

namespace {

// The coroutines hold what they use by value, so they stay valid when the service goes
// away while they wait.
Task<Result<std::set<int64_t>>> loadAndUpload(std::shared_ptr<GeoFenceRadiusSource> source,
                                              GeoFenceSyncService::ActiveUploader activeUploader, LatLng position,
                                              double warningDistanceMeters) {
  // An empty function counts as no aircraft. Once this passes, the function is known to be
  // callable for the second check after the wait.
  std::shared_ptr<GeoFenceRulesetUploader> uploader = activeUploader ? activeUploader() : nullptr;
  if (!uploader) co_return makeInternalError("No active drone manager");

  Result<std::vector<GeoFence>> fences = co_await source->loadWithinRadius(position);
  if (!fences.ok()) co_return fences.error();

  Result<GeoFenceRuleset> ruleset =
      kGeoFenceRulesetBuilder.buildForCurrentPosition(position, *fences, warningDistanceMeters);
  if (!ruleset.ok()) co_return ruleset.error();

  // The rule set belongs to the aircraft that was active when it was asked for; never
  // hand it to another one that became active meanwhile.
  if (activeUploader() != uploader) co_return makeInternalError("No active drone manager");
  Status uploaded = co_await uploader->loadGeoFenceRuleset(ruleset->bytes);
  if (!uploaded.ok()) co_return uploaded.error();

  // Taken from the rule set's own fences, not from all those loaded: ids 4, 0, 4, 9 give {4, 9}.
  std::set<int64_t> ids;
  for (const GeoFence& f : ruleset->fences) {
    if (f.id() != 0) ids.insert(f.id());
  }
  co_return ids;
}

Task<Status> validateGoto(std::shared_ptr<GeoFenceRadiusSource> source, LatLng position,
                          std::optional<std::set<int64_t>> loadedIds, LatLng target) {
  Result<std::vector<GeoFence>> fences = co_await source->loadWithinRadius(position);
  if (!fences.ok()) co_return fences.error();
  std::vector<GeoFence> candidates;
  // An empty set differs from nullopt: it matches nothing and ends in the error below. With {4, 9}
  // loaded and 9, 12 nearby, only 9 is checked.
  if (loadedIds) {
    for (const GeoFence& f : *fences) {
      if (loadedIds->contains(f.id())) candidates.push_back(f);
    }
    if (candidates.empty()) co_return makeInternalError("No loaded geofence rules found for GoTo validation");
  } else {
    candidates = std::move(fences).value();
  }
  co_return kGeoFenceRulesetBuilder.validateTargetForGoto(position, candidates, target);
}

}  // namespace

GeoFenceSyncService::GeoFenceSyncService(std::shared_ptr<GeoFenceRadiusSource> fences, ActiveUploader activeUploader)
    : _fences(std::move(fences)), _activeUploader(std::move(activeUploader)) {}

Task<Result<std::set<int64_t>>> GeoFenceSyncService::loadSavedFencesToDroneWithLoadedIds(
    LatLng position, double warningDistanceMeters) {
  return loadAndUpload(_fences, _activeUploader, position, warningDistanceMeters);
}

Task<Status> GeoFenceSyncService::validateTargetForGoto(LatLng position, std::optional<std::set<int64_t>> loadedIds,
                                                        LatLng target) {
  return validateGoto(_fences, position, std::move(loadedIds), target);
}
