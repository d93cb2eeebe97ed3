import Kelvane.Station
import Kelvane.Telemetry

// The all-telemetry panel of the flight screen, loaded (with the types it is made of) when
// it is first opened.
AllTelemetryPanel {
    panelState: Station.flight.readouts.panel
}
