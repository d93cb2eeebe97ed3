#include "kelvane/geofence/geo_fence_db_service.h"

#include <chrono>

#include "geo/src/geo_geometry.h"
#include "geo/src/geo_search_bounds.h"
#include "kelvane/storage/sql_value.h"

namespace {

const QString kFenceColumns = QStringLiteral(
    "gf.id AS fence_id, gf.polygon_id AS polygon_id, gf.fence_type AS fence_type, gf.name AS fence_name, "
    "gf.enabled AS enabled, p.name AS polygon_name, p.source AS polygon_source, p.type AS polygon_type");
const QString kFenceJoin = QStringLiteral("FROM geo_fences gf JOIN polygons p ON p.id = gf.polygon_id WHERE gf.enabled = 1");

QString loadAllSql() { return "SELECT " + kFenceColumns + " " + kFenceJoin + " ORDER BY gf.id ASC"; }

// The longitude part of the box test, bound to west then east. A box across ±180°
// (west > east) takes fences reaching past either edge; a box round a pole has no
// longitude bound at all. A ring whose stored longitudes span more than half a turn lies
// across ±180° (or round a pole): its minimum and maximum are the wrong way round as a
// range, so it always goes on to the exact test.
QString longitudeCondition(const GeoSearchBounds& box) {
  if (box.allLongitudes()) return {};
  return box.west > box.east ? QStringLiteral(" AND (max_lon - min_lon > 180 OR max_lon >= ? OR min_lon <= ?)")
                             : QStringLiteral(" AND (max_lon - min_lon > 180 OR (max_lon >= ? AND min_lon <= ?))");
}

// A source that is no text has no ring to bound, yet it must not drop out of the list
// unseen: the row goes on to be read, and fails the load as any unreadable row does,
// rather than a restricted fence going missing from what the aircraft is given.
QString withinRadiusSql(const GeoSearchBounds& box) {
  const QString columns = QStringLiteral(
      "fence_id, polygon_id, fence_type, fence_name, enabled, polygon_name, polygon_source, polygon_type");
  return "WITH fence_rows AS (SELECT " + kFenceColumns + " " + kFenceJoin +
         "), fence_bounds AS (SELECT fr.fence_id AS fence_id, fr.polygon_id AS polygon_id, "
         "fr.fence_type AS fence_type, fr.fence_name AS fence_name, fr.enabled AS enabled, "
         "fr.polygon_name AS polygon_name, fr.polygon_source AS polygon_source, fr.polygon_type AS polygon_type, "
         "MIN(CAST(json_extract(point.value, '$[1]') AS REAL)) AS min_lat, "
         "MAX(CAST(json_extract(point.value, '$[1]') AS REAL)) AS max_lat, "
         "MIN(CAST(json_extract(point.value, '$[0]') AS REAL)) AS min_lon, "
         "MAX(CAST(json_extract(point.value, '$[0]') AS REAL)) AS max_lon "
         "FROM fence_rows fr LEFT JOIN json_each(json_extract(fr.polygon_source, '$.coords[0]')) AS point "
         "GROUP BY fr.fence_id) "
         "SELECT " + columns + " FROM fence_bounds WHERE typeof(polygon_source) <> 'text' OR (min_lat IS NOT NULL " +
         "AND max_lat >= ? AND min_lat <= ?" + longitudeCondition(box) + ") ORDER BY fence_id ASC";
}

Result<GeoFence> readRow(const SqlRow& row) {
  const QVariant id = row.value("fence_id");
  const QVariant polygonId = row.value("polygon_id");
  const QVariant type = row.value("fence_type");
  const QVariant name = row.value("fence_name");
  const QVariant source = row.value("polygon_source");
  if (!isSqlInteger(id) || !isSqlInteger(polygonId) || !isSqlInteger(type) || !isSqlText(name) ||
      !isSqlText(source)) {
    return makeInternalError("Invalid geo-fence row: fence_id " + sqlKindName(id).toStdString() + ", polygon_id " +
                             sqlKindName(polygonId).toStdString() + ", fence_type " + sqlKindName(type).toStdString() +
                             ", fence_name " + sqlKindName(name).toStdString() + ", polygon_source " +
                             sqlKindName(source).toStdString());
  }
  return GeoFence::fromPolygonSourceJson(id.toLongLong(), name.toString().toStdString(), polygonId.toLongLong(),
                                         source.toString().toStdString(), type.toLongLong());
}

// The row's failure, made to name the fence so the log points at the row to mend.
Result<GeoFence> rowToFence(const SqlRow& row) {
  Result<GeoFence> fence = readRow(row);
  if (fence.ok()) return fence;
  const auto* internal = dynamic_cast<const InternalError*>(fence.error().get());
  const QVariant name = row.value("fence_name");
  std::string what = "Geo-fence " + row.value("fence_id").toString().toStdString();
  if (isSqlText(name)) what += " \"" + name.toString().toStdString() + "\"";
  return makeInternalError(what + " cannot be read: " + (internal ? internal->message() : fence.error()->format()),
                           internal ? internal->stackTrace() : std::string());
}

Result<std::vector<GeoFence>> rowsToFences(const SqlRows& rows) {
  std::vector<GeoFence> fences;
  fences.reserve(size_t(rows.size()));
  for (const SqlRow& row : rows) {
    Result<GeoFence> f = rowToFence(row);
    if (!f.ok()) return f.error();
    fences.push_back(std::move(f).value());
  }
  return fences;
}

// The loads read their rows into fences on the database worker, where they are queried:
// thousands of stored rings read on the event loop would hold it (and the link's
// heartbeat with it) for seconds.
Task<Result<std::vector<GeoFence>>> loadAllOn(std::shared_ptr<SqliteDatabase> db) {
  return db->run<std::vector<GeoFence>>([](SqlConnection& c) -> Result<std::vector<GeoFence>> {
    Result<SqlRows> rows = c.query(loadAllSql());
    if (!rows.ok()) return rows.error();
    return rowsToFences(*rows);
  });
}

Result<GeoFenceLoad> readableFences(const SqlRows& rows) {
  GeoFenceLoad load;
  for (const SqlRow& row : rows) {
    Result<GeoFence> f = rowToFence(row);
    if (f.ok()) {
      load.fences.push_back(std::move(f).value());
    } else {
      const QVariant name = row.value("fence_name");
      load.unreadable.push_back(UnreadableGeoFence{
          row.value("fence_id").toLongLong(),
          isSqlText(name) ? std::optional<std::string>(name.toString().toStdString()) : std::nullopt, f.error()});
    }
  }
  return load;
}

Task<Result<GeoFenceLoad>> loadReadableOn(std::shared_ptr<SqliteDatabase> db) {
  return db->run<GeoFenceLoad>([](SqlConnection& c) -> Result<GeoFenceLoad> {
    Result<SqlRows> rows = c.query(loadAllSql());
    if (!rows.ok()) return rows.error();
    return readableFences(*rows);
  });
}

Task<Result<std::vector<GeoFence>>> loadWithinRadiusOn(std::shared_ptr<SqliteDatabase> db, LatLng position) {
  const GeoSearchBounds box = GeoSearchBounds::around(position);
  const QString sql = withinRadiusSql(box);
  QVariantList params;
  params << box.south << box.north;
  if (!box.allLongitudes()) params << box.west << box.east;
  return db->run<std::vector<GeoFence>>([sql, params, position](SqlConnection& c) -> Result<std::vector<GeoFence>> {
    Result<SqlRows> rows = c.query(sql, params);
    if (!rows.ok()) return rows.error();
    Result<std::vector<GeoFence>> fences = rowsToFences(*rows);
    if (!fences.ok()) return fences.error();
    std::vector<GeoFence> near;
    for (GeoFence& f : *fences) {
      if (GeoFenceDbService::fenceIntersectsRadius(f, position)) near.push_back(std::move(f));
    }
    return near;
  });
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
qint64 fenceTypeNumber(ZoneType t) { return t == ZoneType::restricted ? 1 : 0; }

// Runs on the database worker inside one transaction.
Result<GeoFence> upsertBody(SqlConnection& c, const GeoFence& fence, int64_t dateMillis) {
  Result<std::string> firstSource = fence.toPolygonSourceJson(dateMillis);
  if (!firstSource.ok()) return firstSource.error();
  int64_t polygonId = fence.polygonId();
  if (polygonId == 0) {
    Result<qint64> id = c.insert(QStringLiteral("INSERT INTO polygons (name, source, type) VALUES (?, ?, 1)"),
                                 {qs(fence.name()), qs(*firstSource)});
    if (!id.ok()) return id.error();
    polygonId = *id;
  } else {
    Result<qint64> changed =
        c.update(QStringLiteral("UPDATE OR REPLACE polygons SET name = ?, source = ?, type = 1 WHERE id = ?"),
                 {qs(fence.name()), qs(*firstSource), qlonglong(polygonId)});
    if (!changed.ok()) return changed.error();
    if (*changed == 0) return makeInternalError("Geo-fence polygon " + std::to_string(polygonId) + " does not exist");
  }

  const GeoFence withPolygon = fence.copyWith({.polygonId = polygonId});
  Result<std::string> source = withPolygon.toPolygonSourceJson(dateMillis);
  if (!source.ok()) return source.error();
  Result<qint64> sourceChanged =
      c.update(QStringLiteral("UPDATE polygons SET source = ? WHERE id = ?"), {qs(*source), qlonglong(polygonId)});
  if (!sourceChanged.ok()) return sourceChanged.error();

  if (fence.id() == 0) {
    Result<qint64> id = c.insert(
        QStringLiteral("INSERT INTO geo_fences (polygon_id, fence_type, name, enabled) VALUES (?, ?, ?, 1)"),
        {qlonglong(polygonId), fenceTypeNumber(fence.type()), qs(fence.name())});
    if (!id.ok()) return id.error();
    return withPolygon.copyWith({.id = int64_t(*id)});
  }
  Result<qint64> changed = c.update(
      QStringLiteral("UPDATE OR REPLACE geo_fences SET polygon_id = ?, fence_type = ?, name = ?, enabled = 1 "
                     "WHERE id = ?"),
      {qlonglong(polygonId), fenceTypeNumber(fence.type()), qs(fence.name()), qlonglong(fence.id())});
  if (!changed.ok()) return changed.error();
  if (*changed == 0) return makeInternalError("Geo-fence " + std::to_string(fence.id()) + " does not exist");
  return withPolygon;
}

Result<Unit> removeBody(SqlConnection& c, int64_t fenceId) {
  Result<SqlRows> rows =
      c.query(QStringLiteral("SELECT polygon_id FROM geo_fences WHERE id = ? LIMIT 1"), {qlonglong(fenceId)});
  if (!rows.ok()) return rows.error();
  if (Status s = c.execute(QStringLiteral("DELETE FROM geo_fences WHERE id = ?"), {qlonglong(fenceId)}); !s.ok()) {
    return s.error();
  }
  if (!rows->isEmpty()) {
    const QVariant polygonId = rows->first().value("polygon_id");
    if (!isSqlNull(polygonId)) {
      if (Status s = c.execute(QStringLiteral("DELETE FROM polygons WHERE id = ?"), {polygonId}); !s.ok()) {
        return s.error();
      }
    }
  }
  return Unit{};
}

Task<Status> removeOn(std::shared_ptr<SqliteDatabase> db, int64_t fenceId) {
  Result<Unit> r = co_await db->transaction<Unit>(
      [fenceId](SqlConnection& c) { return removeBody(c, fenceId); }, SqlTransactionMode::immediate);
  if (!r.ok()) co_return r.error();
  co_return Status{};
}

}  // namespace

GeoFenceDbService::GeoFenceDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock)
    : _db(std::move(db)), _clock(clock) {}

