/*
 * Turns map shapes and the camera into one frame's drawing data, and works out which tiles cover
 * the view. Data changes go through preparePolygon() and preparePolyline(), which unwrap
 * longitudes and project once. Per frame, the append functions wrap their output in a sink and run
 * framePolygon() or framePolyline(), which place the points through a ScreenMapper, drop a shape
 * by its box, then hand fills and stroke quadrilaterals to that sink. Working buffers are shared
 * through scratch(), one set per thread, so a frame must not hold on to them after its call.
 */
#include "kelvane/map_view/map_frame.h"

#include <algorithm>
#include <cmath>

namespace mapview {

namespace {

// Added to the stroke's own width in strokeClip() and to kWidestStrokePx in boxInView(). The
// latter's 32 + 16 = 48 px is therefore at least as generous as the clip for strokes up to 16 px
// wide.
constexpr double kStrokeClipMarginPx = 32;
// The widest stroke a box test allows for without being told its width.
constexpr double kWidestStrokePx = 16;

ColoredVertex vertex(const ScreenPoint& p, uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Adding 127 before dividing rounds to nearest instead of down: at alpha 128, a channel of 255
  // becomes 32767 / 255 = 128.
  auto pre = [a](uint32_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return {static_cast<float>(p.x), static_cast<float>(p.y), pre((argb >> 16) & 0xFF), pre((argb >> 8) & 0xFF),
          pre(argb & 0xFF), static_cast<uint8_t>(a)};
}

// Maps zoom-0 world pixels to the screen; the whole shape moves by whole worlds so that
// its first point is on the copy of the world nearest the camera centre.
struct ScreenMapper {
  double scale, offsetX, offsetY;

  ScreenMapper(const MapCamera& camera, const ScreenPoint& firstWorld0) {
    scale = std::exp2(camera.zoom());
    const double size = worldSizePx(camera.zoom());
    const ScreenPoint c = camera.centreWorldPx();
    const double dx = firstWorld0.x * scale - c.x;
    // Leaves the first point at most half a world from the centre. At zoom 0 the world is 256 px
    // wide, so a point 200 px to the right rounds to one world and moves to 56 px on the left.
    const double shift = -std::round(dx / size) * size;
    offsetX = shift - c.x + camera.viewport().width / 2.0;
    offsetY = -c.y + camera.viewport().height / 2.0;
  }
  // The offset is applied in double, before vertex() narrows to float. At zoom 22 the world is
  // 2^30 px wide, where neighbouring floats lie tens of pixels apart, so only coordinates relative
  // to the view may be narrowed.
  ScreenPoint operator()(const ScreenPoint& w) const { return {w.x * scale + offsetX, w.y * scale + offsetY}; }
};

// The view and a margin wide enough that no stroke end, cap or join shows inside it.
ClipRect strokeClip(const MapCamera& camera, double widthPx) {
  const double margin = kStrokeClipMarginPx + widthPx;
  return {-margin, -margin, camera.viewport().width + margin, camera.viewport().height + margin};
}

// Touching edges count as meeting. lo must be the smaller corner on both axes.
bool meets(const ScreenPoint& lo, const ScreenPoint& hi, const ClipRect& clip) {
  return hi.x >= clip.minX && lo.x <= clip.maxX && hi.y >= clip.minY && lo.y <= clip.maxY;
}

// Buffers reused from frame to frame, so that a frame allocates only where its output
// grows. The frame's thread only.
struct Scratch {
  // Separate buffers because they are in use at the same time: appendStroke() fills quads while it
  // still reads a line held in rings or line.
  std::vector<ScreenPoint> quads;
  std::vector<Ring> rings;
  Ring line;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

// The two outputs, each taking stroke quadrilaterals and fills.
struct TriangleSink {
  std::vector<ColoredVertex>& out;

  void quad(const ScreenPoint* q, uint32_t argb) {
    // Splits along the diagonal from corner 0 to corner 2, so the corners must come in order
    // around the quadrilateral.
    for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(vertex(q[i], argb));
  }
  // Only the triangles that reach into the view.
  void fill(const PreparedPolygon& polygon, const std::vector<Ring>& screenRings, const MapCamera& camera) {
    const std::vector<uint32_t>& triangles = polygon.triangles();
    if (triangles.empty()) return;
    // The triangle indices count through the rings as one list, outer ring first. With an outer
    // ring of four points, index 4 is the first point of the first hole.
    std::vector<const ScreenPoint*> all;
    for (const auto& ring : screenRings) {
      for (const auto& p : ring) all.push_back(&p);
    }
    // No margin here, unlike the stroke clip: a fill has no width that could reach in from
    // outside.
    const ClipRect view{0, 0, camera.viewport().width, camera.viewport().height};
    const uint32_t argb = polygon.shape.fillArgb;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
      const ScreenPoint& a = *all[triangles[i]];
      const ScreenPoint& b = *all[triangles[i + 1]];
      const ScreenPoint& c = *all[triangles[i + 2]];
      const ScreenPoint lo{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})};
      const ScreenPoint hi{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})};
      if (!meets(lo, hi, view)) continue;
      out.push_back(vertex(a, argb));
      out.push_back(vertex(b, argb));
      out.push_back(vertex(c, argb));
    }
  }
};

