/*
 * Turns the aircraft's position and status messages into snapshots and keeps the flights table in
 * step with the flight number they report. A message updates _state, passes through
 * _stateController to _updater and reaches _trackFlight first, which opens, replaces or closes
 * flights. startFlight runs beside that path and shares _starting and _pendingFlightId with it, so
 * that statuses without a flight leave a new row alone. Coroutines that use members after a wait
 * copy the lifetime token first and check it on resuming.
 */
#include "kelvane/flight/flight_controller.h"

#include "common/logger/logger.h"

ErrorPtr FlightController::disposedError() { return makeInternalError("Flight controller disposed"); }

FlightController::FlightController(DroneController& droneController, std::shared_ptr<FlightDbService> flightDbService,
                                   FailureReporter reportFailure)
    : FlightController(droneController, std::make_shared<FlightDbRecords>(std::move(flightDbService)),
                       std::move(reportFailure)) {}

FlightController::FlightController(DroneController& droneController, std::shared_ptr<FlightRecords> flights,
                                   FailureReporter reportFailure)
    : _droneController(droneController),
      _droneLife(droneController.aliveToken()),
      _nodeAddress(droneController.nodeAddress()),
      _flights(std::move(flights)),
      _context(makeDeliveryContext()),
      _stateController(_context.get()),
      _updater(_stateController),
      _reportFailureFn(std::move(reportFailure)) {
  // The stream may be absent; that half of the snapshot then stays empty.
  if (auto positions = _droneController.getTelemetryStream<VehiclePosition>()) {
    _vehPosSub = positions->listen([this](const VehiclePosition& p) {
      _state.position = p;
      _publishState();
    });
  }
  if (auto statuses = _droneController.getTelemetryStream<VehicleStatus>()) {
    _vehStatusSub = statuses->listen([this](const VehicleStatus& s) {
      _state.status = s;
      _publishState();
    });
  }
  // Registered in the constructor, so tracking is first in the handler list and has finished with
  // a state before handlers added later see it.
  _updater.addHandler([this](std::optional<DroneState>, DroneState current) { return _trackFlight(std::move(current)); });
}

FlightController::~FlightController() { dispose(); }

void FlightController::_publishState() { _stateController.add(_state.copy()); }

void FlightController::addHandler(StateHandler handler) { _updater.addHandler(std::move(handler)); }

void FlightController::_setActiveFlight(std::optional<Flight> flight) {
  if (!flight && !_activeFlight.value()) return;  // none stays none without a notification
  _activeFlight.set(std::move(flight));
}

void FlightController::_reportFailure(RecordFailure kind, const char* what, const ErrorPtr& error) {
  // Each kind owns one bit: readReported is 1 and gives 1u << 1 = 2, finishLocal is 2 and gives 4.
  // A set bit mutes that kind until _recovered clears it.
  const unsigned bit = 1u << unsigned(kind);
  if (_reportedFailures & bit) return;
  _reportedFailures |= bit;
  if (_reportFailureFn) _reportFailureFn(makeUserError(what, error));
}

void FlightController::_recovered(RecordFailure kind) { _reportedFailures &= ~(1u << unsigned(kind)); }

void FlightController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _life.end();
  _vehPosSub.cancel();
  _vehStatusSub.cancel();
  _stateController.close();
  _updater.dispose();
}

// ---- flight tracking -----------------------------------------------------------------

Task<> FlightController::_trackFlight(DroneState current) {
  // A position message also leads here and carries the last status again; before the first status
  // there is nothing to track.
  if (_disposed || !current.status) co_return;
  co_await syncFlightFromStatus(*current.status);
}

Task<> FlightController::syncFlightFromStatus(VehicleStatus status) {
  if (_disposed) co_return;
  if (!_unclosedPrevious.empty()) {
    Lifetime::Token life = _life.token();
    co_await _finishUnclosedPrevious();
    if (life.expired()) co_return;
  }
  // Zero and negative numbers both count as no flight.
  if (status.flight_id > 0) {
    co_await _syncActiveFlight(FlightId{status.flight_id});
  } else {
    co_await _syncNoActiveFlight();
  }
}

Task<> FlightController::_syncActiveFlight(FlightId reported) {
  // The aircraft has reported a flight, so the wait for its report is over.
  _pendingFlightId.reset();
  const auto& active = _activeFlight.value();
  if (active && active->id == reported) co_return;

  Lifetime::Token life = _life.token();
  std::shared_ptr<FlightRecords> flights = _flights;
  if (active) {
    // The id is copied because active refers into the notifier, whose value the next line clears.
    FlightId old = active->id;
    _setActiveFlight(std::nullopt);
    Status finished = co_await flights->markFlightFinished(old);
    // Logged ahead of the lifetime check because only locals are needed: the failure is on record
    // even if the controller is gone.
    if (!finished.ok()) {
      logError("Failed to finish previous active flight oldFlightId=" + old.toString() +
                   " newFlightId=" + reported.toString(),
               finished.error());
    }
    if (life.expired()) co_return;
    if (finished.ok()) {
      _recovered(RecordFailure::finishPrevious);
    } else {
      // Asked again with every later status until it succeeds (the flights table spaces
      // its tries and keeps the end time of this one).
      _unclosedPrevious.push_back(old);
      _reportFailure(RecordFailure::finishPrevious, "Failed to save the end of the previous flight", finished.error());
    }
  }

  Result<std::optional<Flight>> flight = co_await flights->getFlightById(reported);
  if (life.expired()) co_return;
  // activeFlight stays empty after a failed read, so the next status with this number does not
  // return early above and reads the row again.
  if (!flight.ok()) {
    logError("Failed to get flight by status flightId=" + reported.toString(), flight.error());
    _reportFailure(RecordFailure::readReported, "Failed to read the flight the aircraft reports", flight.error());
    co_return;
  }
  _recovered(RecordFailure::readReported);
  // Cleared again because activeFlight was empty during the awaits above, so a startFlight could
  // have set it meanwhile.
  _pendingFlightId.reset();
  _setActiveFlight(*flight);
}

