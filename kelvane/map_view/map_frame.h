#pragma once
// One frame's work of the map layers, without a window: which tiles go where, and the
// polygons and polylines of the vector layers in screen pixels, as coloured triangles (a
// GPU scene graph) or as the pieces a painter draws (Qt Quick's software renderer). The
// Qt Quick layers copy these into scene-graph nodes; benchmarks time them alone.
//
// Shapes are prepared once, when their data changes, in world pixels at zoom 0 (the
// camera only scales and shifts them); each frame only places the points on the screen
// and strokes the borders, whose widths and dash lengths are in screen pixels. A frame
// costs what it draws: a shape whose box is out of view costs a box test, a line only
// its part in view, and the output grows by what it adds (never a copy of all that was
// appended before).

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "kelvane/map_view/map_camera.h"
#include "kelvane/map_view/map_geometry.h"

namespace mapview {

// Laid out as the scene graph's coloured 2D point: x, y, then premultiplied r, g, b, a.
struct ColoredVertex {
  float x, y;
  uint8_t r, g, b, a;
};

struct LineStyle {
  enum class Kind { solid, dotted, dashed };
  Kind kind = Kind::solid;
  double dashPx = 0;  // dashed: drawn length; dotted: the dot's length (0: the line width)
  double gapPx = 0;   // dashed and dotted: left-out length (0 for dotted: twice the width)

  static LineStyle solid() { return {}; }
  static LineStyle dotted(double gapPx = 0) { return {Kind::dotted, 0, gapPx}; }
  static LineStyle dashed(double dashPx, double gapPx) { return {Kind::dashed, dashPx, gapPx}; }
};

struct PolygonShape {
  std::vector<LatLng> points;              // outer ring, either winding
  std::vector<std::vector<LatLng>> holes;  // inside the outer ring
  uint32_t fillArgb = 0;                   // 0xAARRGGBB, not premultiplied
  uint32_t borderArgb = 0;
  double borderWidthPx = 0;  // 0: no border
  LineStyle borderStyle;
};

struct PolylineShape {
  std::vector<LatLng> points;
  uint32_t colorArgb = 0xFF000000;
  double widthPx = 2;
  LineStyle style;
};

// A box of zoom-0 world pixels; empty until a point is added.
struct WorldBox {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  bool empty() const { return !(minX <= maxX && minY <= maxY); }
  void add(const ScreenPoint& p);
  void add(const WorldBox& other);
};

// The world box of a latitude/longitude box. A box across the antimeridian (east < west)
// runs east past the world's right edge.
WorldBox worldBoxOf(const LatLngBounds& bounds);

// Zoom-0 world pixels of a ring or a line, each longitude taken within half a world of the
// one before it (a ring across the antimeridian stays in one piece).
std::vector<ScreenPoint> worldPoints(const std::vector<LatLng>& points);

// A polygon ready for framing: its rings in world pixels at zoom 0 and their box. Its
// triangles, which only the GPU scene graph needs (a painter fills the rings), are made
// at the first frame that asks for them.
class PreparedPolygon {
 public:
  PolygonShape shape;
  std::vector<std::vector<ScreenPoint>> rings;  // outer first, then the holes
  WorldBox box;

  // Into the rings' points in order; made once. Not thread-safe: the frame's thread.
  const std::vector<uint32_t>& triangles() const;
  bool trianglesMade() const { return _triangles.has_value(); }

 private:
  mutable std::optional<std::vector<uint32_t>> _triangles;
};

PreparedPolygon preparePolygon(PolygonShape shape);

// A polyline ready for framing: its points in world pixels at zoom 0 and their box.
struct PreparedPolyline {
  PolylineShape shape;
  std::vector<ScreenPoint> world;
  WorldBox box;
};

PreparedPolyline preparePolyline(PolylineShape line);

// What a painter draws of a frame, in order, in screen pixels: each polygon's fill as one
// polygon of its rings (odd-even: the holes stay open) and each piece of a stroke as one
// convex quadrilateral, every piece in one colour (0xAARRGGBB, not premultiplied).
// Cleared and refilled at every frame; its storage is kept.
struct PaintedFrame {
  struct Piece {
    uint32_t argb;
    uint32_t firstPoint;
    uint32_t firstRing;  // fills: into ringSizes
    uint32_t rings;      // 0: a quadrilateral (four points)
  };
  std::vector<ScreenPoint> points;
  std::vector<uint32_t> ringSizes;
  std::vector<Piece> pieces;

  void clear();
  bool empty() const { return pieces.empty(); }
  // The screen box of everything in it; empty when nothing is.
  WorldBox bounds() const;
};

// Appends what the shape draws in the camera's view, in screen pixels: triangles (three
// vertices each) or painted pieces. Lines and borders are drawn only within the view and
// a small margin: their cost per frame stays bounded however far they run outside it.
void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, std::vector<ColoredVertex>& out);
void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, PaintedFrame& out);
void appendPolyline(const PreparedPolyline& line, const MapCamera& camera, std::vector<ColoredVertex>& out);
void appendPolyline(const PreparedPolyline& line, const MapCamera& camera, PaintedFrame& out);
// The same for a line not prepared (prepared for this call).
void appendPolyline(const PolylineShape& line, const MapCamera& camera, std::vector<ColoredVertex>& out);

// Whether anything drawn inside the box (with strokes up to the frame's margin) can show
// in the camera's view, at any copy of the world.
bool boxInView(const WorldBox& box, const MapCamera& camera);

// Base tile grid settings.
struct TileGridOptions {
  int minNativeZoom = 8;
  int maxNativeZoom = 17;
  int keepBuffer = 2;   // tiles beyond the visible area kept once loaded
  int panBuffer = 1;    // tiles beyond the visible area loaded ahead
};

struct TilePlacement {
  TileId tile;
  int64_t unwrappedX = 0;  // which copy of the world: the same tile may show twice
  MapCamera::ScreenRect rect;
};

// The tiles that cover the viewport at the camera's tile zoom, with their screen places
// (a tile shows once for each copy of the world in view).
void planVisibleTiles(const MapCamera& camera, const TileGridOptions& options, std::vector<TilePlacement>& out);

}  // namespace mapview
