/*
 * Turns pixel outlines and lines into drawable point lists: polygons into triangles, polylines
 * into dashes, clipped pieces and quadrilaterals. triangulate() cleans the rings, winds the holes
 * against the outer ring, splices them into it and then cuts off one corner at a time. Each vertex
 * carries its index in the caller's points through all of this, so the result can refer to the
 * input. The polyline functions work segment by segment, and no state is kept between calls.
 */
#include "kelvane/map_view/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace mapview {

namespace {

struct Vertex {
  ScreenPoint p;
  uint32_t index;
};

// Positive when o, a, b turn counter-clockwise with y up, 0 when they are in line: (0,0), (1,0),
// (0,1) gives 1.
double cross(const ScreenPoint& o, const ScreenPoint& a, const ScreenPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// j trails i and starts at the last vertex, so the closing edge counts too. The square (0,0),
// (1,0), (1,1), (0,1) gives +1, and reversed it gives -1.
double signedArea(const std::vector<Vertex>& ring) {
  double area = 0;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    area += (ring[j].p.x - ring[i].p.x) * (ring[j].p.y + ring[i].p.y);
  }
  return area / 2.0;
}

// Drops a closing point equal to the first and consecutive duplicates.
std::vector<Vertex> cleanRing(const Ring& ring, uint32_t firstIndex) {
  std::vector<Vertex> out;
  out.reserve(ring.size());
  for (size_t i = 0; i < ring.size(); ++i) {
    if (!out.empty() && out.back().p == ring[i]) continue;
    // The index counts skipped points too: A, A, B with firstIndex 4 keeps A as 4 and B as 6.
    out.push_back({ring[i], firstIndex + static_cast<uint32_t>(i)});
  }
  while (out.size() > 1 && out.front().p == out.back().p) out.pop_back();
  return out;
}

bool segmentsCross(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const ScreenPoint& d) {
  const double d1 = cross(a, b, c);
  const double d2 = cross(a, b, d);
  const double d3 = cross(c, d, a);
  const double d4 = cross(c, d, b);
  // Strict signs: segments that only touch or share an end do not cross. A bridge shares its ends
  // with edges of both rings, which must not block it.
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool insideTriangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const ScreenPoint& p) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Joins a hole into the outer ring through a bridge from the hole's rightmost vertex to
// the nearest outer vertex that it can see (the bridge crosses no edge of either ring).
void bridgeHole(std::vector<Vertex>& outer, const std::vector<Vertex>& hole) {
  size_t m = 0;
  for (size_t i = 1; i < hole.size(); ++i) {
    if (hole[i].p.x > hole[m].p.x) m = i;
  }
  const ScreenPoint& mp = hole[m].p;
  auto visible = [&](const ScreenPoint& q) {
    const std::vector<Vertex>* rings[] = {&outer, &hole};
    for (const std::vector<Vertex>* ring : rings) {
      for (size_t i = 0, j = ring->size() - 1; i < ring->size(); j = i++) {
        if (segmentsCross(mp, q, (*ring)[j].p, (*ring)[i].p)) return false;
      }
    }
    return true;
  };
  size_t best = outer.size();
  double bestDist = INFINITY;
  for (size_t i = 0; i < outer.size(); ++i) {
    const double dx = outer[i].p.x - mp.x;
    const double dy = outer[i].p.y - mp.y;
    const double dist = dx * dx + dy * dy;
    if (dist < bestDist && visible(outer[i].p)) {
      bestDist = dist;
      best = i;
    }
  }
  if (best == outer.size()) return;  // no visible vertex: the hole is not inside; skip it
  std::vector<Vertex> joined;
  joined.reserve(outer.size() + hole.size() + 2);
  // The new ring follows the outer one to best, crosses the bridge, goes once round the hole back
  // to m and returns over the bridge. With best = 1, m = 2 and a hole of 4 that is o0 o1 h2 h3 h0
  // h1 h2 o1 o2 and so on; the two repeated vertices are the + 2 reserved.
  joined.insert(joined.end(), outer.begin(), outer.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  for (size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(m + k) % hole.size()]);
  joined.push_back(outer[best]);
  joined.insert(joined.end(), outer.begin() + static_cast<std::ptrdiff_t>(best) + 1, outer.end());
  outer = std::move(joined);
}

}  // namespace

