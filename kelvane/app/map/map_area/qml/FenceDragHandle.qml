import QtQuick
import Kelvane.Map

// A fence handle on the map: a disc in its colour with a white border and its label.
// Its pointer area (DragHandleArea) tells a drag from a tap; the handle layer decides what
// each does: a hold stops the map's gestures until it ends, a drag moves the handle, a
// tap on a vertex handle removes the vertex.
Rectangle {
    id: handle
    property string text
    property color fillColor: "#F200FF00"
    property int index: 0
    property GeoFenceHandleLayer handleLayer: null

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
    DragHandleArea {
        id: pointer
        anchors.fill: parent
        onHeldChanged: if (handle.handleLayer) handle.handleLayer.dragging(pointer.held)
        onMoved: (dx, dy) => { if (handle.handleLayer) handle.handleLayer.moved(handle.index, dx, dy) }
        onTapped: if (handle.handleLayer) handle.handleLayer.tapped(handle.index)
    }
}
