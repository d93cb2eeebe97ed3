import Kelvane.Station
import Kelvane.MapPanels

// The terrain panel of the flight screen, loaded (with the types it is made of) the first
// time it shows.
TerrainPanel {
    state: Station.flight.panels.terrain
}