double twiceArea(const Ring& ring) {
  double area = 0;
  // Shoelace sum, with j trailing i and starting at the last point to close the ring. A 10 by 10
  // square gives 200 or -200 depending on its winding; the caller only compares with zero.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    area += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return area;
}

struct PaintSink {
  PaintedFrame& out;

  void quad(const ScreenPoint* q, uint32_t argb) {
    // The first point's index is taken before the points are appended. A ring count of 0 is what
    // marks a quadrilateral, so firstRing carries nothing here.
    out.pieces.push_back({argb, static_cast<uint32_t>(out.points.size()), 0, 0});
    out.points.insert(out.points.end(), q, q + 4);
  }
  // The rings as they are: the painter fills them odd-even, which is the triangles'
  // area; an outer ring without area draws nothing, as it has no triangles.
  void fill(const PreparedPolygon& polygon, const std::vector<Ring>& screenRings, const MapCamera&) {
    if (screenRings.front().size() < 3 || twiceArea(screenRings.front()) == 0) return;
    PaintedFrame::Piece piece{polygon.shape.fillArgb, static_cast<uint32_t>(out.points.size()),
                              static_cast<uint32_t>(out.ringSizes.size()), 0};
    for (const Ring& ring : screenRings) {
      // A skipped ring adds neither points nor a size nor a count, which keeps the three in step
      // for a reader walking on from firstPoint and firstRing.
      if (ring.size() < 3) continue;
      out.points.insert(out.points.end(), ring.begin(), ring.end());
      out.ringSizes.push_back(static_cast<uint32_t>(ring.size()));
      ++piece.rings;
    }
    out.pieces.push_back(piece);
  }
};

// Strokes only the parts of the line in the clip rectangle, so that a frame's work
// follows what is seen, not how far the line runs; dashes keep the phase they have
// along the whole line, so they stay put while its far end moves.
template <typename Sink>
void appendStroke(const Ring& screenLine, const ClipRect& clip, double widthPx, const LineStyle& style,
                  uint32_t argb, Sink& sink) {
  // Written as a negation so that a NaN width is rejected along with zero and negative ones.
  if (!(widthPx > 0) || (argb >> 24) == 0 || screenLine.empty()) return;
  std::vector<ScreenPoint>& quads = scratch().quads;
  quads.clear();
  const bool dotted = style.kind == LineStyle::Kind::dotted;
  const double dash = dotted ? (style.dashPx > 0 ? style.dashPx : widthPx) : style.dashPx;
  const double gap = dotted ? (style.gapPx > 0 ? style.gapPx : 2 * widthPx) : style.gapPx;
  auto stroke = [&](const Ring& piece, double startPx) {
    if (style.kind == LineStyle::Kind::solid) {
      strokeQuads(piece, widthPx, quads);
    } else {
      for (const Ring& d : dashPolyline(piece, dash, gap, startPx)) strokeQuads(d, widthPx, quads);
    }
  };
  // The clip rectangle is convex, so if all points are inside, the segments between them are too
  // and clipping can be skipped.
  bool inside = true;
  for (const ScreenPoint& p : screenLine) {
    if (p.x < clip.minX || p.x > clip.maxX || p.y < clip.minY || p.y > clip.maxY) {
      inside = false;
      break;
    }
  }
  if (inside) {
    stroke(screenLine, 0);  // the one piece the clip would give
  } else {
    for (const ClippedPiece& piece : clipPolyline(screenLine, clip)) stroke(piece.points, piece.startPx);
  }
  for (size_t i = 0; i + 3 < quads.size(); i += 4) sink.quad(&quads[i], argb);
}

