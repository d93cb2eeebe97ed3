/*
 * Forwards go-to calls to a drone controller that may end at any time. Commands and the status
 * subscription first pass one liveness check; when it fails, a command returns a task that yields
 * the disposed error, and the subscription comes back empty.
 */
#include "kelvane/goto_service/goto_aircraft.h"

#include "kelvane/drone_controller/drone_controller.h"

DroneControllerGotoAircraft::DroneControllerGotoAircraft(DroneController& controller)
    : _controller(&controller), _lifetime(controller.aliveToken()), _nodeAddress(controller.nodeAddress()) {}

DroneController* DroneControllerGotoAircraft::live() const {
  // The token is tested first because _controller is a raw pointer: once the controller is
  // destroyed, asking it disposed() would read freed memory.
  if (_lifetime.expired() || _controller->disposed()) return nullptr;
  return _controller;
}

// Each call returns the controller's own task: the controller checks its own lifetime
// after every await, so nothing here needs to outlive the call.
Task<Status> DroneControllerGotoAircraft::setMode(ControlMode mode) {
  if (auto* c = live()) return c->setMode(mode);
  // The error is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
  // while the temporary lambda is gone after this statement.
  return [](ErrorPtr e) -> Task<Status> { co_return e; }(DroneController::disposedError());
}

Task<Result<int64_t>> DroneControllerGotoAircraft::loadMission(Bytes mission) {
  if (auto* c = live()) return c->loadMission(std::move(mission));
  return [](ErrorPtr e) -> Task<Result<int64_t>> { co_return e; }(DroneController::disposedError());
}

Task<Status> DroneControllerGotoAircraft::startMission(int64_t missionHash) {
  if (auto* c = live()) return c->startMission(missionHash);
  return [](ErrorPtr e) -> Task<Status> { co_return e; }(DroneController::disposedError());
}

Task<Status> DroneControllerGotoAircraft::setCameraMode(CameraMode mode) {
  if (auto* c = live()) return c->setCameraMode(mode);
  return [](ErrorPtr e) -> Task<Status> { co_return e; }(DroneController::disposedError());
}

Subscription DroneControllerGotoAircraft::listenVehicleStatus(std::function<void(const VehicleStatus&)> onStatus) {
  auto* c = live();
  if (!c) return {};
  auto stream = c->getTelemetryStream<VehicleStatus>();
  if (!stream) return {};
  return stream->listen(std::move(onStatus));
}
