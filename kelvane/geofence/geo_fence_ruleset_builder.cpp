/*
 * Turns stored fences into the byte blob of rules for one position, and tests go-to targets
 * against the same selection. Selection keeps the allowed fences around the position and the
 * restricted fences that meet one of them, restricted first; each is then converted to a rule,
 * serialized behind a five-byte header and appended. The helpers throw on unusable geometry or
 * numbers, and the three member functions that return a Result or Status catch that and hand it
 * back as an error value. Nothing is kept between calls.
 */
#include "kelvane/geofence/geo_fence_ruleset_builder.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "zelkora/types/geofence/rule_gen.h"
#include "geo/src/geo_geometry.h"

namespace {

// Every number sent in a rule must be finite and fit a 32-bit float where it is sent as
// one: the aircraft must never get NaN, infinity or an overflowed value as a limit.
void requireFinite(double v, const char* what) {
  if (!std::isfinite(v)) throw GeoArgumentError(what, "must be a finite number");
}
// Run this before narrowing to float: a finite double such as 1e39 passes the finite test but has
// no float value.
void requireFloat32(double v, const char* what) {
  requireFinite(v, what);
  if (std::abs(v) > double(std::numeric_limits<float>::max())) {
    throw GeoArgumentError(what, "does not fit a 32-bit float");
  }
}

// Low byte first whatever the host's byte order: 1.0 has the bits 0x3F800000 and goes out as 00 00
// 80 3F.
void appendFloat32(Bytes& out, double v) {
  const uint32_t bits = std::bit_cast<uint32_t>(float(v));
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
}

Bytes circleAreaData(double radius) {
  requireFloat32(radius, "radius");
  Bytes out;
  appendFloat32(out, radius);
  return out;
}

// Needs a non-empty list, which toRule ensures by its three-point minimum. The first vertex is
// sent as the base point, so it is left out here; each later one becomes a north and an east
// float, 8 bytes, so a triangle gives 16. East is scaled by the cosine of the vertex's own
// latitude: at 60° a degree of longitude counts half as many metres as at the equator.
Bytes polygonAreaData(const std::vector<LatLng>& points) {
  const LatLng p0 = points.front();
  Bytes out;
  out.reserve(8 * (points.size() - 1));
  for (size_t i = 1; i < points.size(); ++i) {
    const LatLng& p = points[i];
    const double north = (p.latitude - p0.latitude) * kDegToRad * kEarthRadiusMeters;
    // East the short way round: a polygon across ±180° is a few kilometres wide, not
    // 40 000 km the other way.
    const double east = GeoGeometry::longitudeDeltaDeg(p0.longitude, p.longitude) * kDegToRad *
                        kEarthRadiusMeters * std::cos(p.latitude * kDegToRad);
    requireFloat32(north, "north offset");
    requireFloat32(east, "east offset");
    appendFloat32(out, north);
    appendFloat32(out, east);
  }
  return out;
}

constexpr uint8_t kRuleRecordTag = geofence::Rule::messageId;

// Whatever is not a circle is read as a polygon, so the fence must have geometry. Throws rather
// than returning a partly usable rule.
geofence::Rule toRule(const GeoFence& fence, double warningDistance) {
  geofence::Rule rule;
  rule.rule_type =
      fence.type() == ZoneType::allowed ? geofence::RuleType::allow_in : geofence::RuleType::prohibit_in;
  if (const auto* c = fence.circle()) {
    rule.area_type = geofence::AreaType::circle;
    rule.base_point_lat = c->center().latitude;
    rule.base_point_lon = c->center().longitude;
    rule.area_data = circleAreaData(c->radiusMeters());
  } else {
    const auto& points = fence.polygon()->points();
    if (points.size() < 3) throw GeoArgumentError("", "Polygon geofence must have at least 3 points");
    // Its offsets are drawn on a plane about its first vertex, which no ring round a pole
    // lies in: at one latitude every north offset is 0, a zone without area.
    if (GeoGeometry::ringEnclosesPole(points)) throw GeoArgumentError("", "Polygon geofence must not enclose a pole");
    rule.area_type = geofence::AreaType::polygon;
    rule.base_point_lat = points.front().latitude;
    rule.base_point_lon = points.front().longitude;
    rule.area_data = polygonAreaData(points);
  }
  // Checked after both branches, so one pair of tests covers a circle's centre and a polygon's
  // first vertex.
  requireFinite(rule.base_point_lat, "base point latitude");
  requireFinite(rule.base_point_lon, "base point longitude");
  requireFloat32(warningDistance, "safety margin");
  rule.base_point_alt_el = 0;
  rule.safety_margin = warningDistance;
  return rule;
}

// The item record: tag, the rule's size (u32 LE), the rule.
Bytes serializeRule(const geofence::Rule& rule) {
  const size_t size = rule.serializedSize();
  Bytes record(5 + size);
  record[0] = kRuleRecordTag;
  for (int i = 0; i < 4; ++i) record[1 + size_t(i)] = uint8_t(uint32_t(size) >> (8 * i));
  // The rule is written straight in behind the tag and the four size bytes. A circle's rule is 30
  // + 4 = 34 bytes, so its size field reads 22 00 00 00 in hex and the record is 39 bytes long.
  Status written = rule.serialize(std::span<uint8_t>(record).subspan(5));
  if (!written.ok()) throw std::logic_error("cant serialize rule: " + written.error()->format());
  return record;
}

std::vector<GeoFence> withGeometry(const std::vector<GeoFence>& fences) {
  std::vector<GeoFence> out;
  for (const GeoFence& f : fences) {
    if (f.hasGeometry()) out.push_back(f);
  }
  return out;
}

bool hasRestrictedFenceByPosition(const std::vector<GeoFence>& fences, LatLng position) {
  for (const GeoFence& f : fences) {
    if (f.type() == ZoneType::restricted && GeoGeometry::pointInPolygon(position, f.renderPoints())) return true;
  }
  return false;
}

std::vector<LatLng> sampleFencePoints(const GeoFence& f) {
  if (const auto* c = f.circle()) {
    std::vector<LatLng> out{c->center()};
    const auto ring = c->toPolygonPoints(GeoFenceRulesetBuilder::kRingSides);
    out.insert(out.end(), ring.begin(), ring.end());
    return out;
  }
  return f.polygon()->points();
}

// Looks one way only: b lying wholly inside a can go unnoticed, so callers ask again with the two
// swapped.
bool anySamplePointInside(const GeoFence& a, const GeoFence& b) {
  const auto ring = b.renderPoints();
  for (const LatLng& p : sampleFencePoints(a)) {
    if (GeoGeometry::pointInPolygon(p, ring)) return true;
  }
  return false;
}

ErrorPtr exceptionError(const std::exception& e) { return makeInternalError(e.what()); }

// Where a fence's boundary lies: its latitudes, and its longitudes as the planar tests take
// them (each the short way from the one before), with the tests' tolerance around. None for
// a ring that runs round a pole, whose inside its points' extent does not hold.
struct Extent {
  double south, north, west, east;
};

// Longitudes are summed step by step, so they may run past ±180: a ring from 179 to -179 spans 179
// to 181, not nearly the whole globe. No value means "cannot tell", and the caller must then run
// the exact test.
std::optional<Extent> extentOf(const std::vector<LatLng>& ring) {
  if (ring.size() < 3) return std::nullopt;
  constexpr double kMarginDeg = 1e-6;
  double lng = ring.front().longitude;
  Extent e{ring.front().latitude, ring.front().latitude, lng, lng};
  for (size_t i = 1; i < ring.size(); ++i) {
    lng += GeoGeometry::longitudeDeltaDeg(ring[i - 1].longitude, ring[i].longitude);
    e.south = std::min(e.south, ring[i].latitude);
    e.north = std::max(e.north, ring[i].latitude);
    e.west = std::min(e.west, lng);
    e.east = std::max(e.east, lng);
  }
  // Closing the ring brings the sum back to its start, unless the ring circles a pole, where it
  // ends a full 360 away.
  const double around = lng + GeoGeometry::longitudeDeltaDeg(ring.back().longitude, ring.front().longitude);
  if (std::abs(around - ring.front().longitude) > 180 || e.east - e.west >= 180) return std::nullopt;
  return Extent{e.south - kMarginDeg, e.north + kMarginDeg, e.west - kMarginDeg, e.east + kMarginDeg};
}

// Whether the extents overlap, longitudes compared round the earth.
bool extentsMeet(const Extent& a, const Extent& b) {
  if (a.north < b.south || b.north < a.south) return false;
  // The sums are twice the centres, hence 720 for one full turn. With a at 179 to 181 and b at
  // -181 to -179, (360 + 360) / 720 gives one turn, which moves b by 360 onto a. The loop also
  // tries a turn either side, so a rounding tie cannot hide an overlap.
  const double shift = 360 * std::round(((a.west + a.east) - (b.west + b.east)) / 720);
  for (int k = -1; k <= 1; ++k) {
    const double s = shift + 360 * k;
    if (b.west + s <= a.east && a.west <= b.east + s) return true;
  }
  return false;
}

}  // namespace

