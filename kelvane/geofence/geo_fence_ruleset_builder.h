#pragma once
// Chooses, orders and encodes the stored fences that matter at the aircraft's position
// into the rule set the aircraft enforces, and checks go-to targets against the same
// choice. Stateless and synchronous; use the one constant instance.
//
// Rule-set blob: one record per fence, back to back: the item id 1 (u8), the rule's
// size (u32 LE), the rule (see geo_fence_rule.h). At most 16 records, 1024 bytes.

#include <cstdint>
#include <vector>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"
#include "kelvane/geofence/geo_fence.h"
#include "geo/src/lat_lng.h"

struct GeoFenceRuleset {
  Bytes bytes;
  // The fences encoded in the blob, in blob order.
  std::vector<GeoFence> fences;
};

class GeoFenceRulesetBuilder {
 public:
  static constexpr size_t kMaxRules = 16;
  static constexpr size_t kMaxBytes = 1024;
  static constexpr int kRingSides = GeoFenceCircle::kDefaultSides;

  // Drops fences without geometry; refuses a position inside a restricted fence or in
  // no allowed fence; then encodes the restricted fences that touch an allowed fence
  // around the position, followed by those allowed fences.
  Result<GeoFenceRuleset> buildForCurrentPosition(LatLng position, const std::vector<GeoFence>& fences,
                                                  double warningDistanceMeters) const;
  // Encodes the fences as given, in this order.
  Result<GeoFenceRuleset> buildFromOrderedFences(const std::vector<GeoFence>& fences,
                                                 double warningDistanceMeters) const;
  // None when the target lies in an allowed fence around the aircraft and in none of
  // the restricted fences that would be sent with it.
  Status validateTargetForGoto(LatLng aircraft, const std::vector<GeoFence>& fences, LatLng target) const;

  // The record of one fence (exposed for tests and tools).
  static Bytes encodeRecord(const GeoFence& fence, double warningDistanceMeters);
  // The fences that go into the blob, in blob order (geometry-less fences dropped).
  static std::vector<GeoFence> orderedFencesForPosition(const std::vector<GeoFence>& fences, LatLng position);
  static bool containsPoint(const GeoFence& fence, LatLng point);
  static bool fencesIntersectOrContain(const GeoFence& a, const GeoFence& b);
};

inline constexpr GeoFenceRulesetBuilder kGeoFenceRulesetBuilder{};
