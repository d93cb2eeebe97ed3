/*
 * Gives the flight controller four asynchronous operations on flight rows: create one, finish one,
 * finish those of an aircraft and read one. The database version passes each call to a static
 * coroutine together with its own shared pointer to the service, so a running operation does not
 * depend on the adapter object.
 */
#pragma once
// FlightRecords: the flights table as the flight controller uses it. FlightDbRecords puts
// it on the database service; tests put it on a script.

#include <memory>
#include <optional>
#include <set>

#include "common/async/completer.h"
#include "varsk_transport/records/entities.h"
#include "kelvane/storage/entities/flight.h"
#include "common/errors/result.h"
#include "kelvane/storage/services/flight_db_service.h"

class FlightRecords {
 public:
  virtual ~FlightRecords() = default;
  // An ok result may still hold no flight. The controller takes that as a failed creation here,
  // and in getFlightById as a reported number without a row.
  virtual Task<Result<std::optional<Flight>>> createFlight(NodeAddress address, std::set<qint64> loadedGeoFenceIds,
                                                           std::optional<double> warningDistanceMeters) = 0;
  virtual Task<Status> markFlightFinished(FlightId id) = 0;
  virtual Task<Status> markActiveFlightsFinished(NodeAddress address) = 0;
  virtual Task<Result<std::optional<Flight>>> getFlightById(FlightId id) = 0;
};

// Keeps the service alive for as long as one of its operations runs.
class FlightDbRecords : public FlightRecords {
 public:
  explicit FlightDbRecords(std::shared_ptr<FlightDbService> service) : _service(std::move(service)) {}

  Task<Result<std::optional<Flight>>> createFlight(NodeAddress address, std::set<qint64> ids,
                                                   std::optional<double> distance) override {
    // Not a coroutine itself: _service is copied during the call, and the adapter is not used
    // after the task is returned.
    return create(_service, address, std::move(ids), distance);
  }
  Task<Status> markFlightFinished(FlightId id) override { return finish(_service, id); }
  Task<Status> markActiveFlightsFinished(NodeAddress address) override { return finishAll(_service, address); }
  Task<Result<std::optional<Flight>>> getFlightById(FlightId id) override { return get(_service, id); }

 private:
  // Static, so the coroutine has no this pointer; its frame owns s and the other arguments until
  // the query has ended.
  static Task<Result<std::optional<Flight>>> create(std::shared_ptr<FlightDbService> s, NodeAddress address,
                                                    std::set<qint64> ids, std::optional<double> distance) {
    co_return co_await s->createFlight(address, std::move(ids), distance);
  }
  static Task<Status> finish(std::shared_ptr<FlightDbService> s, FlightId id) {
    co_return co_await s->markFlightFinished(id);
  }
  static Task<Status> finishAll(std::shared_ptr<FlightDbService> s, NodeAddress address) {
    co_return co_await s->markActiveFlightsFinished(address);
  }
  static Task<Result<std::optional<Flight>>> get(std::shared_ptr<FlightDbService> s, FlightId id) {
    co_return co_await s->getFlightById(id);
  }

  std::shared_ptr<FlightDbService> _service;
};
