#pragma once
// Web-Mercator maths of the standard XYZ tile scheme.
//
// Two variants of the tile of a position: the elevation one (tileXYZ), which clamps the
// latitude to the projection's edge but neither the longitude nor the result (longitude
// 180 gives column 2^z, the latitude limits give rows -1 and 2^z), and the map-grid one
// (mapTileXYZ), which clamps both inputs and keeps the result on the 0..2^z-1 grid.
//
// Inputs that are not finite, lie outside [-90, 90] x [-180, 180], or a zoom outside
// 0..kMaxTileZoom are refused (none) before any conversion to an integer.

#include <cstdint>
#include <optional>
#include <vector>

inline constexpr double kMercatorLatitudeLimit = 85.05112878;
// Columns and rows stay within int at this zoom (2^30 plus the one-off edge rows).
inline constexpr int kMaxTileZoom = 30;

// A tile column and row of the elevation package.
struct TileCoordinates {
  int x = 0;
  int y = 0;
  bool operator==(const TileCoordinates&) const = default;
};

// A position inside a tile in tile widths from its west (fx) and north (fy) edge.
struct TileFraction {
  double fx = 0;
  double fy = 0;
};

// Finite, latitude within [-90, 90] and longitude within [-180, 180].
bool isValidPosition(double lat, double lon);

std::optional<TileCoordinates> tileXYZ(int z, double lat, double lon);
std::optional<TileCoordinates> mapTileXYZ(int z, double lat, double lon);

// Not clamped: at latitude 89 fy lies far outside 0..1.
TileFraction tileFrac(int x, int y, double lat, double lon, int zoom = 14);

// Latitude in degrees of the north edge of tile row y.
double tileRowLatitude(long long y, int zoom = 14);
// Longitude in degrees of the west edge of tile column x.
double tileColumnLongitude(long long x, int zoom = 14);

// The tiles of a rectangle: x from southWest.x to northEast.x, y from northEast.y to
// southWest.y, both inclusive; empty when inverted.
struct TileRange {
  TileCoordinates southWest;
  TileCoordinates northEast;

  int64_t columns() const;
  int64_t rows() const;
  int64_t count() const { return columns() * rows(); }
  bool contains(TileCoordinates t) const;
  // Every tile in order: column by column, north to south within a column.
  template <typename F>
  void forEach(F&& fn) const {
    for (int x = southWest.x; x <= northEast.x; ++x) {
      for (int y = northEast.y; y <= southWest.y; ++y) fn(TileCoordinates{x, y});
    }
  }
};

enum class TileGrid {
  elevation,  // tileXYZ
  map,        // mapTileXYZ
};

// The corners may be given in either order. An edge lying exactly on a tile boundary is
// nudged inwards by at most 1e-12 degree so it does not pull in the neighbouring tile.
std::optional<TileRange> tileRangeInBounds(int z, double lat1, double lon1, double lat2, double lon2,
                                           TileGrid grid = TileGrid::elevation);

std::vector<TileCoordinates> tilesInRange(const TileRange& range);
