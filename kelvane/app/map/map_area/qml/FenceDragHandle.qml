import QtQuick
import Kelvane.MapPanels
import Kelvane.Map

// A fence handle on the map: a disc in its colour with a white border and its label.
// Pressing it stops the map's gestures until it is released; moving reports the pointer's
// movement to the handle layer; a tap on a vertex handle removes the vertex.
Rectangle {
    id: handle
    property string text
    property color fillColor: "#F200FF00"
    property int index: 0
    property GeoFenceHandleLayer handleLayer: null
    property FenceLayerSource source: null

    objectName: "fenceHandle_" + text
    radius: width / 2
    color: fillColor
    border.color: "white"
    border.width: 2
    Text {
        anchors.centerIn: parent
        text: handle.text
        color: "white"
        font.pointSize: 12
        font.bold: true
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        property point last
        property bool moved: false
        onPressed: (mouse) => {
            last = mapToItem(null, mouse.x, mouse.y)
            moved = false
            if (handle.handleLayer) handle.handleLayer.dragging(true)
        }
        onPositionChanged: (mouse) => {
            const now = mapToItem(null, mouse.x, mouse.y)
            if (!moved && Math.abs(now.x - last.x) < Qt.styleHints.startDragDistance
                    && Math.abs(now.y - last.y) < Qt.styleHints.startDragDistance)
                return
            moved = true
            if (handle.handleLayer) handle.handleLayer.moved(handle.index, now.x - last.x, now.y - last.y)
            last = now
        }
        onReleased: {
            if (handle.handleLayer) handle.handleLayer.dragging(false)
            const vertex = handle.handleLayer && handle.handleLayer.kind === GeoFenceHandleLayer.EditingVertices
            if (!moved && vertex && handle.source) handle.source.removeVertex(handle.index)
        }
        onCanceled: if (handle.handleLayer) handle.handleLayer.dragging(false)
    }
}
