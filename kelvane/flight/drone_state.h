#pragma once
// DroneState: the latest telemetry snapshot of the aircraft, as the flight controller
// hands it to its state handlers. Values, so every snapshot is its own deep copy.

#include <optional>

#include "zelkora/types/manet/vehicle_position_gen.h"
#include "zelkora/types/manet/vehicle_status_gen.h"

struct DroneState {
  std::optional<VehiclePosition> position;
  std::optional<VehicleStatus> status;

  DroneState copy() const { return *this; }
};
