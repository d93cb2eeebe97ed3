/*
 * Converts the flight rules to their row and back. fromMap takes its fallbacks from a
 * default-built FlightRules, so the default numbers stand only in the struct, and checks the
 * reader once after all columns are read. The geofence flag bypasses the reader's kind checks
 * through boolFromDb.
 */
#include "kelvane/storage/entities/flight_rules.h"

#include "kelvane/storage/entities/row_reader.h"

SqlColumns FlightRules::toMap() const {
  return {
      {QStringLiteral("id"), id},
      {QStringLiteral("safety_gap_meters"), safetyGapMeters},
      {QStringLiteral("default_wait_sec"), defaultWaitSec},
      {QStringLiteral("enable_geofence"), enableGeofence ? 1 : 0},
      {QStringLiteral("warning_distance_meters"), warningDistanceMeters},
      {QStringLiteral("updated_at"), updatedAt},
  };
}

bool FlightRules::boolFromDb(const QVariant& value) {
  if (isSqlNull(value)) return false;
  if (isSqlBool(value)) return value.toBool();
  if (isSqlNumber(value)) return value.toDouble() != 0.0;
  if (isSqlText(value)) {
    // " TRUE " is on after trimming and lower-casing; the text "1.0" is off, though the number 1.0
    // is on.
    QString t = value.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
  }
  return false;
}

Result<FlightRules> FlightRules::fromMap(const SqlRow& row) {
  RowReader r(row);
  FlightRules d;
  FlightRules f;
  f.id = r.int32Or("id", 1);
  f.safetyGapMeters = r.numberOr("safety_gap_meters", d.safetyGapMeters);
  f.defaultWaitSec = r.numberOr("default_wait_sec", d.defaultWaitSec);
  f.enableGeofence = boolFromDb(r.raw("enable_geofence"));
  f.warningDistanceMeters = r.numberOr("warning_distance_meters", d.warningDistanceMeters);
  f.updatedAt = r.textOr("updated_at", QString());
  if (r.failed()) return r.error();
  return f;
}
