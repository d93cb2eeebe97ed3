#pragma once
// VehicleLink: what manual control, camera control and the camera target need of the
// active aircraft's DroneController. DroneControllerLink implements it over the real
// controller; tests use a fake.
//
// A link is a guarded reference: once the controller is disposed (or destroyed) alive()
// is false, sends are dropped and requests fail with "Drone controller disposed"; the
// users treat such a link as no controller at all.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "common/errors/result.h"
#include "zelkora/types/manet/camera_control_flags_gen.h"
#include "zelkora/types/manet/camera_mode_gen.h"
#include "zelkora/types/manet/control_mode_gen.h"
#include "zelkora/types/manet/gimbal_camera_status_gen.h"
#include "zelkora/types/manet/set_target_lla_gen.h"
#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"
#include "zelkora/types/manet/video_state_gen.h"

class VehicleLink {
 public:
  template <typename T>
  using Listener = std::function<void(const T&)>;
  using ErrorListener = std::function<void(const ErrorPtr&)>;

  virtual ~VehicleLink() = default;
  virtual bool alive() const = 0;

  // Data messages (no answer).
  virtual void sendManualControl(std::array<int16_t, 4> controls) = 0;  // roll, pitch, yaw, thrust
  virtual void sendCameraManualControl(double xSp, double ySp, uint16_t zoom, CameraControlFlags flags) = 0;
  virtual void sendSetTargetLla(const SetTargetLla& target) = 0;

  // Commands, answered by the aircraft.
  virtual Task<Status> setMode(ControlMode mode) = 0;
  virtual Task<Status> setCameraMode(CameraMode mode) = 0;
  virtual Task<Status> takePhoto() = 0;

  // Telemetry of one message type while the subscription lives.
  [[nodiscard]] virtual Subscription listenVehicleStatus(Listener<VehicleStatus> fn, ErrorListener onError) = 0;
  [[nodiscard]] virtual Subscription listenVehiclePosition(Listener<VehiclePosition> fn, ErrorListener onError) = 0;
  [[nodiscard]] virtual Subscription listenGimbalStatus(Listener<GimbalCameraStatus> fn, ErrorListener onError) = 0;
  [[nodiscard]] virtual Subscription listenVideoState(Listener<VideoState> fn, ErrorListener onError) = 0;
};

// The flight side of the active aircraft (its FlightController) that the stick gesture
// needs: finishing the flight disarms. (The gesture arms by the station's arm sequence,
// ManualControlActor::setArmSequence, as the ARM button does.)
class FlightOperations {
 public:
  virtual ~FlightOperations() = default;
  virtual Task<Status> finishFlight() = 0;
};

// The active aircraft as the service manager's holder gives it; either part may be null.
struct ActiveAircraft {
  std::shared_ptr<VehicleLink> controller;
  std::shared_ptr<FlightOperations> flights;
};
// Reads the holder now; none when no aircraft is active.
using ActiveAircraftSource = std::function<std::optional<ActiveAircraft>()>;

class DroneController;

class DroneControllerLink : public VehicleLink {
 public:
  // Holds no ownership of the controller.
  explicit DroneControllerLink(DroneController& controller);

  bool alive() const override;
  void sendManualControl(std::array<int16_t, 4> controls) override;
  void sendCameraManualControl(double xSp, double ySp, uint16_t zoom, CameraControlFlags flags) override;
  void sendSetTargetLla(const SetTargetLla& target) override;
  Task<Status> setMode(ControlMode mode) override;
  Task<Status> setCameraMode(CameraMode mode) override;
  Task<Status> takePhoto() override;
  Subscription listenVehicleStatus(Listener<VehicleStatus> fn, ErrorListener onError) override;
  Subscription listenVehiclePosition(Listener<VehiclePosition> fn, ErrorListener onError) override;
  Subscription listenGimbalStatus(Listener<GimbalCameraStatus> fn, ErrorListener onError) override;
  Subscription listenVideoState(Listener<VideoState> fn, ErrorListener onError) override;

 private:
  DroneController* _controller;
  Lifetime::Token _life;
};