bool GeoFenceRulesetBuilder::containsPoint(const GeoFence& fence, LatLng point) {
  return GeoGeometry::pointInPolygon(point, fence.renderPoints());
}

// Crossing edges settle most overlaps; the point tests catch one fence lying wholly inside the
// other, where no edges cross.
bool GeoFenceRulesetBuilder::fencesIntersectOrContain(const GeoFence& a, const GeoFence& b) {
  // A circle's boundary is its 36-point ring, a polygon's its points: the render points.
  if (GeoGeometry::polygonEdgesIntersect(a.renderPoints(), b.renderPoints())) return true;
  return anySamplePointInside(a, b) || anySamplePointInside(b, a);
}

// Restricted fences are told apart by id, so ids in the input must be distinct. The result is
// empty when no allowed fence holds the position, even if restricted ones are near.
std::vector<GeoFence> GeoFenceRulesetBuilder::orderedFencesForPosition(const std::vector<GeoFence>& input,
                                                                       LatLng position) {
  const std::vector<GeoFence> fences = withGeometry(input);
  // Two fences whose boundaries lie apart neither cross nor hold each other: the exact
  // test runs only for those whose extents meet, not for every stored restricted fence.
  std::vector<const GeoFence*> restricted;
  // Runs parallel to the restricted list: the same index means the same fence. Computed once here
  // because the loop below reuses it for every allowed fence around the position.
  std::vector<std::optional<Extent>> restrictedExtents;
  for (const GeoFence& f : fences) {
    if (f.type() != ZoneType::restricted) continue;
    restricted.push_back(&f);
    restrictedExtents.push_back(extentOf(f.renderPoints()));
  }
  std::vector<GeoFence> restrictedOut;
  std::vector<GeoFence> allowedOut;
  std::set<int64_t> takenIds;
  for (const GeoFence& a : fences) {
    if (a.type() != ZoneType::allowed || !containsPoint(a, position)) continue;
    allowedOut.push_back(a);
    const std::optional<Extent> around = extentOf(a.renderPoints());
    for (size_t i = 0; i < restricted.size(); ++i) {
      const GeoFence* r = restricted[i];
      // A restricted fence that meets two overlapping allowed fences must still be sent once, or
      // it would use up two of the rule places.
      if (takenIds.contains(r->id())) continue;
      // Skips only when both extents are known and lie apart; a missing one falls through to the
      // exact test.
      if (around && restrictedExtents[i] && !extentsMeet(*around, *restrictedExtents[i])) continue;
      if (fencesIntersectOrContain(*r, a)) {
        takenIds.insert(r->id());
        restrictedOut.push_back(*r);
      }
    }
  }
  restrictedOut.insert(restrictedOut.end(), allowedOut.begin(), allowedOut.end());
  return restrictedOut;
}

