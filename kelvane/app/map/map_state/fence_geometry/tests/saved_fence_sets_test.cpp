// The saved fences' shape sets draw exactly the rules' shapes, in their order; each
// fence's boxes hold all it draws; a rebuild keeps what was made of every fence that draws
// as before.
#include "kelvane/app/map/map_state/fence_geometry/saved_fence_sets.h"

#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "geo/src/geo_geometry.h"
#include "kelvane/app/map/map_state/fence_geometry/fence_band.h"

using namespace fencelayers;

namespace {

constexpr double kMetresPerDegree = 111195.0;

LatLng offset(LatLng from, double north, double east) {
  return {from.latitude + north / kMetresPerDegree,
          from.longitude + east / (kMetresPerDegree * std::cos(from.latitude * std::numbers::pi / 180))};
}

// Seeded fences of every kind the layers meet: circles (some near a pole or across
// ±180°), stars, thin spiky restricted polygons (long miter corners), polygons across
// ±180°, small and large.
std::vector<GeoFence> generatedFences(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<GeoFence> out;
  for (int i = 0; i < count; ++i) {
    const ZoneType type = i % 2 ? ZoneType::restricted : ZoneType::allowed;
    LatLng c{-60 + 120 * u(rng), -180 + 360 * u(rng)};
    if (i % 7 == 0) c.longitude = 179.9 + 0.2 * u(rng) - (c.longitude > 0 ? 0 : 360);  // near ±180°
    if (i % 11 == 0) c.latitude = 84 + 1.5 * u(rng);
    const double r = std::pow(10.0, 1.5 + 3.5 * u(rng));  // 30 m to 100 km
    const int id = i + 1;
    if (i % 3 == 0) {
      out.emplace_back(id, id, "c", type, GeoFenceCircle(c, r), 0.2 + 0.6 * u(rng));
      continue;
    }
    std::vector<LatLng> ring;
    const int n = 3 + int(u(rng) * 40);
    const bool spiky = i % 5 == 0;
    for (int k = 0; k < n; ++k) {
      const double a = -2 * std::numbers::pi * (k + 0.3 * u(rng)) / n;
      const double rk = r * (spiky ? (k % 2 ? 0.05 : 1.0) : 0.6 + 0.4 * u(rng));
      ring.push_back(offset(c, rk * std::sin(a), rk * std::cos(a)));
      ring.back().longitude = GeoGeometry::normalizeLongitude(ring.back().longitude);
    }
    out.emplace_back(id, id, "p", type, GeoFencePolygon(std::move(ring)), 0.4);
  }
  return out;
}

// A camera whose view holds the whole world, so that a frame makes every entry.
mapview::MapCamera wholeWorld() { return mapview::MapCamera({0, 0}, 0, {0, 20}, {1024, 1024}); }

bool always() { return true; }

template <typename Set>
auto madeShapes(const Set& set) {
  mapview::PaintedFrame frame;
  set.appendFrame(wholeWorld(), frame, always);
  using Shape = std::decay_t<decltype(set.made(0)->front().shape)>;
  std::vector<Shape> out;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!set.made(i)) continue;
    for (const auto& p : *set.made(i)) out.push_back(p.shape);
  }
  return out;
}

void expectSamePolygons(const std::vector<mapview::PolygonShape>& a, const std::vector<mapview::PolygonShape>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].points, b[i].points) << i;
    EXPECT_EQ(a[i].holes, b[i].holes) << i;
    EXPECT_EQ(a[i].fillArgb, b[i].fillArgb) << i;
    EXPECT_EQ(a[i].borderArgb, b[i].borderArgb) << i;
    EXPECT_EQ(a[i].borderWidthPx, b[i].borderWidthPx) << i;
  }
}

void expectSameLines(const std::vector<mapview::PolylineShape>& a, const std::vector<mapview::PolylineShape>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].points, b[i].points) << i;
    EXPECT_EQ(a[i].colorArgb, b[i].colorArgb) << i;
    EXPECT_EQ(a[i].widthPx, b[i].widthPx) << i;
  }
}

FenceApplyInputs flyingWith(std::vector<int64_t> loaded) { return {true, true, true, FlightFenceLoad{std::move(loaded), 40}, 50}; }

// Whether the box holds the shape's world points, on some copy of the world.
bool holds(const mapview::WorldBox& box, const mapview::WorldBox& drawn) {
  constexpr double kSlack = 1e-9;
  for (int k = -1; k <= 1; ++k) {
    const double s = k * mapview::kTileSizePx;
    if (drawn.minX + s >= box.minX - kSlack && drawn.maxX + s <= box.maxX + kSlack && drawn.minY >= box.minY - kSlack &&
        drawn.maxY <= box.maxY + kSlack)
      return true;
  }
  return false;
}

}  // namespace

