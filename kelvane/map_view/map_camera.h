#pragma once
// The map view's camera: spherical Mercator (EPSG:3857) with 256 px tiles, a centre, a
// fractional zoom and a viewport, no rotation. Plain C++ (no Qt) so that screens and
// benchmarks can work it out without a window.
//
// Coordinates:
//  - world pixels at zoom z: x from 0 (longitude -180) to 256 * 2^z (longitude +180),
//    y from 0 (latitude +85.05112878) to 256 * 2^z (latitude -85.05112878);
//  - screen offsets: pixels from the viewport's top-left corner, x right, y down.
// Latitudes are clamped to the Mercator limit. Longitudes wrap: the world repeats along x,
// and a position is drawn at its copy nearest to the centre, so a camera just east of the
// antimeridian shows what lies just west of it.
//
// The zoom is always inside the camera's limits (move and fit clamp it).

#include <cstdint>
#include <functional>
#include <vector>

#include "geo/src/lat_lng.h"

namespace mapview {

inline constexpr double kTileSizePx = 256.0;
inline constexpr double kMaxMercatorLatitude = 85.05112878;

struct ScreenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
  double width = 0;
  double height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// A latitude/longitude box, south-west to north-east. east < west means the box crosses
// the antimeridian.
struct LatLngBounds {
  LatLng southWest;
  LatLng northEast;
};

// 256 * 2^zoom.
double worldSizePx(double zoom);
double clampLatitude(double latitude);
// Into [-180, 180).
double wrapLongitude(double longitude);
// World pixels of a position at a zoom (latitude clamped, longitude taken as is, so that
// 180 maps to the world's right edge).
ScreenPoint project(const LatLng& position, double zoom);
// The position of world pixels at a zoom; the longitude is wrapped, the latitude clamped.
LatLng unproject(const ScreenPoint& worldPx, double zoom);

// One tile of the grid; x is already wrapped into [0, 2^z).
struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;
  bool operator==(const TileId&) const = default;
};

struct TileIdHash {
  size_t operator()(const TileId& t) const {
    // Columns and rows below 2^28 (zoom 28): the three numbers side by side.
    return std::hash<uint64_t>()((uint64_t(uint32_t(t.z)) << 56) ^ (uint64_t(uint32_t(t.x)) << 28) ^ uint64_t(uint32_t(t.y)));
  }
};

// A rectangle of tiles at one zoom. Columns are unwrapped (they may run below 0 or past
// 2^z - 1 near the antimeridian); rows are inside the grid. Empty when minX > maxX or
// minY > maxY.
struct TileRange {
  int z = 0;
  int64_t minX = 0;
  int64_t maxX = -1;
  int64_t minY = 0;
  int64_t maxY = -1;

  bool empty() const { return minX > maxX || minY > maxY; }
  int64_t count() const { return empty() ? 0 : (maxX - minX + 1) * (maxY - minY + 1); }
  // Grown by `tiles` on every side (rows stay inside the grid).
  TileRange expanded(int tiles) const;
  bool contains(int64_t unwrappedX, int64_t y) const {
    return unwrappedX >= minX && unwrappedX <= maxX && y >= minY && y <= maxY;
  }
  // Whether the grid tile (wrapped column) is inside, at any copy of the world.
  bool containsTile(const TileId& tile) const;
  // Column wrapped into the grid.
  int wrapX(int64_t unwrappedX) const;
};

struct ZoomLimits {
  double minZoom = 0;
  double maxZoom = 22;
  double clamp(double zoom) const { return zoom < minZoom ? minZoom : (zoom > maxZoom ? maxZoom : zoom); }
};

class MapCamera {
 public:
  MapCamera() = default;
  MapCamera(LatLng centre, double zoom, ZoomLimits limits, ScreenSize viewport = {});

  const LatLng& centre() const { return _centre; }
  double zoom() const { return _zoom; }
  const ZoomLimits& limits() const { return _limits; }
  const ScreenSize& viewport() const { return _viewport; }

  void setViewport(ScreenSize viewport) { _viewport = viewport; }
  // Changes the limits and pulls the zoom inside them.
  void setLimits(ZoomLimits limits);

  // Jumps to a centre and zoom: latitude clamped, longitude wrapped, zoom clamped.
  void move(LatLng centre, double zoom);
  // Moves so that the box fills the viewport less paddingPx on every side, at the largest
  // zoom that shows all of it, within the limits. A viewport smaller than twice the
  // padding (or empty) keeps the zoom at the smallest limit, centred on the box.
  void fit(const LatLngBounds& bounds, double paddingPx);
  // Shifts the camera by screen pixels (a drag of dx, dy moves the map's content that way).
  void panBy(double dxPx, double dyPx);
  // Zooms to a new level keeping the position under the screen point where it is.
  void zoomAround(double zoom, const ScreenPoint& focus);

  ScreenPoint toScreen(const LatLng& position) const;
  LatLng toLatLng(const ScreenPoint& screen) const;
  // World pixels of the camera centre at its zoom (kept with them: a frame asks for it for
  // every shape it places).
  const ScreenPoint& centreWorldPx() const { return _centreWorld; }

  // The integer zoom of the tile grid drawn at the current zoom: the zoom rounded, inside
  // [minNativeZoom, maxNativeZoom].
  int tileZoom(int minNativeZoom, int maxNativeZoom) const;
  // Tiles of the grid at zoom z that cover the viewport.
  TileRange visibleTiles(int z) const;
  // Screen rectangle of a tile (unwrapped column) of the grid at zoom z.
  struct ScreenRect {
    double x, y, width, height;
  };
  ScreenRect tileRect(int z, int64_t unwrappedX, int64_t y) const;

 private:
  LatLng _centre;
  double _zoom = 0;
  ZoomLimits _limits;
  ScreenSize _viewport;
  ScreenPoint _centreWorld = project({}, 0);
};

}  // namespace mapview