template <typename Sink>
void framePolygon(const PreparedPolygon& polygon, const MapCamera& camera, Sink& sink) {
  if (polygon.rings.empty() || polygon.rings.front().empty()) return;
  // The holes go through this same mapper, so outer ring and holes move together. This relies on
  // preparePolygon() having put them on one copy of the world.
  const ScreenMapper toScreen(camera, polygon.rings.front().front());
  const PolygonShape& shape = polygon.shape;
  const bool border = shape.borderWidthPx > 0 && (shape.borderArgb >> 24) != 0;
  if (!border && (shape.fillArgb >> 24) == 0) return;
  const ClipRect clip = strokeClip(camera, border ? shape.borderWidthPx : 0);
  // The scale is positive and nothing rotates, so the box's minimum corner is still the minimum on
  // screen.
  if (!meets(toScreen({polygon.box.minX, polygon.box.minY}), toScreen({polygon.box.maxX, polygon.box.maxY}), clip)) {
    return;
  }
  std::vector<Ring>& screenRings = scratch().rings;
  screenRings.resize(polygon.rings.size());
  for (size_t r = 0; r < polygon.rings.size(); ++r) {
    Ring& s = screenRings[r];
    // Emptied rather than replaced, so each ring keeps its storage for the next shape.
    s.clear();
    for (const auto& p : polygon.rings[r]) s.push_back(toScreen(p));
  }
  // Must come before the border, both to lie beneath it and because closing the outlines adds a
  // point to each ring. Closing the outer ring first would shift every hole's points away from
  // their triangle indices.
  if ((shape.fillArgb >> 24) != 0) sink.fill(polygon, screenRings, camera);
  if (border) {
    for (auto& ring : screenRings) {
      if (ring.size() < 2) continue;
      ring.push_back(ring.front());  // closed outline
      appendStroke(ring, clip, shape.borderWidthPx, shape.borderStyle, shape.borderArgb, sink);
    }
  }
}

template <typename Sink>
void framePolyline(const PreparedPolyline& line, const MapCamera& camera, Sink& sink) {
  if (line.world.size() < 2) return;
  const ScreenMapper toScreen(camera, line.world.front());
  const ClipRect clip = strokeClip(camera, line.shape.widthPx);
  if (!meets(toScreen({line.box.minX, line.box.minY}), toScreen({line.box.maxX, line.box.maxY}), clip)) return;
  Ring& screen = scratch().line;
  screen.clear();
  for (const auto& p : line.world) screen.push_back(toScreen(p));
  appendStroke(screen, clip, line.shape.widthPx, line.shape.style, line.shape.colorArgb, sink);
}

}  // namespace

void WorldBox::add(const ScreenPoint& p) {
  minX = std::min(minX, p.x);
  minY = std::min(minY, p.y);
  maxX = std::max(maxX, p.x);
  maxY = std::max(maxY, p.y);
}

void WorldBox::add(const WorldBox& other) {
  // An empty box holds reversed infinities. Adding its corners would stretch this box over the
  // whole plane.
  if (other.empty()) return;
  add(ScreenPoint{other.minX, other.minY});
  add(ScreenPoint{other.maxX, other.maxY});
}

WorldBox worldBoxOf(const LatLngBounds& bounds) {
  double east = bounds.northEast.longitude;
  // From 170 to -170 becomes 170 to 190, a box 20 degrees wide instead of 340.
  if (east < bounds.southWest.longitude) east += 360;
  WorldBox box;
  box.add(project({bounds.northEast.latitude, bounds.southWest.longitude}, 0));
  box.add(project({bounds.southWest.latitude, east}, 0));
  return box;
}

std::vector<ScreenPoint> worldPoints(const std::vector<LatLng>& points) {
  std::vector<ScreenPoint> ring;
  ring.reserve(points.size());
  double previous = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    double lng = points[i].longitude;
    // After 179, a longitude of -179 differs by -358, whose remainder is 2, so it becomes 181. The
    // unwrapped value is carried on, so later points follow from 181.
    if (i > 0) lng = previous + std::remainder(lng - previous, 360.0);
    previous = lng;
    ring.push_back(project({points[i].latitude, lng}, 0));
  }
  return ring;
}

const std::vector<uint32_t>& PreparedPolygon::triangles() const {
  // An empty result is kept as well, so a polygon without triangles is not triangulated again each
  // frame. The indices fit the rings as they were at that first call; rings changed afterwards
  // would no longer match.
  if (!_triangles) {
    const std::vector<Ring> holes(rings.begin() + 1, rings.end());
    _triangles = rings.empty() ? std::vector<uint32_t>{} : triangulate(rings.front(), holes);
  }
  return *_triangles;
}

