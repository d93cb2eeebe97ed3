#pragma once
// MaintenanceAircraft: the active aircraft as the maintenance pages use it (the parameter
// table and the calibration commands), so that the pages' state can be driven by a
// scripted aircraft in tests.
//
// ActiveMaintenanceAircraftProvider follows the service manager's holder of the active
// DroneManager and holds one MaintenanceAircraft per manager: a new object only when
// another manager (or none) becomes active, so two values compare by identity exactly as
// the managers do. The adapter holds the manager weakly and never keeps it alive; once
// the manager is gone or disposed its operations fail with "Drone controller disposed".

#include <map>
#include <memory>
#include <string>

#include "common/async/completer.h"
#include "kelvane/drone_manager/drone_manager.h"
#include "kelvane/providers/state_holder.h"
#include "zelkora/types/manet/camera_command_gen.h"
#include "zelkora/types/manet/parameter_value_gen.h"
#include "zelkora/types/manet/sensor_type_gen.h"

using ParameterTable = std::map<std::string, ParameterValue>;

class MaintenanceAircraft {
 public:
  virtual ~MaintenanceAircraft() = default;
  virtual Task<Result<ParameterTable>> getAllParameters() = 0;
  virtual Task<Status> setParameter(ParameterValue value) = 0;
  virtual Task<Status> sendSensorCalibrationCommand(SensorType sensor) = 0;
  virtual Task<Status> sendCameraCommand(CameraCommand command, bool on) = 0;
};

using MaintenanceAircraftPtr = std::shared_ptr<MaintenanceAircraft>;
// The active aircraft (null while none is active), as the pages read and follow it.
using ActiveMaintenanceAircraft = Holder<MaintenanceAircraftPtr>;

// The DroneController of a DroneManager, held weakly.
class DroneManagerAircraft : public MaintenanceAircraft {
 public:
  explicit DroneManagerAircraft(std::weak_ptr<DroneManager> manager) : _manager(std::move(manager)) {}

  Task<Result<ParameterTable>> getAllParameters() override;
  Task<Status> setParameter(ParameterValue value) override;
  Task<Status> sendSensorCalibrationCommand(SensorType sensor) override;
  Task<Status> sendCameraCommand(CameraCommand command, bool on) override;

 private:
  DroneController* controller() const;
  std::weak_ptr<DroneManager> _manager;
};

class ActiveMaintenanceAircraftProvider : public Holder<MaintenanceAircraftPtr> {
  Q_OBJECT
  Q_PROPERTY(bool active READ active NOTIFY changed)

 public:
  // The holder must outlive this one (its subscription is cancelled with this holder).
  explicit ActiveMaintenanceAircraftProvider(Holder<std::shared_ptr<DroneManager>>& activeDroneManager,
                                             QObject* parent = nullptr);

  const MaintenanceAircraftPtr& value() const override { return _aircraft; }
  bool active() const { return bool(_aircraft); }

 private:
  void follow(const std::shared_ptr<DroneManager>& manager);

  std::weak_ptr<DroneManager> _manager;  // identity only (owner comparison)
  MaintenanceAircraftPtr _aircraft;
  Subscription _subscription;
};
