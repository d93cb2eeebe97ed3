import Kelvane.Station
import Kelvane.MapPanels

// The geo-fence panel of the flight screen, loaded (with the types it is made of) the
// first time it shows; the screen tells it where the on-screen keyboard begins.
GeoFencePanel {
    state: Station.flight.panels.geoFence
}
