#include "kelvane/app/map/map_state/fence_geometry/saved_fence_sets.h"

#include <bit>

namespace fencelayers {
namespace {

// A digest of what a fence's entries are made from: a look at every point, far cheaper
// than making anything of them. Four lanes, so that the words need not wait for each
// other.
class Digest {
 public:
  explicit Digest(uint64_t seed = 0) { _lane[0] ^= seed; }
  Digest& add(uint64_t word) {
    uint64_t& h = _lane[_next++ & 3];
    h = (h ^ word) * 0x100000001b3ull;
    return *this;
  }
  Digest& add(double v) { return add(std::bit_cast<uint64_t>(v)); }
  uint64_t value() const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t lane : _lane) h = (h ^ lane ^ (lane >> 29)) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 31);
  }

 private:
  uint64_t _lane[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9ce484222325cbf2ull, 0x2325cbf29ce48422ull};
  unsigned _next = 0;
};

uint64_t shapeDigest(const GeoFence& f) {
  Digest d(f.type() == ZoneType::allowed ? 1 : 2);
  if (const GeoFenceCircle* c = f.circle()) {
    d.add(uint64_t(3)).add(c->center().latitude).add(c->center().longitude).add(c->radiusMeters());
  } else {
    const std::vector<LatLng>& points = f.polygon()->points();
    d.add(uint64_t(points.size()));
    for (const LatLng& p : points) d.add(p.latitude).add(p.longitude);
  }
  return d.value();
}

uint64_t digestOf(uint64_t shape, std::initializer_list<uint64_t> words) {
  Digest d(shape);
  for (uint64_t w : words) d.add(w);
  return d.value();
}

}  // namespace

SavedFenceSets::SavedFenceSets() {
  for (Sets& s : _sets) {
    s.fills = std::make_shared<mapview::PolygonSet>();
    s.bands = std::make_shared<mapview::PolygonSet>();
    s.hatches = std::make_shared<mapview::PolylineSet>();
  }
}

namespace {

// Puts a fence's entry into the set being built: what the current set made of it when it
// was made from the same (or, not made yet, its maker and box), else a new maker.
template <typename Set, typename Entry, typename BoxFn, typename MakeFn>
void place(const Set& from, const Entry* was, Set& to, Entry& now, uint64_t madeFrom, BoxFn box, MakeFn make) {
  if (was && was->present && was->madeFrom == madeFrom) {
    now = {madeFrom, to.size(), was->box, true};
    if (auto made = from.made(was->index)) {
      to.add(was->box, std::move(made));
    } else {
      to.add(was->box, from.maker(was->index));
    }
    return;
  }
  const mapview::WorldBox b = box();
  if (b.empty()) return;
  now = {madeFrom, to.size(), b, true};
  to.add(b, make());
}

}  // namespace

void SavedFenceSets::rebuild(const std::vector<GeoFence>& fences, std::optional<int64_t> editedId,
                             const LoadedFenceState& loaded, double d) {
  Sets next[2];
  for (Sets& s : next) {
    s.fills = std::make_shared<mapview::PolygonSet>();
    s.bands = std::make_shared<mapview::PolygonSet>();
    s.hatches = std::make_shared<mapview::PolylineSet>();
    s.fills->reserve(fences.size());
    s.kept.reserve(fences.size());
  }
  for (const GeoFence& f : fences) {
    if (editedId && *editedId == f.id()) continue;
    const Sets& from = _sets[index(f.type())];
    Sets& to = next[index(f.type())];
    // A second fence of one id is made on its own, and kept by nothing.
    auto [at, fresh] = to.kept.try_emplace(f.id());
    Kept scratch;
    Kept& now = fresh ? at->second : scratch;
    const auto was = fresh ? from.kept.find(f.id()) : from.kept.end();
    const Kept* before = was == from.kept.end() ? nullptr : &was->second;
    const uint64_t shape = shapeDigest(f);
    // One copy of the fence for all its makers, made only when one is needed.
    std::shared_ptr<const GeoFence> copy;
    auto fence = [&] {
      if (!copy) copy = std::make_shared<const GeoFence>(f);
      return copy;
    };

    const bool unloaded = isFenceUnloaded(f, loaded);
    place(*from.fills, before ? &before->fill : nullptr, *to.fills, now.fill,
          digestOf(shape, {uint64_t(unloaded), std::bit_cast<uint64_t>(f.fillOpacity())}), [&] { return fenceBox(f); },
          [&] {
            return [g = fence(), unloaded]() -> std::vector<mapview::PolygonShape> {
              mapview::PolygonShape s = savedFencePolygon(*g, unloaded);
              if (s.points.empty()) return {};
              return {std::move(s)};
            };
          });

    if (!showsBand(f, editedId, loaded, d)) continue;
    const uint64_t bandFrom = digestOf(shape, {std::bit_cast<uint64_t>(d)});
    std::optional<mapview::WorldBox> box;
    auto band = [&] {
      // An allowed polygon's band lies inside it: its fill's box.
      if (!box) box = f.type() == ZoneType::allowed && f.polygon() && now.fill.present ? now.fill.box : bandBox(f, d);
      return *box;
    };
    place(*from.bands, before ? &before->band : nullptr, *to.bands, now.band, bandFrom, band, [&] {
      return [g = fence(), d]() -> std::vector<mapview::PolygonShape> {
        mapview::PolygonShape s = warningBandPolygon(*g, d);
        if (s.points.empty()) return {};
        return {std::move(s)};
      };
    });
    place(*from.hatches, before ? &before->hatch : nullptr, *to.hatches, now.hatch, bandFrom, band,
          [&] { return [g = fence(), d] { return fenceHatchLines(*g, d); }; });
  }
  _sets[0] = std::move(next[0]);
  _sets[1] = std::move(next[1]);
}

}  // namespace fencelayers
