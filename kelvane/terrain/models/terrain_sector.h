#pragma once
// TerrainSector: an area downloaded for offline use, every zoom-14 elevation tile of it
// and every base-map tile of both layers from zoom 8 to 17. Its edges are those of the
// zoom-14 tiles covering the selected area. Immutable; copyWith gives changed copies.
// Only finished sectors are stored (one row of terrain_sectors each); isDownloading is
// never stored and false for every loaded sector.

#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

struct TerrainSector {
  QString id;  // creation time in milliseconds since the epoch, in decimal
  double southLat = 0;
  double northLat = 0;
  double westLon = 0;
  double eastLon = 0;
  int zoom = 14;
  int64_t totalTiles = 0;
  int64_t downloadedTiles = 0;
  int64_t mapTotalTiles = 0;
  int64_t downloadedMapTiles = 0;
  bool isDownloading = false;
  QDateTime createdAt;  // local time

  bool operator==(const TerrainSector&) const = default;

  TerrainSector copyWith(int64_t downloaded, int64_t downloadedMap, std::optional<bool> downloading = {}) const;

  // (downloaded + downloaded map) / (total + map total), within [0, 1]; 0 without tiles.
  double progress() const;
  // 16 KB per elevation tile, 48 KB per map tile: "<k> KB" below 1024 KB, else
  // "<k / 1024 with one decimal> MB".
  QString sizeEstimateLabel() const;
  // "47.50°N–47.60°N, 8.30°E–8.40°E": south–north, west–east (en dashes).
  QString boundsLabel() const;

  // The row of terrain_sectors. Numbers of any kind are read as the field's type; NULL
  // or missing map-tile columns read as 0.
  static Result<TerrainSector> fromMap(const SqlRow& row);
  SqlColumns toMap() const;
};
