/*
 * Works out where the warning band of a fence lies and cuts its hatching. warningHatches takes the
 * two rings from warningOuterPoints and warningInnerPoints, puts both into one plane and passes
 * them to hatchSegmentsForRing, which clips line after line with linePolygonIntervals and
 * subtractIntervals and turns the pieces back into positions. Polygon rings come from
 * bufferPolygonMeters; bufferBoundsMeters repeats its guards and its vertex walk to bound that
 * ring without building it, so the two must change together. No state is kept between calls, and
 * plane coordinates have a meaning only with the projection that made them.
 */
#include "kelvane/app/map/map_state/fence_geometry/fence_band.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fenceband {
namespace {

// In square metres. The sign of the area decides which side of an edge is outward, and for a ring
// this thin that sign could be mere rounding.
constexpr double kMinAreaSquareMeters = 1e-6;
constexpr double kOnLineEpsilon = 1e-9;

double length(GeoXY v) { return std::sqrt(v.dot(v)); }

std::vector<LatLng> circleRing(LatLng center, double radiusMeters) {
  return GeoFenceCircle(center, radiusMeters).toPolygonPoints(kBandCircleSides);
}

std::vector<GeoXY> project(const GeoLocalProjection& projection, const std::vector<LatLng>& points) {
  std::vector<GeoXY> out;
  out.reserve(points.size());
  for (const LatLng& p : points) out.push_back(projection.toXY(p));
  return out;
}

// The hole of an allowed polygon's band: the polygon offset inward, or none where the
// zone is too narrow for one. Past half the zone's width the miter offset folds over: it
// turns inside out (its winding flips) or pokes out of the zone, and a hole outside the
// zone would draw as band outside it. Then the whole zone is band, as for a circle no
// wider than its band.
std::vector<LatLng> allowedPolygonHole(const std::vector<LatLng>& points, double d) {
  std::vector<LatLng> hole = bufferPolygonMeters(points, -d);
  // The offset leaves out vertices beside an edge without length, so it can come back with fewer
  // than three points even when it is not empty.
  if (hole.size() < 3) return {};
  const std::vector<LatLng> zone = GeoGeometry::withoutClosingDuplicate(points);
  const GeoLocalProjection projection = GeoLocalProjection::fromLatLngs(zone);
  const bool zoneCcw = GeoGeometry::signedArea(project(projection, zone)) > 0;
  const double holeArea = GeoGeometry::signedArea(project(projection, hole));
  // Both areas come from the same projection, so their signs can be compared. A zone of 100 m by
  // 200 m with d = 60 has its long sides moved past each other, to x = 60 and x = 40, while the
  // short ones stay in order at y = 60 and y = 140: the winding flips and there is no hole.
  if (holeArea == 0 || (holeArea > 0) != zoneCcw) return {};
  for (const LatLng& p : hole) {
    if (!GeoGeometry::pointInPolygon(p, zone)) return {};
  }
  // Vertices inside the zone are not enough: in a concave zone an edge between two of them can
  // still cut across a notch.
  if (GeoGeometry::polygonEdgesIntersect(hole, zone)) return {};
  return hole;
}

}  // namespace

std::vector<LatLng> bufferPolygonMeters(const std::vector<LatLng>& input, double d) {
  const std::vector<LatLng> points = GeoGeometry::withoutClosingDuplicate(input);
  if (points.size() < 3 || d == 0) return {};
  const GeoLocalProjection projection = GeoLocalProjection::fromLatLngs(points);
  const std::vector<GeoXY> xy = project(projection, points);
  const double area = GeoGeometry::signedArea(xy);
  if (area == 0 || std::abs(area) < kMinAreaSquareMeters) return {};
  const bool ccw = area > 0;
  // The right-hand side of an edge is outside for a counter-clockwise ring, the left-hand side for
  // a clockwise one. Divides by the edge's length, so the caller must have ruled out a length of
  // 0.
  auto outwardNormal = [ccw](GeoXY e) {
    const double len = length(e);
    return ccw ? GeoXY(e.y() / len, -e.x() / len) : GeoXY(-e.y() / len, e.x() / len);
  };

  const size_t n = xy.size();
  std::vector<LatLng> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const GeoXY prev = xy[(i + n - 1) % n];
    const GeoXY cur = xy[i];
    const GeoXY next = xy[(i + 1) % n];
    const GeoXY e1 = cur - prev;
    const GeoXY e2 = next - cur;
    // Of two equal neighbouring points both are passed over, since each has the empty edge on one
    // side. The result's indexes therefore need not match the input's.
    if (length(e1) == 0 || length(e2) == 0) continue;
    const GeoXY nIn = outwardNormal(e1);
    const GeoXY nOut = outwardNormal(e2);
    // Moves both edges out by d and takes the point where they meet. At the corner (100, 100) of a
    // counter-clockwise 100 m square with d = 10 the normals are (1, 0) and (0, 1), the moved
    // edges x = 110 and y = 110, and the corner goes to (110, 110).
    const std::optional<GeoXY> hit =
        GeoGeometry::lineIntersection(prev + nIn * d, cur + nIn * d, cur + nOut * d, next + nOut * d);
    GeoXY at = cur;
    if (hit && std::isfinite(hit->x()) && std::isfinite(hit->y())) {
      at = *hit;
    } else {
      // Where the edges run straight on, the normals are equal, so this moves the vertex by
      // exactly d along them. Where they turn right back, the normals cancel and the outgoing
      // edge's normal is used alone.
      const GeoXY b = nIn + nOut;
      const double bl = length(b);
      at = bl > 0 ? cur + b * (d / bl) : cur + nOut * d;
    }
    out.push_back(projection.toLatLng(at));
  }
  return out;
}