PreparedPolygon preparePolygon(PolygonShape shape) {
  PreparedPolygon prepared;
  prepared.rings.push_back(worldPoints(shape.points));
  for (const auto& hole : shape.holes) {
    std::vector<ScreenPoint> ring = worldPoints(hole);
    // Holes on the same copy of the world as the outer ring.
    if (!ring.empty() && !prepared.rings.front().empty()) {
      // If the outer ring starts at 179 degrees and the hole at -179, the hole is 254.6 px to the
      // left at zoom 0. That rounds to one world, and the hole moves right by 256 px.
      const double shift = -std::round((ring.front().x - prepared.rings.front().front().x) / kTileSizePx) * kTileSizePx;
      for (auto& p : ring) p.x += shift;
    }
    prepared.rings.push_back(std::move(ring));
  }
  for (const auto& ring : prepared.rings) {
    for (const auto& p : ring) prepared.box.add(p);
  }
  // Moved last, since the points and holes are read from shape above.
  prepared.shape = std::move(shape);
  return prepared;
}

PreparedPolyline preparePolyline(PolylineShape line) {
  PreparedPolyline prepared;
  prepared.world = worldPoints(line.points);
  for (const auto& p : prepared.world) prepared.box.add(p);
  prepared.shape = std::move(line);
  return prepared;
}

void PaintedFrame::clear() {
  points.clear();
  ringSizes.clear();
  pieces.clear();
}

WorldBox PaintedFrame::bounds() const {
  WorldBox box;
  for (const ScreenPoint& p : points) box.add(p);
  return box;
}

void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, std::vector<ColoredVertex>& out) {
  TriangleSink sink{out};
  framePolygon(polygon, camera, sink);
}

void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, PaintedFrame& out) {
  PaintSink sink{out};
  framePolygon(polygon, camera, sink);
}

void appendPolyline(const PreparedPolyline& line, const MapCamera& camera, std::vector<ColoredVertex>& out) {
  TriangleSink sink{out};
  framePolyline(line, camera, sink);
}

void appendPolyline(const PreparedPolyline& line, const MapCamera& camera, PaintedFrame& out) {
  PaintSink sink{out};
  framePolyline(line, camera, sink);
}

void appendPolyline(const PolylineShape& line, const MapCamera& camera, std::vector<ColoredVertex>& out) {
  appendPolyline(preparePolyline(line), camera, out);
}

bool boxInView(const WorldBox& box, const MapCamera& camera) {
  if (box.empty()) return false;
  const double scale = std::exp2(camera.zoom());
  const double size = worldSizePx(camera.zoom());
  const ScreenPoint c = camera.centreWorldPx();
  const double margin = kStrokeClipMarginPx + kWidestStrokePx;
  const double left = c.x - camera.viewport().width / 2.0 - margin;
  const double right = c.x + camera.viewport().width / 2.0 + margin;
  const double top = c.y - camera.viewport().height / 2.0 - margin;
  const double bottom = c.y + camera.viewport().height / 2.0 + margin;
  // Only x repeats; there is a single world vertically, so a plain overlap test settles y.
  if (box.maxY * scale < top || box.minY * scale > bottom) return false;
  // Some copy of the world k with [minX, maxX] * scale + k * size meeting [left, right].
  const double lowest = std::ceil((left - box.maxX * scale) / size);
  // With a 256 px world, a view from -20 to 100 and a box from 250 to 260, both limits come out as
  // -1: the copy one world to the left shows at -6 to 4. A box from 120 to 130 gives 0 and -1, so
  // no whole number fits and nothing shows.
  const double highest = std::floor((right - box.minX * scale) / size);
  return lowest <= highest;
}

void planVisibleTiles(const MapCamera& camera, const TileGridOptions& options, std::vector<TilePlacement>& out) {
  const int z = camera.tileZoom(options.minNativeZoom, options.maxNativeZoom);
  const TileRange range = camera.visibleTiles(z);
  if (range.empty()) return;
  for (int64_t y = range.minY; y <= range.maxY; ++y) {
    for (int64_t x = range.minX; x <= range.maxX; ++x) {
      // The wrapped column names the tile, while the unwrapped one places it, so two copies of a
      // tile get different rectangles. Placements are added to out, which is not cleared here.
      out.push_back({TileId{z, range.wrapX(x), static_cast<int>(y)}, x, camera.tileRect(z, x, y)});
    }
  }
}

}  // namespace mapview