std::vector<uint32_t> triangulate(const Ring& outerRing, const std::vector<Ring>& holeRings) {
  std::vector<uint32_t> triangles;
  std::vector<Vertex> poly = cleanRing(outerRing, 0);
  if (poly.size() < 3 || signedArea(poly) == 0) return triangles;
  // Work counter-clockwise in a y-up sense: cross() > 0 at convex corners.
  if (signedArea(poly) < 0) std::reverse(poly.begin(), poly.end());

  std::vector<std::vector<Vertex>> holes;
  uint32_t next = static_cast<uint32_t>(outerRing.size());
  for (const Ring& ring : holeRings) {
    std::vector<Vertex> hole = cleanRing(ring, next);
    // Advanced before the checks and by the uncleaned size, so that a skipped hole or dropped
    // point does not shift the indices of later holes.
    next += static_cast<uint32_t>(ring.size());
    if (hole.size() < 3 || signedArea(hole) == 0) continue;
    // This keeps the filled side on the left of the hole's edges, as on the outer ring, so the
    // corner test still holds after joining.
    if (signedArea(hole) > 0) std::reverse(hole.begin(), hole.end());  // holes run the other way
    holes.push_back(std::move(hole));
  }
  // Rightmost holes first, so that later bridges can reach the outer ring past them.
  std::sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) {
    auto maxX = [](const auto& h) {
      return std::max_element(h.begin(), h.end(), [](const Vertex& l, const Vertex& r) { return l.p.x < r.p.x; })->p.x;
    };
    return maxX(a) > maxX(b);
  });
  for (const auto& hole : holes) bridgeHole(poly, hole);

  std::list<Vertex> ring(poly.begin(), poly.end());
  triangles.reserve((poly.size() - 2) * 3);
  auto prevOf = [&](std::list<Vertex>::iterator it) { return it == ring.begin() ? std::prev(ring.end()) : std::prev(it); };
  auto nextOf = [&](std::list<Vertex>::iterator it) { return std::next(it) == ring.end() ? ring.begin() : std::next(it); };
  auto isEar = [&](std::list<Vertex>::iterator it) {
    const ScreenPoint& a = prevOf(it)->p;
    const ScreenPoint& b = it->p;
    const ScreenPoint& c = nextOf(it)->p;
    if (cross(a, b, c) <= 0) return false;
    for (const Vertex& v : ring) {
      // Compared by position: the copies a bridge makes lie exactly on a corner, and
      // insideTriangle() counts its border as inside.
      if (v.p == a || v.p == b || v.p == c) continue;
      if (insideTriangle(a, b, c, v.p)) return false;
    }
    return true;
  };

  auto it = ring.begin();
  size_t sinceLastEar = 0;
  while (ring.size() > 3) {
    if (isEar(it)) {
      triangles.insert(triangles.end(), {prevOf(it)->index, it->index, nextOf(it)->index});
      it = ring.erase(it);
      if (it == ring.end()) it = ring.begin();
      sinceLastEar = 0;
      continue;
    }
    it = nextOf(it);
    // Only a cut changes the ring, so a full turn without an ear means that further turns find
    // none. With 5 vertices left, the sixth miss in a row forces a cut.
    if (++sinceLastEar > ring.size()) {
      // No ear left (self-intersecting or collinear rest): cut the next corner anyway so
      // that the loop ends; drop it outright when it is flat.
      if (cross(prevOf(it)->p, it->p, nextOf(it)->p) != 0) {
        triangles.insert(triangles.end(), {prevOf(it)->index, it->index, nextOf(it)->index});
      }
      it = ring.erase(it);
      if (it == ring.end()) it = ring.begin();
      sinceLastEar = 0;
    }
  }
  if (ring.size() == 3) {
    auto a = ring.begin();
    auto b = std::next(a);
    auto c = std::next(b);
    if (cross(a->p, b->p, c->p) != 0) triangles.insert(triangles.end(), {a->index, b->index, c->index});
  }
  return triangles;
}

