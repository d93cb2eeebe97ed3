#pragma once
// Stores geo-fences in a running station's database as the station writes them (their
// polygon source and fence row), all in one transaction: thousands at once, from the
// window's `loaded` hook (FlightStationOptions), before the station's first load of its
// list.

#include <vector>

#include "kelvane/geofence/geo_fence.h"
#include "kelvane/storage/app_database.h"
#include "kelvane/storage/sqlite_database.h"
#include "testkit/station/flight_station.h"

inline Status storeFences(FlightStation& fs, const std::vector<GeoFence>& fences, int maxMs = 60000) {
  auto body = [&fences](SqlConnection& c) -> Result<int> {
    for (const GeoFence& f : fences) {
      Result<std::string> source = f.toPolygonSourceJson(0);
      if (!source.ok()) return source.error();
      Result<qint64> polygon = c.insert(QStringLiteral("INSERT INTO polygons (name, source, type) VALUES (?, ?, 1)"),
                                        {QString::fromStdString(f.name()), QString::fromStdString(*source)});
      if (!polygon.ok()) return polygon.error();
      Result<qint64> fence = c.insert(
          QStringLiteral("INSERT INTO geo_fences (polygon_id, fence_type, name, enabled) VALUES (?, ?, ?, 1)"),
          {*polygon, f.type() == ZoneType::restricted ? 1 : 0, QString::fromStdString(f.name())});
      if (!fence.ok()) return fence.error();
    }
    return 0;
  };
  auto db = fs.station->services().appDatabase().database();
  Result<int> stored = smtest::spun(db->transaction<int>(body, SqlTransactionMode::immediate), maxMs);
  if (!stored.ok()) return stored.error();
  return {};
}
