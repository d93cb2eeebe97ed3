#pragma once
// FlightController: the flights of the active aircraft and its state snapshots.
//
// Starting a flight creates the flights row, then arms the aircraft with the row's
// number; the aircraft's own report (VehicleStatus.flight_id) opens the flight here
// (activeFlight) and its end closes the row. Position (2) and status (5) messages become
// DroneState snapshots on an asynchronous stream, handed one at a time by a
// SynchronizedUpdater to the handlers: first this controller's flight tracking, then the
// handlers added with addHandler (the service manager's armed-flag handler).
//
// States of one aircraft: idle (no active flight, nothing pending); starting (the row is
// being created: statuses without a flight close nothing and a second start does
// nothing); arming (the arm command was sent with the pending flight id; statuses
// without a flight are ignored until one reports a flight or the arm fails); flying (the
// reported flight is active; a status without a flight closes it, a status with another
// flight closes it and opens that one).
//
// Failures of the flights table in the background (closing rows, reading the reported
// flight) are logged and, through the failure reporter, shown to the pilot: once per
// kind of failure, not at every status, and again only after that operation has once
// succeeded. A full disk thus says so once instead of failing every status in silence.
//
// Lifetime: the controller may be disposed or destroyed while its coroutines wait; they
// check after every await and then end without touching it ("Flight controller
// disposed"). The drone controller it uses must outlive it or be disposed first (its
// lifetime token is checked before each command).

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QObject>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "kelvane/drone_controller/async_broadcast.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/flight/drone_state.h"
#include "kelvane/storage/entities/flight.h"
#include "kelvane/flight/flight_records.h"
#include "kelvane/flight/synchronized_updater.h"

// The fence ids that the geo-fence upload returns, as the flights table keeps them.
inline std::set<qint64> flightFenceIds(const std::set<int64_t>& ids) { return {ids.begin(), ids.end()}; }

class FlightController {
 public:
  using StateHandler = SynchronizedUpdater<DroneState>::Handler;
  // Shows a failure to the pilot (the user-report bar); called on the event loop with a
  // UserError whose cause is the table's error. None: failures are only logged.
  using FailureReporter = std::function<void(const ErrorPtr&)>;

  FlightController(DroneController& droneController, std::shared_ptr<FlightRecords> flights,
                   FailureReporter reportFailure = {});
  FlightController(DroneController& droneController, std::shared_ptr<FlightDbService> flightDbService,
                   FailureReporter reportFailure = {});
  ~FlightController();
  FlightController(const FlightController&) = delete;
  FlightController& operator=(const FlightController&) = delete;

  // The active flight as the aircraft reports it; none while idle, starting or arming.
  ValueNotifier<std::optional<Flight>>& activeFlight() { return _activeFlight; }
  std::optional<FlightId> pendingFlightId() const { return _pendingFlightId; }
  const DroneState& state() const { return _state; }

  // Creates the row (with the geo-fences uploaded for it) and arms the aircraft with its
  // number. None and nothing done while a flight is active, starting or arming. A failed
  // arm closes the aircraft's open rows and gives the arm's error.
  Task<Status> startFlight(std::set<qint64> loadedGeoFenceIds = {},
                           std::optional<double> loadedGeoFenceWarningDistanceMeters = std::nullopt);
  // Disarms the aircraft; the row is closed when its status no longer reports the flight.
  Task<Status> finishFlight();
  // Appended after the flight tracking (and after earlier handlers).
  void addHandler(StateHandler handler);
  // The flight-tracking step for one status.
  Task<> syncFlightFromStatus(VehicleStatus status);

  void dispose();
  bool disposed() const { return _disposed; }
  static ErrorPtr disposedError();

 private:
  Task<> _trackFlight(DroneState current);
  Task<> _syncActiveFlight(FlightId reported);
  Task<> _syncNoActiveFlight();
  // Finishes the replaced flights whose finish failed, oldest first.
  Task<> _finishUnclosedPrevious();
  void _setActiveFlight(std::optional<Flight> flight);
  void _publishState();

  // The background operations on the flights table whose failures are reported.
  enum class RecordFailure : unsigned { finishPrevious, readReported, finishLocal, finishFailedArm };
  // Reports the failure unless one of its kind is still unanswered by a success.
  void _reportFailure(RecordFailure kind, const char* what, const ErrorPtr& error);
  void _recovered(RecordFailure kind);

  DroneController& _droneController;
  Lifetime::Token _droneLife;
  NodeAddress _nodeAddress;
  std::shared_ptr<FlightRecords> _flights;
  DeliveryContext _context;
  DroneState _state;
  AsyncBroadcast<DroneState> _stateController;
  SynchronizedUpdater<DroneState> _updater;
  Subscription _vehPosSub;
  Subscription _vehStatusSub;
  ValueNotifier<std::optional<Flight>> _activeFlight;
  std::optional<FlightId> _pendingFlightId;
  bool _starting = false;
  FailureReporter _reportFailureFn;
  unsigned _reportedFailures = 0;  // bits of RecordFailure
  ErrorPtr _lastCloseFailure;       // the last failed close of the aircraft's flights, logged
  std::vector<FlightId> _unclosedPrevious;  // replaced flights whose finish has failed so far
  Lifetime _life;
  bool _disposed = false;
};
