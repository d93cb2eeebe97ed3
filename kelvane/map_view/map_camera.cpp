/*
 * Converts between latitude/longitude, Mercator world pixels, screen pixels and tile indices for a
 * movable camera. The maths sits in project and unproject. Panning, fitting and zooming work out a
 * target and hand it to move, which makes it valid and stores it. The centre's world pixels are
 * cached and depend on both centre and zoom, so code that changes either must recompute them, or
 * screen positions and tile rectangles would be placed from a stale origin.
 */
#include "kelvane/map_view/map_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapview {

namespace {

constexpr double kPi = std::numbers::pi;

// C++ % takes the sign of the dividend, so a negative remainder is shifted up: floorMod(-1, 8) is
// 7.
int64_t floorMod(int64_t a, int64_t n) {
  const int64_t m = a % n;
  return m < 0 ? m + n : m;
}

// The clamp keeps the shift defined for any z; a negative z counts as a grid of one tile.
int64_t gridSize(int z) { return int64_t{1} << std::clamp(z, 0, 40); }

}  // namespace

double worldSizePx(double zoom) { return kTileSizePx * std::exp2(zoom); }

double clampLatitude(double latitude) {
  return std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
}

double wrapLongitude(double longitude) {
  if (longitude >= -180.0 && longitude < 180.0) return longitude;
  // 190 gives fmod 10 and ends at -170; -190 gives -10, is raised to 350 and ends at 170.
  double wrapped = std::fmod(longitude + 180.0, 360.0);
  if (wrapped < 0) wrapped += 360.0;
  return wrapped - 180.0;
}

ScreenPoint project(const LatLng& position, double zoom) {
  const double size = worldSizePx(zoom);
  // Without the clamp, y would run towards infinity near the poles.
  const double phi = clampLatitude(position.latitude) * kPi / 180.0;
  const double x = (position.longitude + 180.0) / 360.0 * size;
  const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi) / 2.0 * size;
  return {x, y};
}

LatLng unproject(const ScreenPoint& worldPx, double zoom) {
  const double size = worldSizePx(zoom);
  const double longitude = wrapLongitude(worldPx.x / size * 360.0 - 180.0);
  const double n = kPi * (1.0 - 2.0 * worldPx.y / size);
  const double latitude = std::atan(std::sinh(n)) * 180.0 / kPi;
  return {clampLatitude(latitude), longitude};
}

TileRange TileRange::expanded(int tiles) const {
  // Growing an empty range would make it non-empty: columns 0..-1 grown by 1 become -1..0.
  if (empty()) return *this;
  const int64_t n = gridSize(z);
  TileRange r = *this;
  r.minX -= tiles;
  r.maxX += tiles;
  r.minY = std::max<int64_t>(0, minY - tiles);
  r.maxY = std::min<int64_t>(n - 1, maxY + tiles);
  return r;
}

int TileRange::wrapX(int64_t unwrappedX) const { return static_cast<int>(floorMod(unwrappedX, gridSize(z))); }

bool TileRange::containsTile(const TileId& tile) const {
  if (empty() || tile.z != z || tile.y < minY || tile.y > maxY) return false;
  const int64_t n = gridSize(z);
  if (maxX - minX + 1 >= n) return true;
  // Finds the first copy of the column at or after minX. With n = 8 and columns -2..1, tile 7
  // lands on -1 and is inside, while tile 3 lands on 3 and is not.
  return minX + floorMod(tile.x - minX, n) <= maxX;
}

MapCamera::MapCamera(LatLng centre, double zoom, ZoomLimits limits, ScreenSize viewport)
    : _limits(limits), _viewport(viewport) {
  move(centre, zoom);
}

void MapCamera::setLimits(ZoomLimits limits) {
  _limits = limits;
  _zoom = _limits.clamp(_zoom);
  _centreWorld = project(_centre, _zoom);
}

void MapCamera::move(LatLng centre, double zoom) {
  // A non-finite centre or zoom is ignored separately, so the other argument still takes effect.
  if (std::isfinite(centre.latitude) && std::isfinite(centre.longitude)) {
    _centre = {clampLatitude(centre.latitude), wrapLongitude(centre.longitude)};
  }
  if (std::isfinite(zoom)) _zoom = _limits.clamp(zoom);
  _centreWorld = project(_centre, _zoom);
}

