/*
 * Converts a downloaded sector to and from its database row and derives its progress and display
 * texts. fromMap reads the columns through one RowReader and asks it for failure once, after the
 * last read, before the values are range-checked and used. toMap writes the same column names, so
 * a column renamed in one must be renamed in the other.
 */
#include "kelvane/terrain/models/terrain_sector.h"

#include <algorithm>
#include <cmath>

#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/entities/row_reader.h"

namespace {

// The sign becomes the letter: -8.3 with 'E' and 'W' gives "8.30°W", and zero takes the positive
// letter.
QString edgeLabel(double value, char positive, char negative) {
  return QString::number(std::abs(value), 'f', 2) + QChar(0x00B0) + QLatin1Char(value >= 0 ? positive : negative);
}

// A column that may hold an integer or a real number, taken as an integer (truncated).
int64_t wholeNumber(RowReader& reader, const char* column, bool required) {
  if (!required && (!reader.has(column) || isSqlNull(reader.raw(column)))) return 0;
  const QVariant raw = reader.raw(column);
  // Integers are returned directly, since a detour through double would lose digits above 2^53.
  // Real numbers drop their fraction: 14.9 gives 14.
  if (isSqlInteger(raw)) return raw.toLongLong();
  const double v = reader.number(column);
  if (reader.failed()) return 0;
  // Outside this range the conversion would be undefined.
  if (!std::isfinite(v) || std::abs(v) > 9.0e18) {
    reader.fail(QStringLiteral("Column '%1' is out of range").arg(QLatin1String(column)));
    return 0;
  }
  return static_cast<int64_t>(v);
}

}  // namespace

TerrainSector TerrainSector::copyWith(int64_t downloaded, int64_t downloadedMap, std::optional<bool> downloading) const {
  TerrainSector copy = *this;
  copy.downloadedTiles = downloaded;
  copy.downloadedMapTiles = downloadedMap;
  // An empty downloading keeps the present flag; the two counts are always replaced.
  if (downloading) copy.isDownloading = *downloading;
  return copy;
}

double TerrainSector::progress() const {
  // Added as doubles, so large counts cannot overflow an integer sum. Totals of 100 and 300 with
  // 50 and 150 downloaded give 0.5.
  const double total = double(totalTiles) + double(mapTotalTiles);
  if (total < 1) return 0;
  return std::clamp((double(downloadedTiles) + double(downloadedMapTiles)) / total, 0.0, 1.0);
}

QString TerrainSector::sizeEstimateLabel() const {
  // 10 elevation and 20 map tiles make 160 + 960 = 1120 KB, shown as "1.1 MB".
  const int64_t kilobytes = totalTiles * 16 + mapTotalTiles * 48;
  if (kilobytes < 1024) return QString::number(kilobytes) + QStringLiteral(" KB");
  return QString::number(double(kilobytes) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString TerrainSector::boundsLabel() const {
  const QChar dash(0x2013);
  return edgeLabel(southLat, 'N', 'S') + dash + edgeLabel(northLat, 'N', 'S') + QStringLiteral(", ") +
         edgeLabel(westLon, 'E', 'W') + dash + edgeLabel(eastLon, 'E', 'W');
}

Result<TerrainSector> TerrainSector::fromMap(const SqlRow& row) {
  RowReader r(row);
  TerrainSector s;
  s.id = r.text("id");
  s.southLat = r.number("south_lat");
  s.northLat = r.number("north_lat");
  s.westLon = r.number("west_lon");
  s.eastLon = r.number("east_lon");
  const int64_t zoom = wholeNumber(r, "zoom", true);
  s.totalTiles = wholeNumber(r, "total_tiles", true);
  s.downloadedTiles = wholeNumber(r, "downloaded_tiles", true);
  s.mapTotalTiles = wholeNumber(r, "map_total_tiles", false);
  s.downloadedMapTiles = wholeNumber(r, "downloaded_map_tiles", false);
  const QString created = r.text("created_at");
  // Must come before the checks below: wholeNumber gives 0 for a failed read, which would pass as
  // a valid zoom.
  if (r.failed()) return r.error();
  // Checked while still 64 bits wide, so the cast to int below cannot change the value.
  if (zoom < 0 || zoom > 63) return makeInternalError("Column 'zoom' is out of range");
  s.zoom = static_cast<int>(zoom);
  const auto createdAt = parseIsoDateTime(created);
  if (!createdAt) return makeInternalError("Column 'created_at' is not an ISO 8601 date-time");
  s.createdAt = *createdAt;
  s.isDownloading = false;
  return s;
}

// isDownloading is left out, and fromMap sets it to false. The qint64 casts pick one QVariant
// constructor on platforms where int64_t is long, which would otherwise be ambiguous.
SqlColumns TerrainSector::toMap() const {
  return {
      {QStringLiteral("id"), id},
      {QStringLiteral("south_lat"), southLat},
      {QStringLiteral("north_lat"), northLat},
      {QStringLiteral("west_lon"), westLon},
      {QStringLiteral("east_lon"), eastLon},
      {QStringLiteral("zoom"), zoom},
      {QStringLiteral("total_tiles"), qint64(totalTiles)},
      {QStringLiteral("downloaded_tiles"), qint64(downloadedTiles)},
      {QStringLiteral("map_total_tiles"), qint64(mapTotalTiles)},
      {QStringLiteral("downloaded_map_tiles"), qint64(downloadedMapTiles)},
      {QStringLiteral("created_at"), isoLocalText(createdAt)},
  };
}
