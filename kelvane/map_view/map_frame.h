#pragma once
// One frame's work of the map layers, without a window: which tiles go where, and the
// coloured triangles of the polygon and polyline layers in screen pixels. The Qt Quick
// layers copy these into scene-graph nodes; benchmarks time them alone.
//
// Polygons are triangulated once, when their data changes, in world pixels at zoom 0
// (the camera only scales and shifts, so the triangles stay valid); each frame only
// places the points on the screen and strokes the borders, whose widths and dash lengths
// are in screen pixels.

#include <cstdint>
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

// A polygon ready for framing: its rings in world pixels at zoom 0 (longitudes unwrapped
// so that a ring crossing the antimeridian stays in one piece) and its triangles.
struct PreparedPolygon {
  PolygonShape shape;
  std::vector<std::vector<ScreenPoint>> rings;  // outer first, then the holes
  std::vector<uint32_t> triangles;              // into the rings' points in order
};

PreparedPolygon preparePolygon(PolygonShape shape);

// Appends triangles (three vertices each) in screen pixels. Lines and borders are drawn
// only within the view and a small margin: their cost per frame stays bounded however
// far they run outside it.
void appendPolygon(const PreparedPolygon& polygon, const MapCamera& camera, std::vector<ColoredVertex>& out);
void appendPolyline(const PolylineShape& line, const MapCamera& camera, std::vector<ColoredVertex>& out);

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