void MapCamera::fit(const LatLngBounds& bounds, double paddingPx) {
  const double west = bounds.southWest.longitude;
  double east = bounds.northEast.longitude;
  // West 170 and east -170 become 170..190, a 20 degree box instead of one spanning 340.
  if (east < west) east += 360.0;
  const ScreenPoint nw = project({bounds.northEast.latitude, west}, 0);
  const ScreenPoint se = project({bounds.southWest.latitude, east}, 0);
  // The middle is taken in world pixels because Mercator stretches latitudes; averaging degrees
  // would put the box off centre.
  const ScreenPoint mid{(nw.x + se.x) / 2.0, (nw.y + se.y) / 2.0};
  const double spanX = std::abs(se.x - nw.x);
  const double spanY = std::abs(se.y - nw.y);
  const double availW = _viewport.width - 2.0 * paddingPx;
  const double availH = _viewport.height - 2.0 * paddingPx;

  double zoom = _limits.minZoom;
  if (availW > 0 && availH > 0) {
    const double scaleX = spanX > 0 ? availW / spanX : INFINITY;
    const double scaleY = spanY > 0 ? availH / spanY : INFINITY;
    // At zoom 0 the needed scale equals 2^zoom: a 64 px span in 512 px gives 8, so zoom 3. The
    // smaller scale lets both sides fit; a single point gives infinity and takes the largest zoom.
    const double scale = std::min(scaleX, scaleY);
    zoom = std::isfinite(scale) ? std::log2(scale) : _limits.maxZoom;
  }
  move(unproject(mid, 0), zoom);
}

void MapCamera::panBy(double dxPx, double dyPx) {
  const ScreenPoint c = centreWorldPx();
  move(unproject({c.x - dxPx, c.y - dyPx}, _zoom), _zoom);
}

void MapCamera::zoomAround(double zoom, const ScreenPoint& focus) {
  // The anchor must be read before the zoom changes, as the same screen point means another
  // position afterwards.
  const LatLng anchor = toLatLng(focus);
  move(_centre, zoom);
  // Put the anchor back under the focus point.
  const ScreenPoint now = toScreen(anchor);
  panBy(focus.x - now.x, focus.y - now.y);
}

ScreenPoint MapCamera::toScreen(const LatLng& position) const {
  const double size = worldSizePx(_zoom);
  const ScreenPoint p = project(position, _zoom);
  const ScreenPoint c = centreWorldPx();
  // Folds the offset to the nearest copy of the world. At zoom 0 with the centre at 179, longitude
  // -179 starts about 254.6 px to the left and ends 1.4 px to the right.
  double dx = std::fmod(p.x - c.x, size);
  if (dx >= size / 2) dx -= size;
  if (dx < -size / 2) dx += size;
  return {dx + _viewport.width / 2.0, p.y - c.y + _viewport.height / 2.0};
}

LatLng MapCamera::toLatLng(const ScreenPoint& screen) const {
  const ScreenPoint c = centreWorldPx();
  return unproject({c.x + screen.x - _viewport.width / 2.0, c.y + screen.y - _viewport.height / 2.0}, _zoom);
}

int MapCamera::tileZoom(int minNativeZoom, int maxNativeZoom) const {
  return std::clamp(static_cast<int>(std::lround(_zoom)), minNativeZoom, maxNativeZoom);
}

TileRange MapCamera::visibleTiles(int z) const {
  TileRange r;
  r.z = z;
  if (_viewport.width <= 0 || _viewport.height <= 0) return r;
  // Turns screen pixels into pixels of grid z: at zoom 12.5 and z 13, one screen pixel covers
  // about 1.41.
  const double scale = std::exp2(z - _zoom);
  const ScreenPoint c = project(_centre, z);
  const double halfW = _viewport.width / 2.0 * scale;
  const double halfH = _viewport.height / 2.0 * scale;
  const int64_t n = gridSize(z);
  r.minX = static_cast<int64_t>(std::floor((c.x - halfW) / kTileSizePx));
  // An edge exactly on a tile boundary leaves out the next tile: 512 px gives ceil(2) - 1 = 1.
  r.maxX = static_cast<int64_t>(std::ceil((c.x + halfW) / kTileSizePx)) - 1;
  r.minY = std::max<int64_t>(0, static_cast<int64_t>(std::floor((c.y - halfH) / kTileSizePx)));
  r.maxY = std::min<int64_t>(n - 1, static_cast<int64_t>(std::ceil((c.y + halfH) / kTileSizePx)) - 1);
  return r;
}

MapCamera::ScreenRect MapCamera::tileRect(int z, int64_t unwrappedX, int64_t y) const {
  // Tiles are stretched between whole zooms: a z 13 tile at zoom 12.5 is about 181 px wide.
  const double side = kTileSizePx * std::exp2(_zoom - z);
  const ScreenPoint c = centreWorldPx();
  return {static_cast<double>(unwrappedX) * side - c.x + _viewport.width / 2.0,
          static_cast<double>(y) * side - c.y + _viewport.height / 2.0, side, side};
}

}  // namespace mapview
