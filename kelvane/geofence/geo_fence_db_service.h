#pragma once
// Stores geo-fences: one geo_fences row per fence pointing to one polygons row that
// holds the fence's polygon source JSON. Every operation returns its failure as a
// value (an InternalError); writes run in one transaction each and roll back on error.
//
// Tables (created by the migrations):
//   polygons   (id, name, source, type = 1)
//   geo_fences (id, polygon_id, fence_type 0 allowed / 1 restricted, name, enabled = 1)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async/completer.h"
#include "common/errors/result.h"
#include "kelvane/geofence/geo_fence.h"
#include "kelvane/geofence/geo_fence_radius_source.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

// A fence row the load could not read: its id (the key remove() takes), its name where
// that column still reads (none otherwise), and the error naming the row.
struct UnreadableGeoFence {
  int64_t fenceId = 0;
  std::optional<std::string> name;
  ErrorPtr error;
};

// The fences of a load that keeps going past rows it cannot read: the readable ones, and
// the unreadable ones, by fence id ascending each.
struct GeoFenceLoad {
  std::vector<GeoFence> fences;
  std::vector<UnreadableGeoFence> unreadable;
};

class GeoFenceDbService : public GeoFenceRadiusSource {
 public:
  static constexpr double kSearchDistanceMeters = 100000;

  // The clock gives the "date" written into the polygon source.
  explicit GeoFenceDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock);

  // Every enabled fence whose polygon row exists, by fence id ascending. One bad row or
  // source fails the whole load;
  // its error names the fence row.
  Task<Result<std::vector<GeoFence>>> loadAll();
  // What loadAll reads, but one bad row or source only sets that fence aside, so the
  // pilot keeps the others; fails only when the query itself does.
  Task<Result<GeoFenceLoad>> loadReadable();
  // The enabled fences that come within 100 km of the position, by fence id ascending:
  // a box query (a circle by its centre and radius, a polygon by its ring), then an
  // exact distance test. Fails, as loadAll does, for a row it cannot read among those the
  // box may hold, and for every row whose place the query cannot tell.
  Task<Result<std::vector<GeoFence>>> loadWithinRadius(LatLng position) override;
  // Inserts (id / polygonId 0) or rewrites in place both rows; the result carries both
  // ids. Rewriting a fence or polygon row that no longer exists is an error.
  Task<Result<GeoFence>> upsert(GeoFence fence);
  // Deletes the fence and its polygon. An id without a row deletes nothing and succeeds.
  Task<Status> remove(int64_t fenceId);

  // The exact part of the radius test.
  static bool fenceIntersectsRadius(const GeoFence& fence, LatLng position);

 private:
  std::shared_ptr<SqliteDatabase> _db;
  Clock& _clock;
};