Task<> FlightController::_finishUnclosedPrevious() {
  Lifetime::Token life = _life.token();
  std::shared_ptr<FlightRecords> flights = _flights;
  // Loops over a copy, since successful ids are erased from the member and the member can change
  // during an await.
  const std::vector<FlightId> unclosed = _unclosedPrevious;
  for (const FlightId& id : unclosed) {
    Status finished = co_await flights->markFlightFinished(id);
    if (life.expired()) co_return;
    if (!finished.ok()) continue;  // logged and shown when it first failed
    std::erase(_unclosedPrevious, id);
    // The failure may be shown again only when no replaced flight is left open: with 5 and 7
    // waiting, closing 5 keeps the kind muted and closing 7 clears it.
    if (_unclosedPrevious.empty()) _recovered(RecordFailure::finishPrevious);
  }
}

Task<> FlightController::_syncNoActiveFlight() {
  // A row being created or an arm on its way: the aircraft has not reported it yet.
  if (_pendingFlightId || _starting) co_return;
  // Cleared before the table is asked, so the flight ends for listeners even when closing its row
  // fails.
  _setActiveFlight(std::nullopt);
  Lifetime::Token life = _life.token();
  std::shared_ptr<FlightRecords> flights = _flights;
  Status finished = co_await flights->markActiveFlightsFinished(_nodeAddress);
  if (life.expired()) {
    if (!finished.ok()) logError("Failed to finish local active flights", finished.error());
    co_return;
  }
  if (finished.ok()) {
    _lastCloseFailure = nullptr;
    _recovered(RecordFailure::finishLocal);
    co_return;
  }
  // A failed close is not tried again at every status (the flights table answers with
  // the error of its last try until it retries): the same error is logged once.
  if (finished.error() != _lastCloseFailure) logError("Failed to finish local active flights", finished.error());
  // Kept for the comparison above, which is by identity: a new error object with the same text
  // counts as a new try and is logged.
  _lastCloseFailure = finished.error();
  _reportFailure(RecordFailure::finishLocal, "Failed to save the end of the flight", finished.error());
}

// ---- starting and finishing --------------------------------------------------------

Task<Status> FlightController::startFlight(std::set<qint64> loadedGeoFenceIds,
                                           std::optional<double> loadedGeoFenceWarningDistanceMeters) {
  if (_disposed) co_return disposedError();
  if (_activeFlight.value() || _pendingFlightId || _starting) co_return Status{};
  if (_droneLife.expired()) co_return DroneController::disposedError();
  // Set before the first await: a second start and statuses without a flight must see it.
  _starting = true;
  Lifetime::Token life = _life.token();
  std::shared_ptr<FlightRecords> flights = _flights;
  NodeAddress node = _nodeAddress;

  Result<std::optional<Flight>> created =
      co_await flights->createFlight(node, std::move(loadedGeoFenceIds), loadedGeoFenceWarningDistanceMeters);
  if (life.expired()) {
    // Nobody will arm for this row: close it rather than leave it open.
    if (created.ok() && *created) (void)co_await flights->markFlightFinished((*created)->id);
    co_return disposedError();
  }
  if (!created.ok()) {
    _starting = false;
    co_return created.error();
  }
  if (!*created) {
    _starting = false;
    co_return makeInternalError("Failed to create flight");
  }
  FlightId id = (*created)->id;
  // Set while _starting still holds, so the guards leave no gap: _starting covers the insert and
  // the arm command, the pending id covers the time from the arm's answer to the aircraft's
  // report.
  _pendingFlightId = id;

  // (No co_await inside a conditional expression: g++ 12 destroys its temporaries twice.)
  Status armed = DroneController::disposedError();
  if (!_droneLife.expired()) armed = co_await _droneController.arm(id);
  // Only locals are used here, as the controller may be destroyed. A failed arm closes the rows
  // and returns its own error; after a successful arm the row stays open and the caller gets the
  // disposed error.
  if (life.expired()) {
    if (!armed.ok()) (void)co_await flights->markActiveFlightsFinished(node);
    co_return armed.ok() ? Status(disposedError()) : armed;
  }
  if (!armed.ok()) {
    Status finished = co_await flights->markActiveFlightsFinished(node);
    if (!finished.ok()) logError("Failed to finish failed arm flight", finished.error());
    if (life.expired()) co_return armed;
    if (finished.ok()) _recovered(RecordFailure::finishFailedArm);
    else _reportFailure(RecordFailure::finishFailedArm, "Failed to close the flight of the failed arm", finished.error());
    // Both guards are released only after the close has been tried, so until then a status without
    // a flight starts no second close and another startFlight creates no row.
    _pendingFlightId.reset();
    _starting = false;
    co_return armed;
  }
  _starting = false;
  co_return Status{};
}

Task<Status> FlightController::finishFlight() {
  if (_disposed) co_return disposedError();
  if (_droneLife.expired()) co_return DroneController::disposedError();
  co_return co_await _droneController.disarm();
}
