/*
 * Builds a graph of state holders on demand. An accessor first calls the accessors of the holders
 * its own one depends on, which fills their slots, then hands those to make(), which constructs
 * the holder or returns the one already there. The slots are plain pointers into _made, whose
 * order of making is therefore also an order of dependency. Taking holders off its end destroys
 * each before anything it refers to.
 */
#include "kelvane/app/aircraft_state/aircraft_state.h"

#include <stdexcept>

AircraftState::AircraftState(AircraftStateInputs inputs, Clock& clock, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)), _clock(clock) {
  // Tested on _inputs because the parameter has been moved from. The two function inputs may be
  // empty and are not checked.
  if (!_inputs.activeDroneManager || !_inputs.devicesDescription) {
    throw std::logic_error("AircraftState needs the active-aircraft and device-description notifiers");
  }
}

// Runs while the members still exist, so holders are gone before the inputs and the altitude
// correction they were built with.
AircraftState::~AircraftState() { dispose(); }

void AircraftState::dispose() {
  if (_disposed) return;
  // Set before the holders go, so that a read made during their destruction throws, and a nested
  // dispose() returns at once. Popping one by one fixes the order, which a vector's own clear()
  // does not promise.
  _disposed = true;
  while (!_made.empty()) _made.pop_back();
}

void AircraftState::requireLive() const {
  if (_disposed) throw std::logic_error("AircraftState read after dispose");
}

// The arguments are used only when the slot is empty. The slot stays valid as _made grows, because
// the vector moves the owning pointers and not the holders. If a constructor throws, the slot is
// still null and the next read tries again.
template <typename H, typename... Args>
H& AircraftState::make(H*& slot, Args&&... args) {
  // Has to come before the slot is looked at: dispose() leaves the slots holding their old
  // addresses.
  requireLive();
  if (!slot) {
    auto holder = std::make_unique<H>(std::forward<Args>(args)...);
    slot = holder.get();
    _made.push_back(std::move(holder));
  }
  return *slot;
}

ActiveDroneManagerProvider& AircraftState::activeDroneManagerProvider() {
  return make(_active, *_inputs.activeDroneManager);
}
TelemetryStatsProvider& AircraftState::telemetryStatsProvider() {
  // *_active is evaluated before make() is entered, so the slot must be filled by then. Once this
  // holder exists, _active is known to be set and the call is skipped. The accessors below follow
  // the same pattern.
  if (!_telemetryStats) activeDroneManagerProvider();
  return make(_telemetryStats, *_active);
}
VehiclePositionProvider& AircraftState::vehiclePositionProvider() {
  if (!_position) activeDroneManagerProvider();
  return make(_position, *_active);
}
VehicleStatusProvider& AircraftState::vehicleStatusProvider() {
  if (!_status) activeDroneManagerProvider();
  return make(_status, *_active);
}
GimbalCameraStatusProvider& AircraftState::gimbalCameraStatusProvider() {
  if (!_gimbal) activeDroneManagerProvider();
  return make(_gimbal, *_active);
}
VehicleDevicesStatusProvider& AircraftState::vehicleDevicesStatusProvider() {
  if (!_devicesStatus) activeDroneManagerProvider();
  return make(_devicesStatus, *_active);
}
NetworkStatusProvider& AircraftState::networkStatusProvider() {
  if (!_network) activeDroneManagerProvider();
  return make(_network, *_active);
}
PeerStatsProvider& AircraftState::peerStatsProvider() {
  if (!_peerStats) activeDroneManagerProvider();
  return make(_peerStats, *_active, _clock);
}
UdpTrafficStatsProvider& AircraftState::udpTrafficStatsProvider() {
  if (!_traffic) activeDroneManagerProvider();
  return make(_traffic, *_active);
}
VideoGateStatsProvider& AircraftState::videoGateStatsProvider() {
  // Needs no other holder, so reading it does not make the active-aircraft one.
  return make(_videoGate, _inputs.videoStreamsStats, _clock);
}
DroneOnlineProvider& AircraftState::droneOnlineProvider() {
  if (!_online) vehiclePositionProvider();
  return make(_online, *_position, _clock);
}
VehicleDevicesDescriptionProvider& AircraftState::vehicleDevicesDescriptionProvider() {
  if (!_description) {
    activeDroneManagerProvider();
    // This wrapper has no accessor of its own. It is made here, before the description holder that
    // listens to it, and so is destroyed after it.
    make(_descriptionNotifier, *_inputs.devicesDescription);
  }
  return make(_description, *_active, *_descriptionNotifier);
}
TotalStatusTextProvider& AircraftState::totalStatusTextProvider() {
  if (!_statusText) activeDroneManagerProvider();
  return make(_statusText, *_active);
}

