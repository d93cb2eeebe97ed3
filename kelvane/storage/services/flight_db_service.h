#pragma once
// FlightDbService: one row of flights per flight, created at the start, closed at the
// end, read back by number. A read gives (flight or none, error or none) as
// Result<std::optional<Flight>>.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QString>

#include "common/async/completer.h"
#include "varsk_transport/records/entities.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/storage/sqlite_database.h"
#include "common/time/monotonic_clock.h"

class FlightDbService {
 public:
  // keptEndsPath: the file that keeps the ends the table could not take
  // (kept_flight_ends.h), beside the database; empty: they are kept in memory only, for
  // this run.
  explicit FlightDbService(std::shared_ptr<SqliteDatabase> db, Clock& clock, QString keptEndsPath = {})
      : _db(std::move(db)), _clock(&clock), _ends(std::make_shared<Ends>(Ends{std::move(keptEndsPath), {}, {}})) {}

  // Once, at start-up, before any flight is tracked: writes the ends kept from an earlier
  // run (a flight that ended while the disk was full ends when it ended, not now), and
  // makes the file ready at its full size while the disk has room. The rows an
  // aircraft's kept end closes are those it started by then; a flight still flying
  // since is left to the tracking. Ends that still cannot be written are kept and tried
  // again by the closes below, with their own times; the error is the answer.
  Task<Status> writeKeptFlightEnds();

  // Inserts (manet_address, started_at = now, ended_at = "", the ids as ascending JSON,
  // the distance or NULL) and gives the Flight with the new row id and the start time
  // taken here (not re-read from the text).
  Task<Result<std::optional<Flight>>> createFlight(NodeAddress address, std::set<qint64> loadedGeoFenceIds,
                                                   std::optional<double> warningDistanceMeters);
  // Sets ended_at = now where "id = ? AND ended_at = ?" (id, ""): an ended flight keeps
  // its end time. A failed finish is retried like a failed close below: not asked of
  // SQLite again within kRetryFailedCloseAfter, then with the end time of its first try.
  Task<Status> markFlightFinished(FlightId id);
  // Sets ended_at = now on every active flight of the aircraft that has a start time.
  // The flight tracking asks for this with every status that reports no flight, many
  // times a second. Once it has closed the aircraft's flights, no row of it can be active
  // again until a job is issued on the database (only a write opens one), so while none
  // has been the answer is success without asking SQLite: the same answer, the same rows.
  // A row opened by another process is not seen that way; SQLite is asked again once
  // kRecheckOutside has passed on the clock since it was last asked (or the clock was set
  // back).
  // A close that fails (a full disk, a read-only file) is not asked of SQLite again
  // until kRetryFailedCloseAfter has passed since it was tried: until then the answer is
  // the error it met. It is tried again, once per that time, until it succeeds, and the
  // rows it closes then get the end time of the first failed try (when the flight
  // ended), never one before a row's own start; a row started after that time gets the
  // time of the close that succeeds. A failed close, and its success later, are written
  // to the kept-ends file, so that a run that ends before the disk has room again loses
  // no end time.
  Task<Status> markActiveFlightsFinished(NodeAddress address);
  static constexpr Millis kRecheckOutside{1000};
  static constexpr Millis kRetryFailedCloseAfter{1000};
  // The row "id = ?" (limit 1), none when there is none.
  Task<Result<std::optional<Flight>>> getFlightById(FlightId id);

 private:
  // Per aircraft: when its flights were last all closed, as the database's job count
  // right after that UPDATE and the clock's time it was issued.
  struct Closed {
    uint64_t jobs;
    TimePoint at;
  };
  using ClosedFlights = std::map<uint32_t, Closed>;
  // Per aircraft: a close that has not succeeded yet, the end time it is to write, when
  // it was last tried and what that try met.
  struct FailedClose {
    TimePoint endedAt;
    TimePoint triedAt;
    ErrorPtr error;
  };
  // The ends not written yet: per aircraft (closes of its flights) and per flight number
  // (finishes of one flight), and the file that keeps them across runs.
  struct Ends {
    QString keptPath;
    std::map<uint32_t, FailedClose> closes;
    std::map<qint64, FailedClose> finishes;
  };
  static Task<Status> finishOne(Task<Result<qint64>> update, std::shared_ptr<SqliteDatabase> db,
                                std::shared_ptr<Ends> ends, qint64 id, FailedClose tried);
  struct CloseTry {
    uint32_t address;
    Closed issued;
    TimePoint endedAt;
  };
  static Task<Status> closeAll(Task<Result<qint64>> update, std::shared_ptr<SqliteDatabase> db,
                               std::shared_ptr<ClosedFlights> closed, std::shared_ptr<Ends> ends, CloseTry tried);
  static Task<Status> writeKept(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<Ends> ends, Clock* clock);
  // Writes the ends not written yet to the file, on the database's worker (after the
  // failed write that made one); a failure is logged.
  static Task<> keep(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<Ends> ends);

  std::shared_ptr<SqliteDatabase> _db;
  Clock* _clock;
  std::shared_ptr<ClosedFlights> _closed = std::make_shared<ClosedFlights>();
  std::shared_ptr<Ends> _ends;
};
