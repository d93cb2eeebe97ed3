#pragma once
// FlightId and Flight: one row of flights as the services and screens see it. A flight
// is active while its ended_at is the empty text; rows are never deleted.

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

// The flights table's row id, sent with the arm command and reported by the aircraft.
struct FlightId {
  qint64 value = 0;
  bool operator==(const FlightId&) const = default;
  // "FlightId(value: <n>)"
  std::string toString() const { return "FlightId(value: " + std::to_string(value) + ")"; }
};

struct Flight {
  FlightId id;
  std::optional<QDateTime> startedAt;
  std::vector<qint64> loadedGeoFenceIds;  // ascending as stored
  std::optional<double> loadedGeoFenceWarningDistanceMeters;

  // id: an integer (required); manet_address: an integer (required, not held);
  // ended_at: text or NULL (not held).
  // started_at: NULL, "" or text that does not parse -> none; other kinds fail.
  // loaded_geo_fence_ids: NULL reads as "[]"; JSON text of a list gives its numeric
  //   elements as integers (reals truncated toward zero), others skipped; text that is
  //   not JSON or not a list gives the empty list; other kinds fail.
  // loaded_geo_fence_warning_distance_meters: NULL -> none; a number -> itself; non-empty
  //   text parsed as a real number (failing when it is not one); anything else -> none.
  static Result<Flight> fromMap(const SqlRow& row);

  // The JSON text stored for a list of ids: ascending, no blanks ("[]" when empty).
  static QString geoFenceIdsJson(std::vector<qint64> ids);
};
