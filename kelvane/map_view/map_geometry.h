#pragma once
// Plane geometry of the map's vector layers, in screen or world pixels: triangulating a
// simple polygon with holes (ear clipping), cutting a polyline into dashes and widening a
// polyline into triangles. Plain C++ (no Qt).

#include <cstdint>
#include <vector>

#include "kelvane/map_view/map_camera.h"

namespace mapview {

using Ring = std::vector<ScreenPoint>;

// Triangles of a simple polygon (outer ring) less its holes, as index triples into the
// points of the outer ring followed by those of each hole in order. Either winding is
// taken; a closing point equal to the first is ignored. Holes must lie inside the outer
// ring and not touch each other. Degenerate input (fewer than 3 distinct points, zero
// area) gives no triangles; self-intersecting input gives a best effort without looping.
std::vector<uint32_t> triangulate(const Ring& outer, const std::vector<Ring>& holes = {});

// Pieces of a polyline that a dash pattern draws: dashPx drawn, gapPx left out, the
// pattern running on across vertices. phasePx is how far into the pattern the line
// starts (a piece cut out of a longer line starts where that line's pattern is). dashPx
// <= 0 or gapPx < 0 gives the whole line.
std::vector<Ring> dashPolyline(const Ring& line, double dashPx, double gapPx, double phasePx = 0);

struct ClipRect {
  double minX, minY, maxX, maxY;
};

// A part of a polyline inside a rectangle, and how far along the whole line it starts.
struct ClippedPiece {
  Ring points;
  double startPx = 0;
};

// The parts of a polyline inside the rectangle (edges included), in order: a line that
// leaves and comes back gives one piece per visit. The work is one step per segment,
// however far the line runs outside.
std::vector<ClippedPiece> clipPolyline(const Ring& line, const ClipRect& rect);

// Quadrilaterals (four points each, in order around, flat) covering a polyline widened
// to widthPx: one per segment plus a square cap at each join so that bends show no gap.
void strokeQuads(const Ring& line, double widthPx, std::vector<ScreenPoint>& out);
// The same quadrilaterals as triangles (three points each, flat): a, b, c and a, c, d of
// each.
void strokePolyline(const Ring& line, double widthPx, std::vector<ScreenPoint>& out);

}  // namespace mapview
