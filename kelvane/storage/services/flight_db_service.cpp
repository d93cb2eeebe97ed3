#include "kelvane/storage/services/flight_db_service.h"
#include "kelvane/storage/services/goto_target_db_service.h"

#include <vector>

#include "kelvane/storage/date_time_text.h"
#include "kelvane/storage/services/db_service_helpers.h"

namespace {

Task<Status> closedAlready() { co_return Status::success(); }
Task<Status> failedAgain(ErrorPtr error) { co_return error; }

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
  std::vector<qint64> sorted(loadedGeoFenceIds.begin(), loadedGeoFenceIds.end());
  Flight flight;
  flight.startedAt = localDateTime(now);
  flight.loadedGeoFenceIds = sorted;
  flight.loadedGeoFenceWarningDistanceMeters = warningDistanceMeters;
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
  if (auto failed = _failedFinishes->find(id.value); failed != _failedFinishes->end()) {
    const Micros since = now - failed->second.triedAt;
    if (!_db->isClosed() && since >= Micros(0) && since < kRetryFailedCloseAfter)
      return failedAgain(failed->second.error);
    endedAt = failed->second.endedAt;
  }
  const TimePoint end = endedAt.value_or(now);
  Task<Result<qint64>> update =
      _db->update(QStringLiteral("UPDATE flights SET ended_at = MAX(?, started_at) WHERE id = ? AND ended_at = ?"),
                  {isoLocalText(end), id.value, QString(QLatin1String(""))});
  return finishOne(std::move(update), _failedFinishes, id.value, FailedClose{end, now, nullptr});
}

Task<Status> FlightDbService::finishOne(Task<Result<qint64>> update, std::shared_ptr<FailedFinishes> failed,
                                        qint64 id, FailedClose tried) {
  Result<qint64> r = co_await std::move(update);
  if (!r.ok()) {
    tried.error = r.error();
    (*failed)[id] = tried;
    co_return r.error();
  }
  failed->erase(id);
  co_return Status::success();
}

Task<Status> FlightDbService::markActiveFlightsFinished(NodeAddress address) {
  const TimePoint now = _clock->now();
  std::optional<TimePoint> endedAt;
  if (auto failed = _failedCloses->find(address.value()); failed != _failedCloses->end()) {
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
    _closed->erase(known);
  }
  const TimePoint end = endedAt.value_or(now);
  Task<Result<qint64>> update = _db->update(
      QStringLiteral("UPDATE flights SET ended_at = MAX(?, started_at) "
                     "WHERE manet_address = ? AND started_at != ? AND ended_at = ?"),
      {isoLocalText(end), qint64(address.value()), QString(QLatin1String("")), QString(QLatin1String(""))});
  return closeAll(std::move(update), _db, _closed, _failedCloses,
                  CloseTry{address.value(), Closed{_db->jobsIssued(), now}, end});
}

Task<Status> FlightDbService::closeAll(Task<Result<qint64>> update, std::shared_ptr<SqliteDatabase> db,
                                       std::shared_ptr<ClosedFlights> closed, std::shared_ptr<FailedCloses> failed,
                                       CloseTry tried) {
  Result<qint64> r = co_await std::move(update);
  if (!r.ok()) {
    (*failed)[tried.address] = FailedClose{tried.endedAt, tried.issued.at, r.error()};
    co_return r.error();
  }
  failed->erase(tried.address);
  // Known closed only while nothing has been issued after this UPDATE: a job issued
  // meanwhile may have opened a row that this UPDATE, done before it, did not see.
  if (db->jobsIssued() == tried.issued.jobs) (*closed)[tried.address] = tried.issued;
  co_return Status::success();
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
  return written(_db->insertRow(QStringLiteral("goto_targets"), record.toMap(), SqlConflict::replace));
}

Task<Status> GotoTargetDbService::remove(NodeAddress address) {
  return written(_db->update(QStringLiteral("DELETE FROM goto_targets WHERE manet_address = ?"), {qint64(address.value())}));
}
