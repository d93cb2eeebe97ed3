#pragma once
// FlightRules: the pilot's safety settings, the row with id 1 of flight_rules. An
// immutable value (change a copy and save it); no equality of its own.

#include <QString>
#include <QVariant>

#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

struct FlightRules {
  int id = 1;
  double safetyGapMeters = 20.0;
  double defaultWaitSec = 300.0;
  bool enableGeofence = false;
  double warningDistanceMeters = 40.0;
  QString updatedAt;

  static FlightRules defaults() { return FlightRules{}; }

  // The six columns in table order, enable_geofence as 1 / 0.
  SqlColumns toMap() const;
  // Every column may be missing or NULL (the default then; id 1, updated_at empty);
  // another kind of value in id, a real-number column or updated_at fails the read.
  // enable_geofence never fails: see boolFromDb.
  static Result<FlightRules> fromMap(const SqlRow& row);

  // Missing / NULL: off; a bool: itself; a number: on when not 0; text: on when,
  // trimmed and lower-cased, it is "1" or "true"; anything else: off.
  static bool boolFromDb(const QVariant& value);
};
