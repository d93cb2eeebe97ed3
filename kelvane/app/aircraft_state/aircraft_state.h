#pragma once
// AircraftState: the owner of the per-aircraft state holders (the screens' only road to
// the active aircraft). Each holder is made on its first read, with the holders it needs
// made first; all are destroyed in the reverse order of their making (dispose() or the
// destructor). Screens read a holder's value() / typed properties and its changed()
// signal, or listen((previous, next)).
//
// Inputs come from the service manager (the station's aircraftStateInputs) or, in tests, from
// stand-ins: the notifier of the active DroneManager, the device-description notifier,
// the video gate's statistics and the terrain cache's in-memory elevation lookup. The
// notifiers must outlive this object (or its dispose()). With the service manager's
// inputs, dispose() this before the service manager is destroyed.
//
//   AircraftState aircraft(aircraftStateInputs(serviceManager), container.clock());
//   aircraft.vehicleAltProvider().value();          // Alt
//   aircraft.warningLevelsProvider().listen(...);   // WarningLevels

#include <memory>
#include <vector>

#include <QObject>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/aircraft_state/telemetry_quality.h"
#include "kelvane/app/aircraft_state/vehicle_state_providers.h"

struct AircraftStateInputs {
  ValueNotifier<DroneManagerPtr>* activeDroneManager = nullptr;
  DevicesDescriptionNotifier* devicesDescription = nullptr;
  VideoStreamsStatsSource videoStreamsStats;        // empty: no streams
  CachedElevationLookup cachedTerrainElevation;     // empty: never known
};

class AircraftState : public QObject {
  Q_OBJECT

 public:
  // Both notifiers are required (std::logic_error otherwise).
  AircraftState(AircraftStateInputs inputs, Clock& clock, QObject* parent = nullptr);
  ~AircraftState() override;

  // Aircraft and telemetry streams.
  ActiveDroneManagerProvider& activeDroneManagerProvider();
  TelemetryStatsProvider& telemetryStatsProvider();
  VehiclePositionProvider& vehiclePositionProvider();
  VehicleStatusProvider& vehicleStatusProvider();
  GimbalCameraStatusProvider& gimbalCameraStatusProvider();
  GimbalCameraStatusProvider& gimbalCameraStatusStreamProvider() { return gimbalCameraStatusProvider(); }
  VehicleDevicesStatusProvider& vehicleDevicesStatusProvider();
  NetworkStatusProvider& networkStatusProvider();
  PeerStatsProvider& peerStatsProvider();
  UdpTrafficStatsProvider& udpTrafficStatsProvider();
  VideoGateStatsProvider& videoGateStatsProvider();
  DroneOnlineProvider& droneOnlineProvider();
  VehicleDevicesDescriptionProvider& vehicleDevicesDescriptionProvider();
  TotalStatusTextProvider& totalStatusTextProvider();

  // Derived vehicle state.
  VehiclePositionDataProvider& vehiclePositionDataProvider();
  HomePointProvider& homePointProvider();
  BoolSelection& vehicleArmedStatusProvider();
  BoolSelection& vehicleOnGroundStatusProvider();
  ActiveFlightProvider& activeFlightProvider();
  ActiveFlightStartedAtProvider& activeFlightStartedAtProvider();
  ActiveFlightElapsedProvider& activeFlightElapsedProvider();
  TerrainElevationAtDroneProvider& terrainElevationAtDroneProvider();
  VehicleAltProvider& vehicleAltProvider();
  // The process-wide altitude correction (survives aircraft changes).
  AltitudeCorrection& altitudeCorrection() { return _altitudeCorrection; }

  // Quality, warnings, notifications.
  TelemetryQualityProvider& telemetryQualityProvider();
  WarningLevelsProvider& warningLevelsProvider();
  PilotNotificationsProvider& pilotNotificationsProvider();

  // Destroys every holder made (newest first); reading one afterwards throws
  // std::logic_error. Idempotent.
  void dispose();

 private:
  template <typename H, typename... Args>
  H& make(H*& slot, Args&&... args);
  void requireLive() const;

  AircraftStateInputs _inputs;
  Clock& _clock;
  AltitudeCorrection _altitudeCorrection;
  bool _disposed = false;
  std::vector<std::unique_ptr<StateHolder>> _made;  // in making order

  ActiveDroneManagerProvider* _active = nullptr;
  TelemetryStatsProvider* _telemetryStats = nullptr;
  VehiclePositionProvider* _position = nullptr;
  VehicleStatusProvider* _status = nullptr;
  GimbalCameraStatusProvider* _gimbal = nullptr;
  VehicleDevicesStatusProvider* _devicesStatus = nullptr;
  NetworkStatusProvider* _network = nullptr;
  PeerStatsProvider* _peerStats = nullptr;
  UdpTrafficStatsProvider* _traffic = nullptr;
  VideoGateStatsProvider* _videoGate = nullptr;
  DroneOnlineProvider* _online = nullptr;
  VehicleDevicesDescriptionNotifierProvider* _descriptionNotifier = nullptr;
  VehicleDevicesDescriptionProvider* _description = nullptr;
  TotalStatusTextProvider* _statusText = nullptr;
  VehiclePositionDataProvider* _positionData = nullptr;
  HomePointProvider* _home = nullptr;
  BoolSelection* _armed = nullptr;
  BoolSelection* _onGround = nullptr;
  ActiveFlightProvider* _flight = nullptr;
  ActiveFlightStartedAtProvider* _startedAt = nullptr;
  ActiveFlightElapsedProvider* _elapsed = nullptr;
  TerrainElevationAtDroneProvider* _terrain = nullptr;
  VehicleAltProvider* _alt = nullptr;
  TelemetryQualityProvider* _quality = nullptr;
  WarningLevelsProvider* _warnings = nullptr;
  PilotNotificationsProvider* _notifications = nullptr;
};
