/*
 * Turns a row of flights into a Flight, and a list of ids into the JSON text stored for it.
 * fromMap reads the columns through one RowReader and stops at its first error, then parses the
 * loosely stored values: start time, id list and warning distance. After that check only a
 * distance text that is not a number can still fail the read.
 */
#include "kelvane/storage/entities/flight.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>

#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/entities/row_reader.h"

namespace {

std::vector<qint64> idsFromJson(const QString& text) {
  std::vector<qint64> out;
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return out;
  for (const QJsonValue& v : doc.array()) {
    // Each element is judged alone: [3, "4", 5.9] gives 3 and 5.
    if (!v.isDouble()) continue;
    double d = std::trunc(v.toDouble());
    // Integers beyond the 64-bit range have no id form; they are skipped like non-numbers.
    if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) continue;
    out.push_back(static_cast<qint64>(d));
  }
  return out;
}

}  // namespace

QString Flight::geoFenceIdsJson(std::vector<qint64> ids) {
  // The list is a copy, so sorting leaves the caller's order alone; duplicates stay.
  std::sort(ids.begin(), ids.end());
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  return QStringLiteral("[") + parts.join(QLatin1Char(',')) + QStringLiteral("]");
}

Result<Flight> Flight::fromMap(const SqlRow& row) {
  RowReader r(row);
  Flight f;
  f.id = FlightId{r.integer("id")};
  (void)r.integer("manet_address");
  (void)r.textOr("ended_at", QString());
  QString started = r.textOr("started_at", QString());
  QString ids = r.textOr("loaded_geo_fence_ids", QStringLiteral("[]"));
  if (r.failed()) return r.error();
  if (!started.isEmpty()) f.startedAt = parseIsoDateTime(started);
  f.loadedGeoFenceIds = idsFromJson(ids);

  // Read raw because numberOr would fail on a distance stored as text.
  QVariant distance = r.raw("loaded_geo_fence_warning_distance_meters");
  if (isSqlNumber(distance)) {
    f.loadedGeoFenceWarningDistanceMeters = distance.toDouble();
  } else if (isSqlText(distance) && !distance.toString().isEmpty()) {
    bool ok = false;
    double d = distance.toString().toDouble(&ok);
    if (!ok) return makeInternalError("Column 'loaded_geo_fence_warning_distance_meters' is not a number");
    f.loadedGeoFenceWarningDistanceMeters = d;
  }
  return f;
}
