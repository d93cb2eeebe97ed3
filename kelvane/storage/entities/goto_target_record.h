#pragma once
// GotoTargetRecord: the last go-to target of one aircraft, one row of goto_targets.

#include "varsk_transport/records/entities.h"
#include "common/errors/result.h"
#include "kelvane/storage/sqlite_database.h"

struct GotoTargetRecord {
  NodeAddress nodeAddress;
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  double altitude = 0;   // metres, as the go-to service computed it

  bool operator==(const GotoTargetRecord&) const = default;

  // manet_address, latitude, longitude, altitude.
  SqlColumns toMap() const;
  // All four required: an integer address and three numbers (an integer is taken as a
  // real number); missing, NULL or text fails.
  static Result<GotoTargetRecord> fromMap(const SqlRow& row);
};