std::optional<std::pair<LatLng, LatLng>> bufferBoundsMeters(const std::vector<LatLng>& input, double d) {
  const std::vector<LatLng> points = GeoGeometry::withoutClosingDuplicate(input);
  const size_t n = points.size();
  // These guards and the area test below match those of bufferPolygonMeters, so that a box is not
  // given for a ring that is refused.
  if (n < 3 || d == 0) return std::nullopt;
  const GeoLocalProjection projection = GeoLocalProjection::fromLatLngs(points);
  const std::vector<GeoXY> xy = project(projection, points);
  const double area = GeoGeometry::signedArea(xy);
  if (area == 0 || std::abs(area) < kMinAreaSquareMeters) return std::nullopt;
  // One pass over the vertices, each edge's length taken once. A vertex beside an edge
  // without length is passed over, as bufferPolygonMeters passes it. The miter corner
  // lies 2|d| / |nIn + nOut| from its vertex (the fallback closer), whichever way the
  // ring winds; |nIn + nOut|² = 2 + 2 cos of the turn between the edges.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;
  GeoXY in = xy[0] - xy[n - 1];
  double inLength = length(in);
  for (size_t i = 0; i < n; ++i) {
    const GeoXY out = xy[i + 1 < n ? i + 1 : 0] - xy[i];
    const double outLength = length(out);
    if (inLength != 0 && outLength != 0) {
      // Rounding can take the sum just below 0 for edges that turn back. Its root would be NaN,
      // which compares false with the limit below and would miss the fallback.
      const double s = std::sqrt(std::max(0.0, 2 + 2 * in.dot(out) / (inLength * outLength)));
      // Where the edges nearly turn back that reach is ill-conditioned: the ring itself
      // tells where its corners went.
      if (s < 1e-3) {
        const std::vector<LatLng> ring = bufferPolygonMeters(input, d);
        if (ring.empty()) return std::nullopt;
        LatLng lo = ring.front(), hi = ring.front();
        for (const LatLng& p : ring) {
          lo = {std::min(lo.latitude, p.latitude), std::min(lo.longitude, p.longitude)};
          hi = {std::max(hi.latitude, p.latitude), std::max(hi.longitude, p.longitude)};
        }
        return std::pair{lo, hi};
      }
      // At a right angle s is √2, so d = 10 gives a reach of 14.14 m, the diagonal to the moved
      // corner. The last factor and the extra millimetre absorb rounding.
      const double reach = 2 * std::abs(d) / s * (1 + 1e-6) + 1e-3;
      const GeoXY cur = xy[i];
      // The box starts at the first vertex that counts; starting from the zeros above would pull
      // the projection's origin into it.
      if (!any) {
        minX = maxX = cur.x();
        minY = maxY = cur.y();
        any = true;
      }
      minX = std::min(minX, cur.x() - reach);
      maxX = std::max(maxX, cur.x() + reach);
      minY = std::min(minY, cur.y() - reach);
      maxY = std::max(maxY, cur.y() + reach);
    }
    in = out;
    inLength = outLength;
  }
  // Happens for a triangle with each corner given twice: it has an area, but each of its vertices
  // lies beside an empty edge.
  if (!any) return std::nullopt;
  // The projection is linear in latitude and longitude: the box's corners bound it.
  return std::pair{projection.toLatLng(GeoXY(minX, minY)), projection.toLatLng(GeoXY(maxX, maxY))};
}

std::vector<LatLng> warningOuterPoints(const GeoFence& fence, double d) {
  const bool restricted = fence.type() == ZoneType::restricted;
  if (const GeoFenceCircle* c = fence.circle()) {
    return circleRing(c->center(), restricted ? c->radiusMeters() + d : c->radiusMeters());
  }
  const std::vector<LatLng>& points = fence.polygon()->points();
  return restricted ? bufferPolygonMeters(points, d) : points;
}

std::vector<LatLng> warningInnerPoints(const GeoFence& fence, double d) {
  const bool restricted = fence.type() == ZoneType::restricted;
  if (const GeoFenceCircle* c = fence.circle()) {
    if (restricted) return circleRing(c->center(), c->radiusMeters());
    // A radius of 50 m with d = 20 leaves a hole of 30 m; from d = 50 on there is none.
    return d < c->radiusMeters() ? circleRing(c->center(), c->radiusMeters() - d) : std::vector<LatLng>{};
  }
  const std::vector<LatLng>& points = fence.polygon()->points();
  return restricted ? points : allowedPolygonHole(points, d);
}