Result<GeoFenceRuleset> GeoFenceRulesetBuilder::buildForCurrentPosition(LatLng position,
                                                                        const std::vector<GeoFence>& fences,
                                                                        double warningDistanceMeters) const {
  try {
    const std::vector<GeoFence> filtered = withGeometry(fences);
    // Looks at every restricted fence with geometry, before selection, so the refusal does not
    // depend on which fences would be sent.
    if (hasRestrictedFenceByPosition(filtered, position)) {
      return makeInternalError("flight inside restricted area is not possible");
    }
    const std::vector<GeoFence> ordered = orderedFencesForPosition(filtered, position);
    if (ordered.empty()) return makeInternalError("flight outside the allowed area is not possible");
    return buildFromOrderedFences(ordered, warningDistanceMeters);
  } catch (const std::exception& e) {
    return exceptionError(e);
  }
}

// Throws when the fence cannot be encoded, so a caller outside this class has to catch.
Bytes GeoFenceRulesetBuilder::encodeRecord(const GeoFence& fence, double warningDistanceMeters) {
  return serializeRule(toRule(fence, warningDistanceMeters));
}

Result<GeoFenceRuleset> GeoFenceRulesetBuilder::buildFromOrderedFences(const std::vector<GeoFence>& fences,
                                                                       double warningDistanceMeters) const {
  try {
    if (fences.size() > kMaxRules) return makeInternalError("too many rules");
    Bytes blob;
    for (const GeoFence& f : fences) {
      const Bytes record = encodeRecord(f, warningDistanceMeters);
      blob.insert(blob.end(), record.begin(), record.end());
    }
    // The count limit alone is not enough: 16 five-point polygons take 16 × 67 = 1072 bytes and
    // are refused, while 16 circles take 624. An oversized set fails as a whole; no fence is
    // dropped to make it fit.
    if (blob.size() > kMaxBytes) return makeInternalError("rules data too large");
    return GeoFenceRuleset{std::move(blob), fences};
  } catch (const std::exception& e) {
    return exceptionError(e);
  }
}

Status GeoFenceRulesetBuilder::validateTargetForGoto(LatLng aircraft, const std::vector<GeoFence>& fences,
                                                     LatLng target) const {
  try {
    // Selection is by the aircraft's position, not the target's: a target inside another allowed
    // fence that does not hold the aircraft is refused.
    const std::vector<GeoFence> ordered = orderedFencesForPosition(fences, aircraft);
    if (ordered.empty()) return makeInternalError("GoTo is outside the loaded allowed geofence");
    bool inAllowed = false;
    for (const GeoFence& f : ordered) {
      if (!containsPoint(f, target)) continue;
      // A restricted hit ends the scan, while an allowed hit is only noted, so a target lying in
      // both is refused whatever the order.
      if (f.type() == ZoneType::restricted) return makeInternalError("GoTo target is inside restricted geofence");
      inAllowed = true;
    }
    if (!inAllowed) return makeInternalError("GoTo target is outside allowed geofence");
    return {};
  } catch (const std::exception& e) {
    return exceptionError(e);
  }
}