// Over generated fences, with one edited and some not loaded by the flight: each set's
// shapes, once made, are the rules' shapes for its layer, in list order.
TEST(SavedFenceSets, DrawTheRulesShapesInTheirOrder) {
  const std::vector<GeoFence> fences = generatedFences(300, 5);
  struct Case {
    const char* what;
    FenceApplyInputs in;
    std::optional<int64_t> edited;
  };
  const Case cases[] = {{"not flying", {}, std::nullopt},
                        {"flying with some loaded, one edited", flyingWith({2, 3, 8, 13, 21, 34}), 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedFenceState loaded = loadedFenceState(c.in);
    const double d = effectiveWarningDistanceMeters(c.in);
    SavedFenceSets sets;
    sets.rebuild(fences, c.edited, loaded, d);
    for (ZoneType type : {ZoneType::allowed, ZoneType::restricted}) {
      SCOPED_TRACE(toString(type));
      expectSamePolygons(madeShapes(*sets.fills(type)), savedFencePolygons(fences, c.edited, loaded, type));
      expectSamePolygons(madeShapes(*sets.bands(type)), warningBandPolygons(fences, c.edited, loaded, type, d));
      expectSameLines(madeShapes(*sets.hatches(type)), warningHatchLines(fences, c.edited, loaded, type, d));
    }
  }
}

// Every fence's fill lies in its box, and its band and hatch lines in its band's box, on
// some copy of the world: a frame that skips a fence by its box skips nothing it shows.
TEST(FenceBoxes, HoldEverythingTheFenceDraws) {
  for (const GeoFence& f : generatedFences(400, 11)) {
    SCOPED_TRACE(f.id());
    for (double d : {25.0, 400.0}) {
      const mapview::PolygonShape fill = savedFencePolygon(f, false);
      if (!fill.points.empty()) {
        EXPECT_TRUE(holds(fenceBox(f), mapview::preparePolygon(fill).box));
      }
      const mapview::WorldBox band = bandBox(f, d);
      const mapview::PolygonShape b = warningBandPolygon(f, d);
      if (!b.points.empty()) {
        EXPECT_TRUE(holds(band, mapview::preparePolygon(b).box)) << "band at " << d;
      }
      for (const mapview::PolylineShape& h : fenceHatchLines(f, d)) {
        ASSERT_TRUE(holds(band, mapview::preparePolyline(h).box)) << "hatching at " << d;
      }
    }
  }
}

// The buffered ring of a polygon, outward and inward, lies in the bounds found without
// making it, sharp spikes and rings across ±180° included.
TEST(BufferBounds, HoldTheBufferedRing) {
  for (const GeoFence& f : generatedFences(400, 17)) {
    if (!f.polygon()) continue;
    for (double d : {30.0, -30.0, 2000.0}) {
      const std::vector<LatLng> ring = fenceband::bufferPolygonMeters(f.polygon()->points(), d);
      const auto bounds = fenceband::bufferBoundsMeters(f.polygon()->points(), d);
      ASSERT_EQ(bounds.has_value(), !ring.empty()) << f.id() << " at " << d;
      if (!bounds) continue;
      const auto [lo, hi] = *bounds;
      for (const LatLng& p : ring) {
        EXPECT_GE(p.latitude, lo.latitude - 1e-9) << f.id() << " at " << d;
        EXPECT_LE(p.latitude, hi.latitude + 1e-9) << f.id() << " at " << d;
        EXPECT_GE(p.longitude, lo.longitude - 1e-9) << f.id() << " at " << d;
        EXPECT_LE(p.longitude, hi.longitude + 1e-9) << f.id() << " at " << d;
      }
    }
  }
}

// A rebuild hands on what was made of each fence that draws as before (the same shapes,
// not made again); a fence whose shape changed is made anew when next in view, and a new
// warning distance remakes the bands and hatching but keeps the fills.
TEST(SavedFenceSets, ARebuildKeepsWhatWasMadeOfUnchangedFences) {
  std::vector<GeoFence> fences = generatedFences(60, 23);
  SavedFenceSets sets;
  sets.rebuild(fences, std::nullopt, {}, 40);
  madeShapes(*sets.fills(ZoneType::allowed));
  madeShapes(*sets.bands(ZoneType::allowed));
  const auto fills = sets.fills(ZoneType::allowed);
  const size_t made = fills->madeCount();
  ASSERT_EQ(made, fills->size());

  // The list's first fence (allowed) moves; another is added.
  ASSERT_EQ(fences[0].type(), ZoneType::allowed);
  fences[0] = fences[0].copyWith({.shape = GeoFenceCircle({1, 1}, 500)});
  fences.push_back(GeoFence(1000, 1000, "new", ZoneType::allowed, GeoFenceCircle({10, 10}, 300), 0.4));
  sets.rebuild(fences, std::nullopt, {}, 40);
  const auto next = sets.fills(ZoneType::allowed);
  ASSERT_EQ(next->size(), fills->size() + 1);
  EXPECT_EQ(next->made(0), nullptr);  // changed: made when next in view
  for (size_t i = 1; i < fills->size(); ++i) EXPECT_EQ(next->made(i), fills->made(i)) << i;
  EXPECT_EQ(next->made(fills->size()), nullptr);

  const auto bands = sets.bands(ZoneType::allowed);
  sets.rebuild(fences, std::nullopt, {}, 80);
  EXPECT_EQ(sets.fills(ZoneType::allowed)->made(1), fills->made(1));
  EXPECT_EQ(sets.bands(ZoneType::allowed)->madeCount(), 0u);
  EXPECT_NE(sets.bands(ZoneType::allowed), bands);
}
