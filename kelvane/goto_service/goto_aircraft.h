#pragma once
// GotoAircraft: what the go-to service needs of the active aircraft, and its form over
// the station's DroneController.
//
// The service manager's holder of the active aircraft is seen through a change notifier
// and a function that gives the aircraft it holds now (none without one), so that the
// holder's own type stays the service manager's business.

#include <functional>
#include <memory>

#include "common/async/lifetime.h"
#include "common/async/completer.h"
#include "common/async/stream.h"
#include "common/bytes/shared_bytes.h"
#include "varsk_transport/records/entities.h"
#include "common/errors/result.h"
#include "zelkora/types/manet/camera_mode_gen.h"
#include "zelkora/types/manet/control_mode_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

class DroneController;

class GotoAircraft {
 public:
  virtual ~GotoAircraft() = default;

  virtual NodeAddress nodeAddress() const = 0;
  virtual Task<Status> setMode(ControlMode mode) = 0;
  // The uploaded mission's hash.
  virtual Task<Result<int64_t>> loadMission(Bytes mission) = 0;
  virtual Task<Status> startMission(int64_t missionHash) = 0;
  virtual Task<Status> setCameraMode(CameraMode mode) = 0;
  // Every VehicleStatus the aircraft reports, until the subscription is dropped or the
  // aircraft's link ends.
  [[nodiscard]] virtual Subscription listenVehicleStatus(std::function<void(const VehicleStatus&)> onStatus) = 0;
};

// The active-aircraft holder: notifies on change; current() gives the aircraft or none.
struct GotoAircraftSource {
  ChangeNotifier* changes = nullptr;
  std::function<std::shared_ptr<GotoAircraft>()> current;
};

// A GotoAircraft over a DroneController that it does not own. Once the controller is
// disposed or destroyed, every call fails with "Drone controller disposed" and no status
// arrives.
class DroneControllerGotoAircraft : public GotoAircraft {
 public:
  explicit DroneControllerGotoAircraft(DroneController& controller);

  NodeAddress nodeAddress() const override { return _nodeAddress; }
  Task<Status> setMode(ControlMode mode) override;
  Task<Result<int64_t>> loadMission(Bytes mission) override;
  Task<Status> startMission(int64_t missionHash) override;
  Task<Status> setCameraMode(CameraMode mode) override;
  Subscription listenVehicleStatus(std::function<void(const VehicleStatus&)> onStatus) override;

 private:
  DroneController* live() const;

  DroneController* _controller;
  Lifetime::Token _lifetime;
  NodeAddress _nodeAddress;
};
