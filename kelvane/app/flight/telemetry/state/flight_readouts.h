#pragma once
// FlightReadouts: the state of the flight screen's read-outs, reached from QML as
// `Station.flight.readouts`: the heading strip with its CompassController and home
// marker, the telemetry box with its status and warning badges, the zoom read-out, the
// pilot notifications and the all-telemetry panel.
//
// Made by the flight screen over the station's AircraftState (null: every read-out shows
// its empty state). release() comes before the holders go: from then on nothing here
// follows them, and no timer of its own runs. Event loop only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/flight/telemetry/state/box_state.h"
#include "kelvane/app/flight/telemetry/state/compass_state.h"
#include "kelvane/app/flight/telemetry/state/notifications_state.h"
#include "kelvane/app/flight/telemetry/state/panel_state.h"

class AircraftState;

class FlightReadouts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The read-outs come with the flight screen.")
  Q_PROPERTY(HeadingStripState* headingStrip READ headingStrip CONSTANT)
  Q_PROPERTY(CompassController* compass READ compass CONSTANT)
  Q_PROPERTY(TelemetryBox* box READ box CONSTANT)
  Q_PROPERTY(FlightStatusBadges* status READ status CONSTANT)
  Q_PROPERTY(WarningBadges* warnings READ warnings CONSTANT)
  Q_PROPERTY(ZoomReadout* zoom READ zoom CONSTANT)
  Q_PROPERTY(PilotNotificationsState* notifications READ notifications CONSTANT)
  Q_PROPERTY(TelemetryPanelState* panel READ panel CONSTANT)

 public:
  FlightReadouts(AircraftState* aircraft, Clock& clock, QObject* parent = nullptr);
  ~FlightReadouts() override;

  HeadingStripState* headingStrip() const { return _headingStrip; }
  CompassController* compass() const { return _compass; }
  HomePointCompassMarker* homeMarker() const { return _homeMarker; }
  TelemetryBox* box() const { return _box; }
  FlightStatusBadges* status() const { return _status; }
  WarningBadges* warnings() const { return _warnings; }
  ZoomReadout* zoom() const { return _zoom; }
  PilotNotificationsState* notifications() const { return _notifications; }
  TelemetryPanelState* panel() const { return _panel; }

  void release();

 private:
  CompassController* _compass;
  HeadingStripState* _headingStrip;
  HomePointCompassMarker* _homeMarker;
  TelemetryBox* _box;
  FlightStatusBadges* _status;
  WarningBadges* _warnings;
  ZoomReadout* _zoom;
  PilotNotificationsState* _notifications;
  TelemetryPanelState* _panel;
};

// Registers the read-outs' QML types (Kelvane.Telemetry; idempotent).
void registerTelemetryQmlTypes();
