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

// Metres per degree of latitude on the sphere of the distances: a circle reaches no
// farther north or south of its centre than its radius over this.
constexpr double kMetresPerDegreeLatitude = kEarthRadiusMeters * kDegToRad;

// The box query. A row goes on to be read, and then to the exact test, when the box may
// hold any of it: a circle by its centre and radius (its stored ring is never read as
// its shape), a polygon by the box of its ring. A row the query cannot place goes on to
// be read too, so that one the reader refuses fails the load rather than a restricted
// fence going missing from what the aircraft is given: a source that is no JSON text,
// a row whose columns or source are not of the kinds the reader takes, a circle whose
// centre or radius is no number, a ring with no point or with a point that is no pair of
// numbers. (A readable row of those without geometry is then dropped by the exact test.)
// A coordinate that is missing or no number makes its ring's maximum a text ('' stands
// for one missing; text sorts above numbers), except true and false, which SQLite reads
// as 1 and 0: the ring's text is searched for them. Bound to south and north for the
// circles, then south, north and the longitude condition's west and east for the
// polygons.
QString withinRadiusSql(const GeoSearchBounds& box) {
  const QString columns = QStringLiteral(
      "fence_id, polygon_id, fence_type, fence_name, enabled, polygon_name, polygon_source, polygon_type");
  const auto coordinate = [](const char* index) {
    return QStringLiteral("COALESCE(CASE WHEN point.type = 'array' THEN json_extract(point.value, '$[%1]') END, '')")
        .arg(QLatin1String(index));
  };
  const QString lat = coordinate("1");
  const QString lon = coordinate("0");
  const QString ring = QStringLiteral("json_extract(fr.json_source, '$.coords[0]')");
  const QString metresPerDegree = QString::number(kMetresPerDegreeLatitude, 'g', 17);
  return "WITH fence_rows AS (SELECT " + kFenceColumns +
         ", CASE WHEN typeof(p.source) = 'text' AND json_valid(p.source) THEN p.source END AS json_source " +
         kFenceJoin +
         "), fence_bounds AS (SELECT fr.fence_id AS fence_id, fr.polygon_id AS polygon_id, "
         "fr.fence_type AS fence_type, fr.fence_name AS fence_name, fr.enabled AS enabled, "
         "fr.polygon_name AS polygon_name, fr.polygon_source AS polygon_source, fr.polygon_type AS polygon_type, "
         "(fr.json_source IS NULL OR typeof(fr.fence_id) <> 'integer' OR typeof(fr.polygon_id) <> 'integer' "
         "OR typeof(fr.fence_type) <> 'integer' OR typeof(fr.fence_name) <> 'text' "
         "OR json_type(fr.json_source) <> 'object' "
         "OR COALESCE(json_type(fr.json_source, '$.properties'), 'null') NOT IN ('object', 'null') "
         "OR COALESCE(json_type(fr.json_source, '$.fillColor'), 'null') NOT IN ('text', 'null')) AS misshapen, "
         "COALESCE(json_type(fr.json_source, '$.properties.isCircle') = 'true', 0) AS is_circle, "
         "(COALESCE(json_type(fr.json_source, '$.properties.center[0]'), '') IN ('integer', 'real') "
         "AND COALESCE(json_type(fr.json_source, '$.properties.center[1]'), '') IN ('integer', 'real') "
         "AND COALESCE(json_type(fr.json_source, '$.properties.radius'), '') IN ('integer', 'real')) "
         "AS circle_placeable, "
         "json_extract(fr.json_source, '$.properties.center[1]') AS centre_lat, "
         "json_extract(fr.json_source, '$.properties.radius') / " + metresPerDegree + " AS radius_deg, "
         "COALESCE(instr(" + ring + ", 'true') OR instr(" + ring + ", 'false'), 1) AS unplaceable, "
         "MIN(" + lat + ") AS min_lat, MAX(" + lat + ") AS max_lat, "
         "MIN(" + lon + ") AS min_lon, MAX(" + lon + ") AS max_lon "
         "FROM fence_rows fr LEFT JOIN json_each(fr.json_source, '$.coords[0]') AS point "
         "GROUP BY fr.fence_id) "
         "SELECT " + columns + " FROM fence_bounds WHERE misshapen "
         "OR (is_circle AND (NOT circle_placeable OR (centre_lat + radius_deg >= ? AND centre_lat - radius_deg <= ?))) "
         "OR (NOT is_circle AND (unplaceable OR typeof(max_lat) NOT IN ('integer', 'real') "
         "OR typeof(max_lon) NOT IN ('integer', 'real') OR (max_lat >= ? AND min_lat <= ?" +
         longitudeCondition(box) + "))) ORDER BY fence_id ASC";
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
  params << box.south << box.north << box.south << box.north;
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
