/*
 * Builds the SQL for the flights and goto_targets rows and runs it through the database as awaited
 * tasks. An end time the table refuses is remembered in the shared Ends maps and mirrored by keep
 * to the kept-ends file; the next finish or close reads those maps first, to answer from memory or
 * to retry with the remembered time. The static coroutines hold the database and the maps by
 * shared pointer, so they use no service object after an await. writeKeptFlightEnds has to run
 * before the first close, because keep overwrites the whole file from the maps.
 */
#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/goto_target_db_service.h"

#include <vector>

#include "common/logger/logger.h"
#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/services/db_service_helpers.h"
#include "kelvane/storage/services/kept_flight_ends.h"

namespace {

// This and failedAgain give callers that are not coroutines themselves a Task for an answer they
// already have, without a job on the database.
Task<Status> closedAlready() { co_return Status::success(); }
Task<Status> failedAgain(ErrorPtr error) { co_return error; }

// Takes the flight by value so that it lives in the coroutine's frame while the insert runs; the
// insert's result becomes the flight's id.
Task<Result<std::optional<Flight>>> created(Task<Result<qint64>> insert, Flight flight) {
  Result<qint64> id = co_await std::move(insert);
  if (!id.ok()) co_return id.error();
  flight.id = FlightId{id.value()};
  co_return std::optional<Flight>(std::move(flight));
}

}  // namespace

Task<Result<std::optional<Flight>>> FlightDbService::createFlight(NodeAddress address, std::set<qint64> loadedGeoFenceIds,
                                                                  std::optional<double> warningDistanceMeters) {
  TimePoint now = _clock->now();
  // The set iterates in ascending order, so 7 and 2 are stored as 2, 7 in both the row and the
  // returned Flight.
  std::vector<qint64> sorted(loadedGeoFenceIds.begin(), loadedGeoFenceIds.end());
  Flight flight;
  flight.startedAt = localDateTime(now);
  flight.loadedGeoFenceIds = sorted;
  flight.loadedGeoFenceWarningDistanceMeters = warningDistanceMeters;
  // ended_at gets the same text that the closing UPDATEs compare it with; change one without the
  // others and open flights are no longer found.
  SqlColumns row = {
      {QStringLiteral("manet_address"), qint64(address.value())},
      {QStringLiteral("started_at"), isoLocalText(now)},
      {QStringLiteral("ended_at"), QString(QLatin1String(""))},
      {QStringLiteral("loaded_geo_fence_ids"), Flight::geoFenceIdsJson(sorted)},
      {QStringLiteral("loaded_geo_fence_warning_distance_meters"),
       warningDistanceMeters ? QVariant(*warningDistanceMeters) : QVariant()},
  };
  return created(_db->insertRow(QStringLiteral("flights"), row), std::move(flight));
}

Task<Status> FlightDbService::markFlightFinished(FlightId id) {
  const TimePoint now = _clock->now();
  std::optional<TimePoint> endedAt;
  // A failed finish is answered from memory for a while: tried at 10.0 s, a call at 10.4 s gets
  // the stored error, one at 11.0 s goes to SQLite. A negative interval (clock set back) or a
  // closed database also goes to the database.
  if (auto failed = _ends->finishes.find(id.value); failed != _ends->finishes.end()) {
    const Micros since = now - failed->second.triedAt;
    if (!_db->isClosed() && since >= Micros(0) && since < kRetryFailedCloseAfter)
      return failedAgain(failed->second.error);
    endedAt = failed->second.endedAt;
  }
  const TimePoint end = endedAt.value_or(now);
  // The last condition makes a repeated finish match no row, which still counts as success. MAX
  // keeps the end from falling before the start when the clock was set back during the flight.
  Task<Result<qint64>> update =
      _db->update(QStringLiteral("UPDATE flights SET ended_at = MAX(?, started_at) WHERE id = ? AND ended_at = ?"),
                  {isoLocalText(end), id.value, QString(QLatin1String(""))});
  // Carries the end of the first failed try but the time of this one, so repeated failures move
  // only triedAt.
  return finishOne(std::move(update), _db, _ends, id.value, FailedClose{end, now, nullptr});
}

Task<Status> FlightDbService::finishOne(Task<Result<qint64>> update, std::shared_ptr<SqliteDatabase> db,
                                        std::shared_ptr<Ends> ends, qint64 id, FailedClose tried) {
  Result<qint64> r = co_await std::move(update);
  if (!r.ok()) {
    tried.error = r.error();
    // Has to be read before the assignment below creates the entry. Only a first failure writes
    // the file: a retry brings the end already stored there, and triedAt and the error are not in
    // the file.
    const bool first = !ends->finishes.contains(id);
    ends->finishes[id] = tried;
    if (first) {
      Task<> keeping = keep(db, ends);
      co_await std::move(keeping);
    }
    co_return r.error();
  }
  // An entry here means an earlier try failed, so the file is rewritten without it; a finish that
  // succeeds at once costs no file write.
  if (ends->finishes.erase(id) > 0) {
    Task<> keeping = keep(db, ends);
    co_await std::move(keeping);
  }
  co_return Status::success();
}

