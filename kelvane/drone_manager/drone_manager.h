#pragma once
// DroneManager: the active aircraft. It owns the aircraft's DroneController (which owns
// the Transport) and the FlightController over it, and hands out the two guarded views
// that the manual-control and camera services use (they never own the aircraft).
//
// dispose() disposes the flight controller, then the drone controller (and with it the
// transport); the views then count as "no aircraft". The manager must be disposed (or
// destroyed) before the router its transport uses.
#include <memory>
#include "common/async/lifetime.h"
#include "kelvane/drone_controller/drone_controller.h"
#include "kelvane/storage/entities/registered_drone.h"
#include "kelvane/flight/flight_controller.h"

class VehicleLink;
class FlightOperations;

class DroneManager {
 public:
  DroneManager(RegisteredDrone drone, std::unique_ptr<DroneController> controller,
               std::unique_ptr<FlightController> flightController);
  ~DroneManager();
  DroneManager(const DroneManager&) = delete;
  DroneManager& operator=(const DroneManager&) = delete;

  const RegisteredDrone& drone() const { return _drone; }
  NodeAddress nodeAddress() const { return _controller->nodeAddress(); }
  DroneController& droneController() { return *_controller; }
  FlightController& flightController() { return *_flightController; }

  // The controller as the actors see it; dead once the manager is disposed.
  std::shared_ptr<VehicleLink> vehicleLink() const { return _link; }
  // finishFlight of the flight controller; refused once disposed.
  std::shared_ptr<FlightOperations> flightOperations() const { return _flights; }

  // Flight controller first, then the drone controller and its transport. Idempotent.
  void dispose();
  bool disposed() const { return _disposed; }

 private:
  RegisteredDrone _drone;
  std::unique_ptr<DroneController> _controller;
  std::unique_ptr<FlightController> _flightController;  // destroyed before the controller
  std::shared_ptr<VehicleLink> _link;
  std::shared_ptr<FlightOperations> _flights;
  Lifetime _life;
  bool _disposed = false;
};
