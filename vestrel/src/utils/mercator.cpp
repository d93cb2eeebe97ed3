/*
 * Converts between latitude/longitude and Web-Mercator tile numbers at a given zoom. Both tile
 * lookups check and clamp their input, project it to a fractional column and row, and floor the
 * result. The rectangle search runs one of these lookups on two opposite corners, and the
 * resulting range can be counted, tested or walked. Nothing here keeps state, so calls may come in
 * any order.
 */
#include "vestrel/src/utils/mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool validZoom(int z) { return z >= 0 && z <= kMaxTileZoom; }

// Equator gives n / 2, and rows grow southwards.
double mercatorRow(double lat, double n) {
  const double phi = lat * std::numbers::pi / 180.0;
  return (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0 * n;
}

// Longitude 8.5417 at zoom 14 gives 188.5417 / 360 * 16384, about 8580.74: column 8580, fraction
// 0.74.
double mercatorColumn(double lon, double n) { return (lon + 180.0) / 360.0 * n; }

}  // namespace

bool isValidPosition(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon) && lat >= -90.0 && lat <= 90.0 && lon >= -180.0 && lon <= 180.0;
}

std::optional<TileCoordinates> tileXYZ(int z, double lat, double lon) {
  if (!validZoom(z) || !isValidPosition(lat, lon)) return std::nullopt;
  const double clampedLat = std::clamp(lat, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
  const double n = std::ldexp(1.0, z);
  // Within [-1, n] for valid input, so the conversions below are exact and in range.
  const double x = std::floor(mercatorColumn(lon, n));
  const double y = std::floor(mercatorRow(clampedLat, n));
  return TileCoordinates{static_cast<int>(x), static_cast<int>(y)};
}

std::optional<TileCoordinates> mapTileXYZ(int z, double lat, double lon) {
  if (!validZoom(z) || !std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
  const double clampedLat = std::clamp(lat, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
  const double clampedLon = std::clamp(lon, -180.0, 180.0);
  const double n = std::ldexp(1.0, z);
  // Longitude 180 projects to n, one past the last column, so it is pulled back to n - 1.
  const double x = std::clamp(std::floor(mercatorColumn(clampedLon, n)), 0.0, n - 1.0);
  const double y = std::clamp(std::floor(mercatorRow(clampedLat, n)), 0.0, n - 1.0);
  return TileCoordinates{static_cast<int>(x), static_cast<int>(y)};
}

TileFraction tileFrac(int x, int y, double lat, double lon, int zoom) {
  const double n = std::ldexp(1.0, zoom);
  return TileFraction{mercatorColumn(lon, n) - x, mercatorRow(lat, n) - y};
}

// Inverts mercatorRow: the exponentials spell out sinh(t), and the last factor turns radians into
// degrees. Row 8192 at zoom 14 gives t = 0, the equator.
double tileRowLatitude(long long y, int zoom) {
  const double n = std::ldexp(1.0, zoom);
  const double t = std::numbers::pi - 2.0 * std::numbers::pi * static_cast<double>(y) / n;
  return std::atan((std::exp(t) - std::exp(-t)) / 2.0) * 57.29577951308232;
}

double tileColumnLongitude(long long x, int zoom) {
  return static_cast<double>(x) / std::ldexp(1.0, zoom) * 360.0 - 180.0;
}

// Widened before subtracting. The floor at 0 matters to count(): a range inverted on both axes
// could otherwise multiply two negatives into a positive count.
int64_t TileRange::columns() const { return std::max<int64_t>(0, int64_t(northEast.x) - southWest.x + 1); }
int64_t TileRange::rows() const { return std::max<int64_t>(0, int64_t(southWest.y) - northEast.y + 1); }

bool TileRange::contains(TileCoordinates t) const {
  return t.x >= southWest.x && t.x <= northEast.x && t.y >= northEast.y && t.y <= southWest.y;
}

std::optional<TileRange> tileRangeInBounds(int z, double lat1, double lon1, double lat2, double lon2,
                                           TileGrid grid) {
  // min/max would silently drop a NaN given as the second corner.
  if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2)) {
    return std::nullopt;
  }
  const double south = std::min(lat1, lat2);
  const double north = std::max(lat1, lat2);
  const double west = std::min(lon1, lon2);
  const double east = std::max(lon1, lon2);
  // Half the extent caps the nudge, so the two corners of a very thin rectangle can meet but not
  // cross.
  const double m = south < north ? std::min((north - south) / 2.0, 1e-12) : 0.0;
  const double o = west < east ? std::min((east - west) / 2.0, 1e-12) : 0.0;
  const auto tileOf = grid == TileGrid::elevation ? &tileXYZ : &mapTileXYZ;
  const auto sw = tileOf(z, south + m, west + o);
  const auto ne = tileOf(z, north - m, east - o);
  if (!sw || !ne) return std::nullopt;
  return TileRange{*sw, *ne};
}

std::vector<TileCoordinates> tilesInRange(const TileRange& range) {
  std::vector<TileCoordinates> tiles;
  tiles.reserve(static_cast<size_t>(range.count()));
  range.forEach([&](TileCoordinates t) { tiles.push_back(t); });
  return tiles;
}
