/*
 * Joins one aircraft's drone controller and flight controller behind two shared views and tears
 * both down in a fixed order. The flight view holds a raw pointer guarded by a lifetime token, so
 * a view that outlives the teardown answers with an error instead of following the pointer.
 */
#include "kelvane/drone_manager/drone_manager.h"

#include "kelvane/manual_controls/vehicle_link.h"

namespace {

Task<Status> readyStatus(Status status) { co_return status; }

// The flight side of the manager for the manual-control actor's stick gesture (its disarm).
class ManagerFlightOperations : public FlightOperations {
 public:
  ManagerFlightOperations(FlightController& flights, Lifetime::Token life) : _flights(&flights), _life(std::move(life)) {}
  Task<Status> finishFlight() override {
    if (_life.expired()) return readyStatus(FlightController::disposedError());
    return _flights->finishFlight();
  }

 private:
  FlightController* _flights;
  Lifetime::Token _life;
};

}  // namespace

DroneManager::DroneManager(RegisteredDrone drone, std::unique_ptr<DroneController> controller,
                           std::unique_ptr<FlightController> flightController)
    : _drone(std::move(drone)), _controller(std::move(controller)), _flightController(std::move(flightController)) {
  _link = std::make_shared<DroneControllerLink>(*_controller);
  _flights = std::make_shared<ManagerFlightOperations>(*_flightController, _life.token());
}

DroneManager::~DroneManager() { dispose(); }

void DroneManager::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Ended before either controller is disposed, so a finishFlight that arrives during the teardown
  // is already refused.
  _life.end();
  _flightController->dispose();
  _controller->dispose();
}