std::vector<HatchSegment> warningHatches(const GeoFence& fence, double d) {
  const std::vector<LatLng> outer = warningOuterPoints(fence, d);
  if (outer.size() < 3) return {};
  const std::vector<LatLng> inner = warningInnerPoints(fence, d);
  std::vector<LatLng> all = outer;
  if (inner.size() >= 3) all.insert(all.end(), inner.begin(), inner.end());
  // One projection for both rings: the hole is subtracted from the outer ring by plane
  // coordinates, which must share an origin.
  const GeoLocalProjection projection = GeoLocalProjection::fromLatLngs(all);
  const std::vector<GeoXY> outerXY = project(projection, GeoGeometry::withoutClosingDuplicate(outer));
  std::vector<GeoXY> innerXY = project(projection, GeoGeometry::withoutClosingDuplicate(inner));
  if (innerXY.size() < 3) innerXY.clear();
  return hatchSegmentsForRing(innerXY, outerXY, projection, std::numbers::pi / 4);
}

std::vector<HatchSegment> hatchSegmentsForRing(const std::vector<GeoXY>& hole, const std::vector<GeoXY>& outer,
                                               const GeoLocalProjection& projection, double angle) {
  if (outer.size() < 3) return {};
  // u runs along the hatch lines and v across them. Both are unit vectors at right angles, so
  // position t on the line at offset o is u * t + v * o.
  const GeoXY u(std::cos(angle), std::sin(angle));
  const GeoXY v(-std::sin(angle), std::cos(angle));
  double lo = v.dot(outer.front());
  double hi = lo;
  auto widen = [&](const std::vector<GeoXY>& ring) {
    for (const GeoXY& p : ring) {
      lo = std::min(lo, v.dot(p));
      hi = std::max(hi, v.dot(p));
    }
  };
  widen(outer);
  widen(hole);
  const bool hasHole = hole.size() >= 3;

  std::vector<HatchSegment> out;
  // Offsets are multiples of the spacing counted from the projection's origin, not from the ring's
  // edge. With lo = -35 and hi = 47, k runs from -2 to 3, that is from -40 to 60; lines beyond the
  // rings yield nothing.
  const long first = long(std::floor(lo / kHatchSpacingMeters));
  const long last = long(std::ceil(hi / kHatchSpacingMeters));
  for (long k = first; k <= last; ++k) {
    const double o = kHatchSpacingMeters * double(k);
    std::vector<Interval> inside = linePolygonIntervals(u, v, outer, o);
    if (hasHole) inside = subtractIntervals(inside, linePolygonIntervals(u, v, hole, o));
    for (const Interval& i : inside) {
      if (i.end - i.start < kHatchMinLengthMeters) continue;
      out.push_back({projection.toLatLng(u * i.start + v * o), projection.toLatLng(u * i.end + v * o)});
    }
  }
  return out;
}

std::vector<Interval> linePolygonIntervals(GeoXY u, GeoXY v, const std::vector<GeoXY>& ring, double o) {
  std::vector<double> crossings;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const GeoXY a = ring[i];
    const GeoXY b = ring[(i + 1) % n];
    const double sa = v.dot(a) - o;
    const double sb = v.dot(b) - o;
    // An edge lying along the line has no single crossing; its neighbours tell where the line
    // enters and leaves.
    if (std::abs(sa) < kOnLineEpsilon && std::abs(sb) < kOnLineEpsilon) continue;
    // A vertex exactly on the line counts as below it. A line passing through a corner then
    // crosses once, not twice, and one touching a corner crosses twice at one spot or not at all.
    if ((sa > 0) == (sb > 0)) continue;
    // The ends lie on different sides, so the divisor is not 0. With sa = 3 and sb = -1, t is
    // 0.75.
    const double t = sa / (sa - sb);
    crossings.push_back(u.dot(a + (b - a) * t));
  }
  std::sort(crossings.begin(), crossings.end());
  std::vector<Interval> out;
  // Even-odd pairing: the line is inside between the first and second crossing, the third and
  // fourth, and so on. The strict comparison drops the empty pair left by a touched corner.
  for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
    if (crossings[i] < crossings[i + 1]) out.push_back({crossings[i], crossings[i + 1]});
  }
  return out;
}

std::vector<Interval> subtractIntervals(const std::vector<Interval>& intervals, std::vector<Interval> holes) {
  if (intervals.empty()) return {};
  if (holes.empty()) return intervals;
  // The early break below relies on this order. {0, 100} minus {20, 30} and {25, 60} gives {0,
  // 20}, moves cur to 30 and then to 60, and ends with {60, 100}; overlapping holes need no
  // merging first.
  std::sort(holes.begin(), holes.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
  std::vector<Interval> out;
  for (const Interval& i : intervals) {
    double cur = i.start;
    for (const Interval& h : holes) {
      if (h.end <= cur) continue;
      if (h.start >= i.end) break;
      if (h.start > cur) out.push_back({cur, std::min(h.start, i.end)});
      cur = std::max(cur, h.end);
      if (cur >= i.end) break;
    }
    if (cur < i.end) out.push_back({cur, i.end});
  }
  return out;
}

}  // namespace fenceband
