import QtQuick
import Kelvane.Station
import Kelvane.Map

// The flight screen's map over the station's holders: the interactive main map or the
// inset preview.
MapView {
    positionData: Station.flight.positionData
    droneOnline: Station.flight.droneOnline
    homePoint: Station.flight.homePoint
    armed: Station.flight.armed
    groundStatus: Station.flight.onGround
    gotoTarget: Station.flight.gotoTarget
    gotoMode: Station.flight.gotoMode
    gotoCommand: Station.flight.gotoCommand
    reports: Station.flight.reports
    mapTileLayer: Station.flight.mapTileLayer
    baseMapTiles: Station.flight.baseMapTiles
    terrainSectors: Station.flight.terrainSectors
    terrainSelection: Station.flight.terrainSelection
    terrainSelectedSectorId: Station.flight.terrainSelectedSectorId
    terrainPanelOpen: Station.flight.terrainPanelOpenHolder
    terrainFocusSector: Station.flight.terrainFocusSector
    geoFencePanelOpen: Station.flight.geoFencePanelOpenHolder
    geoFenceFlyTo: Station.flight.geoFenceFlyTo
    geoFenceEditing: Station.flight.geoFenceEditing
    geoFenceDrawingMode: Station.flight.geoFenceDrawingMode
    circleDrawingCenter: Station.flight.circleDrawingCenter
    fenceLayers: Station.flight.panels.fenceLayers
}
