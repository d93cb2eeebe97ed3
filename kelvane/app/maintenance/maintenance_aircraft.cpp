/*
 * Forwards the maintenance operations to the drone controller of one manager, looked up anew at
 * each call, and publishes a new adapter when the active manager changes. A call without a usable
 * manager still returns a task, so callers await success and failure alike.
 */
#include "kelvane/app/maintenance/maintenance_aircraft.h"

namespace {

// The failure is made before the coroutine returns it: GCC 12 reads a temporary made
// inside co_return as maybe uninitialised.
template <typename T>
Task<T> failedWith(ErrorPtr error) {
  T failed(std::move(error));
  co_return failed;
}

}  // namespace

DroneController* DroneManagerAircraft::controller() const {
  // The lock ends on return, so the raw pointer does not keep the manager alive: use it at once
  // and never store it.
  auto manager = _manager.lock();
  if (!manager || manager->disposed()) return nullptr;
  return &manager->droneController();
}

// The controller's own coroutines guard its lifetime after every suspension; nothing
// here is touched once they are started.
Task<Result<ParameterTable>> DroneManagerAircraft::getAllParameters() {
  if (auto* c = controller()) return c->getAllParameters();
  return failedWith<Result<ParameterTable>>(DroneController::disposedError());
}

Task<Status> DroneManagerAircraft::setParameter(ParameterValue value) {
  if (auto* c = controller()) return c->setParameter(std::move(value));
  return failedWith<Status>(DroneController::disposedError());
}

Task<Status> DroneManagerAircraft::sendSensorCalibrationCommand(SensorType sensor) {
  if (auto* c = controller()) return c->sendSensorCalibrationCommand(sensor);
  return failedWith<Status>(DroneController::disposedError());
}

Task<Status> DroneManagerAircraft::sendCameraCommand(CameraCommand command, bool on) {
  if (auto* c = controller()) return c->sendCameraCommand(command, on);
  return failedWith<Status>(DroneController::disposedError());
}

ActiveMaintenanceAircraftProvider::ActiveMaintenanceAircraftProvider(
    Holder<std::shared_ptr<DroneManager>>& activeDroneManager, QObject* parent)
    : Holder<MaintenanceAircraftPtr>(parent) {
  // Takes up a manager that is already active, then listens for later changes.
  follow(activeDroneManager.value());
  _subscription = activeDroneManager.listen(
      [this](const std::shared_ptr<DroneManager>&, const std::shared_ptr<DroneManager>& next) { follow(next); });
}

void ActiveMaintenanceAircraftProvider::follow(const std::shared_ptr<DroneManager>& manager) {
  std::shared_ptr<DroneManager> next = manager && !manager->disposed() ? manager : nullptr;
  // Two pointers count as the same when neither orders before the other by owner. This also works
  // once the old manager has expired, when comparing addresses could mistake a new object for it.
  // With no next manager, it is unchanged only if no aircraft is held.
  const bool same = !next ? !_aircraft : (_aircraft && !_manager.owner_before(next) && !next.owner_before(_manager));
  if (same) return;
  // Both members are replaced before publish, so a listener that reads value() already sees the
  // new aircraft.
  _manager = next;
  MaintenanceAircraftPtr previous = std::move(_aircraft);
  _aircraft = next ? std::make_shared<DroneManagerAircraft>(next) : nullptr;
  publish(previous, _aircraft);
}
