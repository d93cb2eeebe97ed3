/*
 * Builds the read-outs' state objects over one aircraft's providers, handing each the holders it
 * follows, or null ones without an aircraft. All are children of this object, and release() cuts
 * them off from the holders together.
 */
#include "kelvane/app/flight/telemetry/state/flight_readouts.h"

#include "kelvane/app/aircraft_state/aircraft_state.h"

// Defined by the code Qt generates for the QML module; the name is the module's URI with
// underscores for dots, so the two must change together.
void qml_register_types_Kelvane_Telemetry();

FlightReadouts::FlightReadouts(AircraftState* a, Clock& clock, QObject* parent) : QObject(parent) {
  VehiclePositionDataProvider* position = a ? &a->vehiclePositionDataProvider() : nullptr;
  // Made first because the strip and the home marker below both receive it.
  _compass = new CompassController(this);
  _headingStrip = new HeadingStripState(position, _compass, this);
  _homeMarker = new HomePointCompassMarker(a ? &a->homePointProvider() : nullptr, position, *_compass, this);
  _box = new TelemetryBox({.status = a ? &a->vehicleStatusProvider() : nullptr,
                           .position = position,
                           .online = a ? &a->droneOnlineProvider() : nullptr,
                           .alt = a ? &a->vehicleAltProvider() : nullptr,
                           .elapsed = a ? &a->activeFlightElapsedProvider() : nullptr},
                          this);
  _status = new FlightStatusBadges(a ? &a->vehicleArmedStatusProvider() : nullptr,
                                   a ? &a->vehicleOnGroundStatusProvider() : nullptr,
                                   a ? &a->vehicleStatusProvider() : nullptr, this);
  _warnings = new WarningBadges(a ? &a->warningLevelsProvider() : nullptr, this);
  _zoom = new ZoomReadout(a ? &a->gimbalCameraStatusStreamProvider() : nullptr, this);
  _notifications = new PilotNotificationsState(a ? &a->pilotNotificationsProvider() : nullptr, clock, this);
  _panel = new TelemetryPanelState(TelemetryPanelSources::of(a), clock, this);
}

// The body runs before ~QObject deletes the children, so they still exist here.
FlightReadouts::~FlightReadouts() { release(); }

// The compass is absent because it follows no holder itself.
void FlightReadouts::release() {
  _headingStrip->release();
  _homeMarker->release();
  _box->release();
  _status->release();
  _warnings->release();
  _zoom->release();
  _notifications->release();
  _panel->release();
}

void registerTelemetryQmlTypes() {
  // The static runs the registration once; the comma gives the void call a value to store.
  static const bool registered = (qml_register_types_Kelvane_Telemetry(), true);
  (void)registered;
}