Task<Result<std::vector<GeoFence>>> GeoFenceDbService::loadAll() { return loadAllOn(_db); }

Task<Result<GeoFenceLoad>> GeoFenceDbService::loadReadable() { return loadReadableOn(_db); }

Task<Result<std::vector<GeoFence>>> GeoFenceDbService::loadWithinRadius(LatLng position) {
  return loadWithinRadiusOn(_db, position);
}

Task<Result<GeoFence>> GeoFenceDbService::upsert(GeoFence fence) {
  const int64_t dateMillis =
      std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now().time_since_epoch()).count();
  return _db->transaction<GeoFence>(
      [fence = std::move(fence), dateMillis](SqlConnection& c) { return upsertBody(c, fence, dateMillis); },
      SqlTransactionMode::immediate);
}

Task<Status> GeoFenceDbService::remove(int64_t fenceId) { return removeOn(_db, fenceId); }

bool GeoFenceDbService::fenceIntersectsRadius(const GeoFence& fence, LatLng p) {
  if (!fence.hasGeometry()) return false;
  if (const auto* c = fence.circle()) {
    return GeoGeometry::haversineDistanceMeters(p, c->center()) <= c->radiusMeters() + kSearchDistanceMeters;
  }
  const auto& points = fence.polygon()->points();
  if (GeoGeometry::pointInPolygon(p, points)) return true;
  for (const LatLng& v : points) {
    if (GeoGeometry::haversineDistanceMeters(p, v) <= kSearchDistanceMeters) return true;
  }
  const GeoLocalProjection projection = GeoLocalProjection::fromOrigin(p);
  const GeoXY origin = projection.toXY(p);
  const double metresPerRadianEast = kEarthRadiusMeters * projection.cosOriginLat();
  for (size_t i = 0; i < points.size(); ++i) {
    const LatLng& from = points[i];
    const LatLng& to = points[(i + 1) % points.size()];
    // The edge runs the short way round from its first end, as the rule set draws it; each
    // end wrapped about the position on its own would make an edge that crosses the
    // meridian opposite the position span the whole plane, passing by the position.
    const GeoXY a = projection.toXY(from);
    const GeoXY b(a.x() + GeoGeometry::longitudeDeltaDeg(from.longitude, to.longitude) * kDegToRad * metresPerRadianEast,
                  a.y() + (to.latitude - from.latitude) * kDegToRad * kEarthRadiusMeters);
    if (GeoGeometry::distanceFromPointToSegmentXY(origin, a, b) <= kSearchDistanceMeters) return true;
  }
  return false;
}