std::vector<Ring> dashPolyline(const Ring& line, double dashPx, double gapPx, double phasePx) {
  if (line.size() < 2 || !(dashPx > 0) || !(gapPx >= 0)) return {line};
  std::vector<Ring> dashes;
  const double period = dashPx + gapPx;
  double phase = std::isfinite(phasePx) ? std::fmod(phasePx, period) : 0.0;
  // fmod() keeps the sign of phasePx. With dash 6 and gap 4, a phase of -3 becomes 7: in the gap,
  // with 3 px of it left.
  if (phase < 0) phase += period;
  bool drawing = phase < dashPx;
  double left = drawing ? dashPx - phase : period - phase;  // of the current dash or gap
  Ring current{line.front()};
  for (size_t i = 1; i < line.size(); ++i) {
    ScreenPoint a = line[i - 1];
    const ScreenPoint b = line[i];
    double segment = std::hypot(b.x - a.x, b.y - a.y);
    while (segment > 0) {
      const double step = std::min(left, segment);
      // segment is what remains of the edge, and a moves up with it, so t is a share of that
      // remainder. On a 10 px edge, dash 6 and gap 4 give t = 0.6, then t = 1.
      const double t = step / segment;
      const ScreenPoint p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      if (drawing) current.push_back(p);
      segment -= step;
      left -= step;
      a = p;
      if (left <= 1e-9) {
        if (drawing && current.size() >= 2) dashes.push_back(std::move(current));
        drawing = !drawing;
        left = drawing ? dashPx : gapPx;
        // Points are added only while drawing, so current must restart here for the next dash to
        // begin where the gap ended.
        current = Ring{p};
        if (left <= 0) {  // no gap at all
          drawing = true;
          left = dashPx;
        }
      }
    }
  }
  if (drawing && current.size() >= 2) dashes.push_back(std::move(current));
  return dashes;
}

std::vector<ClippedPiece> clipPolyline(const Ring& line, const ClipRect& rect) {
  std::vector<ClippedPiece> pieces;
  if (line.size() == 1) {
    const ScreenPoint& p = line.front();
    if (p.x >= rect.minX && p.x <= rect.maxX && p.y >= rect.minY && p.y <= rect.maxY) pieces.push_back({line, 0});
    return pieces;
  }
  double along = 0;        // of the current segment's start
  bool open = false;       // the last piece ends at the current segment's start
  for (size_t i = 1; i < line.size(); ++i) {
    const ScreenPoint& a = line[i - 1];
    const ScreenPoint& b = line[i];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // Liang-Barsky: the part t0..t1 of a + t (b - a) inside the rectangle.
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double r = q / p;
      // With p < 0 the line enters across this side, which can only raise t0; otherwise it leaves,
      // which can only lower t1. From (-5,5) to (15,5) with x limits 0 and 10, t0 becomes 5/20 =
      // 0.25 and t1 becomes 15/20 = 0.75.
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    const bool inside = edge(-dx, a.x - rect.minX) && edge(dx, rect.maxX - a.x) && edge(-dy, a.y - rect.minY) &&
                        edge(dy, rect.maxY - a.y) && t0 <= t1;
    if (inside) {
      const ScreenPoint from = t0 > 0 ? ScreenPoint{a.x + dx * t0, a.y + dy * t0} : a;
      const ScreenPoint to = t1 < 1 ? ScreenPoint{a.x + dx * t1, a.y + dy * t1} : b;
      // Extends the last piece only when the previous segment ended uncut inside and this one
      // starts uncut; otherwise the line is coming in anew.
      if (open && t0 == 0) {
        pieces.back().points.push_back(to);
      } else {
        pieces.push_back({Ring{from, to}, along + length * t0});
      }
      open = t1 == 1;
    } else {
      open = false;
    }
    along += length;
  }
  return pieces;
}

void strokeQuads(const Ring& line, double widthPx, std::vector<ScreenPoint>& out) {
  const double half = widthPx / 2.0;
  if (line.size() < 2 || !(half > 0)) return;
  auto quad = [&](ScreenPoint a, ScreenPoint b, ScreenPoint c, ScreenPoint d) { out.insert(out.end(), {a, b, c, d}); };
  for (size_t i = 1; i < line.size(); ++i) {
    const ScreenPoint& a = line[i - 1];
    const ScreenPoint& b = line[i];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) continue;
    // The normal, half the width long: (0,0) to (10,0) at width 4 gives (0,2), so the corners are
    // (0,2), (10,2), (10,-2), (0,-2).
    const double nx = -(b.y - a.y) / len * half;
    const double ny = (b.x - a.x) / len * half;
    quad({a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny});
    // Inner vertices only, so the line's two ends stay flat. The square contains the corners of
    // both neighbouring quadrilaterals at b.
    if (i + 1 < line.size()) {
      quad({b.x - half, b.y - half}, {b.x + half, b.y - half}, {b.x + half, b.y + half}, {b.x - half, b.y + half});
    }
  }
}

void strokePolyline(const Ring& line, double widthPx, std::vector<ScreenPoint>& out) {
  std::vector<ScreenPoint> quads;
  strokeQuads(line, widthPx, quads);
  // Four corners become six points: a line through 3 distinct points has 2 segments and 1 cap, so
  // it gives 18.
  for (size_t i = 0; i + 3 < quads.size(); i += 4) {
    out.insert(out.end(), {quads[i], quads[i + 1], quads[i + 2], quads[i], quads[i + 2], quads[i + 3]});
  }
}

}  // namespace mapview