Task<Status> FlightDbService::markActiveFlightsFinished(NodeAddress address) {
  const TimePoint now = _clock->now();
  std::optional<TimePoint> endedAt;
  if (auto failed = _ends->closes.find(address.value()); failed != _ends->closes.end()) {
    const Micros since = now - failed->second.triedAt;
    if (!_db->isClosed() && since >= Micros(0) && since < kRetryFailedCloseAfter)
      return failedAgain(failed->second.error);
    endedAt = failed->second.endedAt;
  }
  if (auto known = _closed->find(address.value()); known != _closed->end()) {
    // The clock is the wall clock: one set back asks SQLite again too.
    const Micros since = now - known->second.at;
    if (!_db->isClosed() && known->second.jobs == _db->jobsIssued() && since >= Micros(0) && since < kRecheckOutside)
      return closedAlready();
    // Forgotten before the UPDATE is issued; closeAll puts it back only if that UPDATE succeeds
    // and no other job came in between.
    _closed->erase(known);
  }
  // Say a close failed at 10:00:00 and is retried at 10:00:05: a row started at 09:50:00 ends at
  // 10:00:00, one started at 10:00:03 ends at 10:00:05. The outer MAX matters only for the second
  // kind, when the clock now reads earlier than the row's start.
  const TimePoint end = endedAt.value_or(now);
  // A row started after the end of a close that failed is a later flight: it ends now.
  Task<Result<qint64>> update = _db->update(
      QStringLiteral("UPDATE flights SET ended_at = MAX(CASE WHEN started_at <= ?1 THEN ?1 ELSE ?2 END, started_at) "
                     "WHERE manet_address = ?3 AND started_at != ?4 AND ended_at = ?4"),
      {isoLocalText(end), isoLocalText(now), qint64(address.value()), QString(QLatin1String(""))});
  // The job count is read after the UPDATE was issued, so it includes it: 41 here and still 41 on
  // completion means nothing followed. Reading it earlier would make the comparison in closeAll
  // fail.
  return closeAll(std::move(update), _db, _closed, _ends, CloseTry{address.value(), Closed{_db->jobsIssued(), now}, end});
}

Task<Status> FlightDbService::closeAll(Task<Result<qint64>> update, std::shared_ptr<SqliteDatabase> db,
                                       std::shared_ptr<ClosedFlights> closed, std::shared_ptr<Ends> ends,
                                       CloseTry tried) {
  Result<qint64> r = co_await std::move(update);
  if (!r.ok()) {
    const bool first = !ends->closes.contains(tried.address);
    ends->closes[tried.address] = FailedClose{tried.endedAt, tried.issued.at, r.error()};
    if (first) {
      Task<> keeping = keep(db, ends);
      co_await std::move(keeping);
    }
    co_return r.error();
  }
  // Noted now because the erase removes the only sign in memory that the file still lists this
  // end.
  const bool wasKept = ends->closes.erase(tried.address) > 0;
  // Known closed only while nothing has been issued after this UPDATE: a job issued
  // meanwhile may have opened a row that this UPDATE, done before it, did not see.
  if (db->jobsIssued() == tried.issued.jobs) (*closed)[tried.address] = tried.issued;
  if (wasKept) {
    Task<> keeping = keep(db, ends);
    co_await std::move(keeping);
  }
  co_return Status::success();
}

Task<Status> FlightDbService::writeKeptFlightEnds() { return writeKept(_db, _ends, _clock); }

