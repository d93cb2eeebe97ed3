/*
 * Forwards link calls to a DroneController that may be gone by the time of the call. Every
 * forwarding method asks alive() first. When it says no, the send methods do nothing, the Task
 * methods return the controller's disposed error, and the listen methods return an empty
 * Subscription.
 */
#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/manual_controls/vehicle_link.h"

namespace {
// The error is taken by value so that the coroutine frame owns it, even if the body runs after the
// caller has returned.
Task<Status> failed(ErrorPtr error) { co_return Status(std::move(error)); }

template <typename T>
Subscription listenTo(DroneController& controller, VehicleLink::Listener<T> fn) {
  auto stream = controller.getTelemetryStream<T>();
  // Without a stream for T the caller gets an empty Subscription and fn is never called.
  if (!stream) return {};
  return stream->listen(std::move(fn));
}
}  // namespace

DroneControllerLink::DroneControllerLink(DroneController& controller)
    : _controller(&controller), _life(controller.aliveToken()) {}

// The order matters: once the token has expired the pointer may dangle, and the short-circuit
// keeps disposed() from being called through it.
bool DroneControllerLink::alive() const { return !_life.expired() && !_controller->disposed(); }

void DroneControllerLink::sendManualControl(std::array<int16_t, 4> controls) {
  if (alive()) _controller->sendManualControl(controls);
}
void DroneControllerLink::sendCameraManualControl(double xSp, double ySp, uint16_t zoom, CameraControlFlags flags) {
  if (alive()) _controller->sendCameraManualControl(xSp, ySp, zoom, flags);
}
void DroneControllerLink::sendSetTargetLla(const SetTargetLla& target) {
  if (alive()) _controller->sendSetTargetLla(target);
}
Task<Status> DroneControllerLink::setMode(ControlMode mode) {
  // The error comes back inside a Task, so callers await it just as they would the controller's
  // own result.
  if (!alive()) return failed(DroneController::disposedError());
  return _controller->setMode(mode);
}
Task<Status> DroneControllerLink::setCameraMode(CameraMode mode) {
  if (!alive()) return failed(DroneController::disposedError());
  return _controller->setCameraMode(mode);
}
Task<Status> DroneControllerLink::takePhoto() {
  if (!alive()) return failed(DroneController::disposedError());
  return _controller->takePhoto();
}
// The controller's typed streams end rather than fail; onError is never called.
Subscription DroneControllerLink::listenVehicleStatus(Listener<VehicleStatus> fn, ErrorListener) {
  return alive() ? listenTo<VehicleStatus>(*_controller, std::move(fn)) : Subscription{};
}
Subscription DroneControllerLink::listenVehiclePosition(Listener<VehiclePosition> fn, ErrorListener) {
  return alive() ? listenTo<VehiclePosition>(*_controller, std::move(fn)) : Subscription{};
}
Subscription DroneControllerLink::listenGimbalStatus(Listener<GimbalCameraStatus> fn, ErrorListener) {
  return alive() ? listenTo<GimbalCameraStatus>(*_controller, std::move(fn)) : Subscription{};
}
Subscription DroneControllerLink::listenVideoState(Listener<VideoState> fn, ErrorListener) {
  return alive() ? listenTo<VideoState>(*_controller, std::move(fn)) : Subscription{};
}
