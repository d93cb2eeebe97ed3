#pragma once
// The saved fences' six map layers (fills, bands and hatching of each zone type) as shape
// sets that every map draws (mapview::ShapeSet): a fence's fill, band and hatch lines are
// made at the first frame that meets its box, once for the main and the inset map alike,
// and a rebuild hands what was made on to the new sets for every fence it draws as before.
//
// So a rebuild (the list, the edited fence, the flight's state or the warning distance
// changed) costs the fences' boxes, a look at each fence's points and nothing for the
// fences out of view; a fence coming into view costs its own making, once. What each
// layer shows, and how, is the rules' (fence_layer_rules.h): the same shapes, in the
// same order.
//
// Plain C++; the event loop's thread, the sets' makers the frames' (see ShapeSet).

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"
#include "kelvane/map_view/shape_set.h"

namespace fencelayers {

class SavedFenceSets {
 public:
  SavedFenceSets();

  void rebuild(const std::vector<GeoFence>& fences, std::optional<int64_t> editedId, const LoadedFenceState& loaded,
               double warningDistanceMeters);

  std::shared_ptr<const mapview::PolygonSet> fills(ZoneType type) const { return _sets[index(type)].fills; }
  std::shared_ptr<const mapview::PolygonSet> bands(ZoneType type) const { return _sets[index(type)].bands; }
  std::shared_ptr<const mapview::PolylineSet> hatches(ZoneType type) const { return _sets[index(type)].hatches; }

 private:
  static size_t index(ZoneType type) { return type == ZoneType::allowed ? 0 : 1; }

  // One fence's entries in the current sets: what each was made from (a digest of the
  // fence's shape and of what its look depends on), where it sits and its box.
  struct Entry {
    uint64_t madeFrom = 0;
    size_t index = 0;
    mapview::WorldBox box;
    bool present = false;
  };
  struct Kept {
    Entry fill, band, hatch;
  };
  struct Sets {
    std::shared_ptr<mapview::PolygonSet> fills, bands;
    std::shared_ptr<mapview::PolylineSet> hatches;
    std::unordered_map<int64_t, Kept> kept;  // by fence id, for the fences the sets hold
  };
  Sets _sets[2];
};

}  // namespace fencelayers
