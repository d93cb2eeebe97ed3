import QtQuick
import Kelvane.MapView
import Kelvane.Map
import Kelvane.MapPanels

// The flight screen's map: the main, interactive map or the inset preview, over the
// inputs of its area; the state (MapViewState) decides, this file lays out. The layers
// stack from the bottom up in this order: base map, terrain sectors, the fourteen
// geo-fence layers, terrain selection corners, selection rectangle and labels, GoTo
// overlay, home overlay, aircraft marker.
Item {
    id: root

    // Creation flags: fixed when the map is made.
    required property bool interactive
    required property bool preview
    // The holders, the clock and the tile source the map reads.
    required property MapArea area

    readonly property MapViewState state: viewState
    readonly property MapCanvas canvas: mapCanvas

    MapViewState {
        id: viewState
        objectName: "mapViewState"
        interactive: root.interactive
        preview: root.preview
        canvas: mapCanvas
        tileLayer: baseTiles
        sectorsLayer: sectorsLayer
        selectionLayer: selectionRectLayer
        homeLineLayer: homeLine
        gotoLineLayer: gotoLine
        area: root.area

        onRebuilt: root.placeMarkers()
        onGotoConfirmationRequested: {
            if (groundConfirmationHolder.status === Loader.Null)
                groundConfirmationHolder.setSource("GroundConfirmation.qml", { state: viewState })
        }
    }

    // Each layer gets its whole set at once, so that a marker that stays (a corner handle
    // under the pointer) is only moved, never taken off and put back.
    function marker(item, latitude, longitude, width, height, anchorY) {
        return { item: item, latitude: latitude, longitude: longitude, width: width, height: height,
                 anchorX: 0.5, anchorY: anchorY === undefined ? 0.5 : anchorY }
    }

    function placeMarkers() {
        const corners = viewState.cornerPositions
        const cornerMarkers = []
        if (viewState.firstCornerVisible && corners.length === 1)
            cornerMarkers.push(marker(firstCorner, corners[0].latitude, corners[0].longitude, 14, 14))
        if (viewState.cornerHandlesVisible) {
            for (let i = 0; i < 4 && i < corners.length; ++i)
                cornerMarkers.push(marker(cornerHandles.itemAt(i), corners[i].latitude, corners[i].longitude, 32, 32))
        }
        cornerLayer.setMarkerList(cornerMarkers)
        const gotoItems = []
        if (viewState.gotoVisible) {
            gotoItems.push(marker(gotoTargetMarker, viewState.gotoLatitude, viewState.gotoLongitude, 24, 24))
            if (viewState.gotoLabelsVisible) {
                gotoItems.push(marker(gotoAltitudeLabel, viewState.gotoLatitude, viewState.gotoLongitude,
                                      100, 26, 0.5 + 28 / 26))
                const mid = viewState.gotoDistancePosition
                gotoItems.push(marker(gotoDistanceLabel, mid.latitude, mid.longitude, 90, 26, 0.5 + 28 / 26))
            }
        }
        gotoMarkers.setMarkerList(gotoItems)
        const homeItems = []
        if (viewState.homeVisible) {
            homeItems.push(marker(homeMarker, viewState.homeLatitude, viewState.homeLongitude, 32, 32))
            if (viewState.homeLabelVisible) {
                const mid = viewState.homeLabelPosition
                homeItems.push(marker(homeDistanceLabel, mid.latitude, mid.longitude, 90, 26, 0.5 + 28 / 26))
            }
        }
        homeMarkers.setMarkerList(homeItems)
        const droneItems = []
        if (viewState.aircraftVisible)
            droneItems.push(marker(droneMarker, viewState.aircraftLatitude, viewState.aircraftLongitude, 40, 40))
        droneLayer.setMarkerList(droneItems)
    }

    MapCanvas {
        id: mapCanvas
        objectName: "mapCanvas"
        anchors.fill: parent

        // 1. Base map.
        RasterTileLayer { id: baseTiles; objectName: "baseTileLayer" }
        // 2. Stored terrain sectors.
        MapPolygonLayer { id: sectorsLayer; objectName: "sectorsLayer"; visible: viewState.sectorsVisible }
        // 3. The fourteen geo-fence layers, filled by fenceLayerBinding.
        MapPolygonLayer { id: allowedFences; objectName: "allowedFencesLayer" }
        MapPolygonLayer { id: allowedBands; objectName: "allowedWarningBandLayer" }
        MapPolylineLayer { id: allowedHatching; objectName: "allowedWarningHatchingLayer" }
        MapPolygonLayer { id: restrictedBands; objectName: "restrictedWarningBandLayer" }
        MapPolylineLayer { id: restrictedHatching; objectName: "restrictedWarningHatchingLayer" }
        MapPolygonLayer { id: restrictedFences; objectName: "restrictedFencesLayer" }
        MapPolygonLayer { id: editedFence; objectName: "editedFenceLayer" }
        MapPolylineLayer { id: drawnOutline; objectName: "drawnOutlineLayer" }
        MapMarkerLayer { id: edgeLabels; objectName: "edgeLengthLabelsLayer" }
        GeoFenceHandleLayer {
            id: vertexHandles
            objectName: "editingVertexLayer"; mapState: viewState; kind: GeoFenceHandleLayer.EditingVertices
        }
        GeoFenceHandleLayer {
            id: pendingCenter
            objectName: "circlePendingCenterLayer"; mapState: viewState; kind: GeoFenceHandleLayer.CirclePendingCenter
        }
        MapPolylineLayer { id: radiusLine; objectName: "circleRadiusLineLayer" }
        MapMarkerLayer { id: radiusLabel; objectName: "circleRadiusLabelLayer" }
        GeoFenceHandleLayer {
            id: circleHandles
            objectName: "circleEditingMarkersLayer"; mapState: viewState; kind: GeoFenceHandleLayer.CircleEditingMarkers
        }
        // 4. Terrain selection corners.
        MapMarkerLayer { id: cornerLayer; objectName: "selectionCornerLayer" }
        // 5. Selection rectangle (its size labels come with the terrain panel's layers).
        MapPolygonLayer { id: selectionRectLayer; objectName: "selectionRectangleLayer"; visible: viewState.selectionRectangleVisible }
        MapMarkerLayer { id: selectionLabels; objectName: "selectionLabelsLayer" }
        // 6. GoTo overlay.
        MapPolylineLayer { id: gotoLine; objectName: "gotoLineLayer"; visible: viewState.gotoVisible }
        MapMarkerLayer { id: gotoMarkers; objectName: "gotoMarkerLayer" }
        // 7. Home overlay.
        MapPolylineLayer { id: homeLine; objectName: "homeLineLayer"; visible: viewState.homeVisible }
        MapMarkerLayer { id: homeMarkers; objectName: "homeMarkerLayer" }
        // 8. Aircraft.
        MapMarkerLayer { id: droneLayer; objectName: "droneLayer" }
    }

    FenceMapLayers {
        id: fenceLayerBinding
        source: root.area ? root.area.fenceLayers : null
        allowedFences: allowedFences
        allowedBands: allowedBands
        allowedHatching: allowedHatching
        restrictedBands: restrictedBands
        restrictedHatching: restrictedHatching
        restrictedFences: restrictedFences
        editedFence: editedFence
        drawnOutline: drawnOutline
        edgeLabels: edgeLabels
        vertexHandles: vertexHandles
        pendingCenter: pendingCenter
        radiusLine: radiusLine
        radiusLabel: radiusLabel
        circleHandles: circleHandles
        selectionLabels: selectionLabels
        handleComponent: Component { FenceDragHandle {} }
        labelComponent: Component { FenceDistanceLabel {} }
    }

    // Marker items, placed by placeMarkers().
    Item {
        visible: false
        Rectangle {
            id: firstCorner
            objectName: "firstCornerMarker"
            radius: width / 2
            color: "#FFFF8800"
            border.color: "white"
            border.width: 1.5
        }
        Repeater {
            id: cornerHandles
            model: 4
            Rectangle {
                id: handle
                required property int index
                objectName: "cornerHandle" + index
                radius: width / 2
                color: "#FFFF8800"
                border.color: "white"
                border.width: 2
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    property point last
                    onPressed: (mouse) => {
                        last = mapToItem(null, mouse.x, mouse.y)
                        viewState.setCornerDragging(true)
                    }
                    onPositionChanged: (mouse) => {
                        const now = mapToItem(null, mouse.x, mouse.y)
                        viewState.applyCornerDrag(handle.index, now.x - last.x, now.y - last.y)
                        last = now
                    }
                    onReleased: viewState.setCornerDragging(false)
                    onCanceled: viewState.setCornerDragging(false)
                }
            }
        }
        Item {
            id: gotoTargetMarker
            objectName: "gotoTargetMarker"
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: "#FF66FF00"
                border.width: 3.5
            }
            Rectangle {
                anchors.centerIn: parent
                width: 5; height: 5; radius: 2.5
                color: "#FF66FF00"
            }
        }
        MapLabel { id: gotoAltitudeLabel; objectName: "gotoAltitudeLabel"; text: viewState.gotoAltitudeText }
        MapLabel { id: gotoDistanceLabel; objectName: "gotoDistanceLabel"; text: viewState.gotoDistanceText }
        Rectangle {
            id: homeMarker
            objectName: "homeMarker"
            radius: width / 2
            color: "#FFFFAA00"
            border.color: "white"
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: "H"
                color: "white"
                font.bold: true
                font.pixelSize: 14
            }
        }
        MapLabel {
            id: homeDistanceLabel
            objectName: "homeDistanceLabel"
            text: viewState.homeLabelText
            textColor: "#FFFFAA00"
        }
        DroneMarkerPainter {
            id: droneMarker
            objectName: "droneMarker"
            rotation: viewState.headingDeg
        }
    }

    // The GoTo question, made at its first ask.
    Loader {
        id: groundConfirmationHolder
        anchors.fill: parent
    }
}