Task<Status> FlightDbService::writeKept(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<Ends> ends, Clock* clock) {
  if (ends->keptPath.isEmpty()) co_return Status::success();
  const QString path = ends->keptPath;
  // Read, and made at its full size while there is room for it.
  Task<Result<std::vector<KeptFlightEnd>>> loading =
      db->run<std::vector<KeptFlightEnd>>([path](SqlConnection&) -> Result<std::vector<KeptFlightEnd>> {
        Result<std::vector<KeptFlightEnd>> kept = loadKeptFlightEnds(path);
        // No file, or one without a readable end, is written out as header and blanks, which
        // claims its space early.
        if (kept.ok() && kept->empty()) {
          if (Status made = saveKeptFlightEnds(path, {}); !made.ok()) return made.error();
        }
        return kept;
      });
  Result<std::vector<KeptFlightEnd>> loaded = co_await std::move(loading);
  if (!loaded.ok()) co_return loaded.error();
  if (loaded->empty()) co_return Status::success();

  std::vector<SqlStatement> writes;
  for (const KeptFlightEnd& end : *loaded) {
    const QString at = isoLocalText(TimePoint(Micros(end.endedAtUs)));
    if (end.of == KeptFlightEnd::Of::flight) {
      writes.push_back({QStringLiteral("UPDATE flights SET ended_at = MAX(?, started_at) WHERE id = ? AND ended_at = ?"),
                        {at, qint64(end.key), QString(QLatin1String(""))}});
    } else {
      // Unlike markActiveFlightsFinished, rows started after the kept end stay open. Every
      // matching row therefore starts no later than the end, and no MAX is needed.
      writes.push_back({QStringLiteral("UPDATE flights SET ended_at = ?1 WHERE manet_address = ?2 AND started_at != ?3 "
                                       "AND started_at <= ?1 AND ended_at = ?3"),
                        {at, qint64(end.key), QString(QLatin1String(""))}});
    }
  }
  // One transaction for all ends: the file is cleared only once every one of them is in the table.
  Task<Status> writing = db->transaction(std::move(writes));
  Status written = co_await std::move(writing);
  if (written.ok()) {
    Task<> cleared = keep(db, ends);
    co_await std::move(cleared);
    co_return Status::success();
  }
  // Tried now; the closes try again with their own times once kRetryFailedCloseAfter has passed.
  const TimePoint now = clock->now();
  // The ends must enter the maps, or the next keep would drop them from the file. emplace leaves
  // an entry that a close has already made.
  for (const KeptFlightEnd& end : *loaded) {
    const FailedClose kept{TimePoint(Micros(end.endedAtUs)), now, written.error()};
    if (end.of == KeptFlightEnd::Of::flight) ends->finishes.emplace(end.key, kept);
    else ends->closes.emplace(uint32_t(end.key), kept);
  }
  co_return written.error();
}

Task<> FlightDbService::keep(std::shared_ptr<SqliteDatabase> db, std::shared_ptr<Ends> ends) {
  if (ends->keptPath.isEmpty()) co_return;
  std::vector<KeptFlightEnd> list;
  // Aircraft come first, so when the list outgrows the file it is the flight entries at the end
  // that are cut. The counts are stored as microseconds, so TimePoint must tick in microseconds.
  for (const auto& [address, close] : ends->closes)
    list.push_back({KeptFlightEnd::Of::aircraft, int64_t(address), close.endedAt.time_since_epoch().count()});
  for (const auto& [id, finish] : ends->finishes)
    list.push_back({KeptFlightEnd::Of::flight, int64_t(id), finish.endedAt.time_since_epoch().count()});
  // The job gets copies of the path and the list, as the maps may change before it runs.
  const QString path = ends->keptPath;
  // The job is made before the await: g++ 12 destroys the temporaries of a co_await
  // expression twice.
  Task<Result<Unit>> saving = db->run<Unit>([path, list](SqlConnection&) -> Result<Unit> {
    if (Status s = saveKeptFlightEnds(path, list); !s.ok()) return s.error();
    return Unit{};
  });
  Result<Unit> saved = co_await std::move(saving);
  // Only logged: the ends are still in the maps, and the caller reports its own result.
  if (!saved.ok()) logError("Cannot keep the ends of the flights not yet written", saved.error());
}

Task<Result<std::optional<Flight>>> FlightDbService::getFlightById(FlightId id) {
  return readOne<Flight>(_db->query(QStringLiteral("SELECT * FROM flights WHERE id = ? LIMIT 1"), {id.value}),
                         &Flight::fromMap);
}

Task<Result<std::optional<GotoTargetRecord>>> GotoTargetDbService::loadByNode(NodeAddress address) {
  return readOne<GotoTargetRecord>(
      _db->query(QStringLiteral("SELECT * FROM goto_targets WHERE manet_address = ? LIMIT 1"),
                 {qint64(address.value())}),
      &GotoTargetRecord::fromMap);
}

Task<Status> GotoTargetDbService::upsert(GotoTargetRecord record) {
  // Replacing relies on a uniqueness rule on the aircraft's address in the table; without a
  // conflict SQLite would just add a second row.
  return written(_db->insertRow(QStringLiteral("goto_targets"), record.toMap(), SqlConflict::replace));
}

Task<Status> GotoTargetDbService::remove(NodeAddress address) {
  return written(_db->update(QStringLiteral("DELETE FROM goto_targets WHERE manet_address = ?"), {qint64(address.value())}));
}
