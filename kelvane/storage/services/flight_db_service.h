#pragma once
// FlightDbService: one row of flights per flight, created at the start, closed at the
// end, read back by number. A read gives (flight or none, error or none) as
// Result<std::optional<Flight>>.

#include <memory>
#include <optional>
#include <set>

#include "common/async/completer.h"
#include "varsk_transport/records/entities.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

class FlightDbService {
 public:
  explicit FlightDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock)
      : _db(std::move(db)), _clock(&clock) {}

  // Inserts (manet_address, started_at = now, ended_at = "", the ids as ascending JSON,
  // the distance or NULL) and gives the Flight with the new row id and the start time
  // taken here (not re-read from the text).
  Task<Result<std::optional<Flight>>> createFlight(NodeAddress address, std::set<qint64> loadedGeoFenceIds,
                                                   std::optional<double> warningDistanceMeters);
  // Sets ended_at = now where "id = ? AND ended_at = ?" (id, ""): an ended flight keeps
  // its end time.
  Task<Status> markFlightFinished(FlightId id);
  // Sets ended_at = now on every active flight of the aircraft that has a start time.
  Task<Status> markActiveFlightsFinished(NodeAddress address);
  // The row "id = ?" (limit 1), none when there is none.
  Task<Result<std::optional<Flight>>> getFlightById(FlightId id);

 private:
  std::shared_ptr<SqliteDatabase> _db;
  Clock* _clock;
};