VehiclePositionDataProvider& AircraftState::vehiclePositionDataProvider() {
  if (!_positionData) vehiclePositionProvider();
  return make(_positionData, *_position);
}
BoolSelection& AircraftState::vehicleArmedStatusProvider() {
  if (!_armed) vehicleStatusProvider();
  return make(_armed, *_status, &armedFromStatus);
}
BoolSelection& AircraftState::vehicleOnGroundStatusProvider() {
  if (!_onGround) vehicleStatusProvider();
  return make(_onGround, *_status, &onGroundFromStatus);
}
HomePointProvider& AircraftState::homePointProvider() {
  if (!_home) {
    vehicleArmedStatusProvider();
    vehiclePositionDataProvider();
  }
  return make(_home, *_armed, *_positionData);
}
ActiveFlightProvider& AircraftState::activeFlightProvider() {
  if (!_flight) activeDroneManagerProvider();
  return make(_flight, *_active);
}
ActiveFlightStartedAtProvider& AircraftState::activeFlightStartedAtProvider() {
  if (!_startedAt) activeDroneManagerProvider();
  return make(_startedAt, *_active);
}
ActiveFlightElapsedProvider& AircraftState::activeFlightElapsedProvider() {
  if (!_elapsed) {
    vehicleArmedStatusProvider();
    activeFlightStartedAtProvider();
  }
  return make(_elapsed, *_armed, *_startedAt, _clock);
}
TerrainElevationAtDroneProvider& AircraftState::terrainElevationAtDroneProvider() {
  if (!_terrain) vehiclePositionDataProvider();
  return make(_terrain, *_positionData, _inputs.cachedTerrainElevation);
}
VehicleAltProvider& AircraftState::vehicleAltProvider() {
  // Also fills _positionData, which the terrain holder needs. A first read here makes, in order,
  // the active, position, position data, terrain and altitude holders.
  if (!_alt) terrainElevationAtDroneProvider();
  return make(_alt, *_positionData, *_terrain, _altitudeCorrection);
}

TelemetryQualityProvider& AircraftState::telemetryQualityProvider() {
  if (!_quality) {
    peerStatsProvider();
    telemetryStatsProvider();
  }
  return make(_quality, *_peerStats, *_telemetryStats);
}
// Has the widest set of dependencies: as the very first read it makes 14 holders, itself last.
// Inputs shared between branches, such as _active and _status, are made once and reused. A new
// input needs its accessor called in this block before its slot is dereferenced below.
WarningLevelsProvider& AircraftState::warningLevelsProvider() {
  if (!_warnings) {
    vehicleStatusProvider();
    vehicleDevicesStatusProvider();
    vehicleDevicesDescriptionProvider();
    vehicleAltProvider();
    telemetryQualityProvider();
    vehicleArmedStatusProvider();
  }
  return make(_warnings, *_status, *_devicesStatus, *_description, *_alt, *_quality, *_armed);
}
PilotNotificationsProvider& AircraftState::pilotNotificationsProvider() {
  if (!_notifications) {
    // Brings in the position holder too, since the online flag is worked out from positions.
    droneOnlineProvider();
    vehicleStatusProvider();
  }
  return make(_notifications, *_online, *_status);
}
