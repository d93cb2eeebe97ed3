import QtQuick
import Kelvane.MapPanels

// The geo-fence panel: 260 px at the top right of the flight screen (72 px down, 8 px
// in), the header, a divider, then the editor while a fence is edited, else the list.
// Its own notice shows after a Save it refused: "Draw the geofence first" without geometry,
// or that the fence crosses itself.
Item {
    id: root
    required property GeoFencePanelState state
    // The top of the on-screen keyboard in the panel's coordinates (its height while no
    // keyboard shows).
    property real keyboardTop: height
    // Where the panel's box stays, below the top bar.
    readonly property real restY: 72
    // The tallest the screen leaves the box (it ends above the telemetry box in a short
    // window): the list or the editor then scrolls sooner, within the room under the header.
    property real maxHeight: Infinity
    readonly property real bodyRoom: Math.max(0, root.maxHeight - 16 - header.height - 1 - 2 * content.spacing)
    // Where the box is, for the screen's layers beside it.
    readonly property real boxTop: box.y
    readonly property real boxBottom: box.y + box.height
    readonly property real boxWidth: box.width

    // While a field of the panel has the focus and the keyboard would cover it, the panel
    // rises just enough to show the field 12 px above the keyboard; else it stays.
    readonly property Item focusedItem: Window.activeFocusItem
    readonly property real lift: {
        const item = root.focusedItem
        let inside = false
        for (let p = item; p && !inside; p = p.parent)
            inside = p === box
        if (!inside)
            return 0
        const bottom = root.restY + item.mapToItem(box, 0, item.height).y + 12
        return Math.max(0, bottom - root.keyboardTop)
    }

    Rectangle {
        id: box
        objectName: "geoFencePanel"
        // The box keeps its place by the window's right edge in every language; its
        // content still takes the reading order.
        LayoutMirroring.enabled: false
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: root.restY - root.lift
        width: 260
        height: content.implicitHeight + 16
        radius: 10
        // Opaque: nothing of the layers under an open panel shows through it.
        color: "#FF141414"
        border.color: "#1FFFFFFF"

        // Whatever the panel's own parts leave, a wheel, drag or tap on the panel ends here,
        // never on the map or the video under it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => { wheel.accepted = true }
        }
        Column {
            id: content
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 6

            Row {
                id: header
                width: parent.width
                spacing: 4
                PanelIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "hexagon"
                    tint: "#FF00AAFF"
                    size: 20
                }
                // The title: the edited fence's name, or "Geofences" and their count. A
                // name too long for the line is cut with an ellipsis, never the count.
                Text {
                    id: title
                    objectName: "geoFencePanelTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: header.width - 20 - 2 * 36 - 3 * header.spacing
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    readonly property string count: root.state.editing ? "" : " (" + root.state.count + ")"
                    text: titleName.elidedText + count
                    TextMetrics {
                        id: titleCount
                        font: title.font
                        text: title.count
                    }
                    TextMetrics {
                        id: titleName
                        font: title.font
                        elide: Text.ElideRight
                        elideWidth: title.width - titleCount.advanceWidth - 1
                        text: root.state.editing
                              ? (root.state.name === "" ? qsTr("Edit geofence") : root.state.name)
                              : qsTr("Geofences")
                    }
                }
                PanelIconButton {
                    objectName: root.state.editing ? "geoFenceSave" : "geoFenceAdd"
                    iconName: root.state.editing ? "save" : "plus"
                    tint: root.state.editing ? "#FF00AA44" : "#FF00AAFF"
                    tip: root.state.editing ? qsTr("Save") : qsTr("Add geofence")
                    onClicked: root.state.editing ? root.state.save() : root.state.add()
                }
                PanelIconButton {
                    objectName: root.state.editing ? "geoFenceCancel" : "geoFenceClose"
                    iconName: root.state.editing ? "cancel" : "close"
                    tint: root.state.editing ? "#FFE84040" : "#FF888888"
                    tip: root.state.editing ? qsTr("Cancel") : qsTr("Close")
                    onClicked: root.state.editing ? root.state.cancel() : root.state.close()
                }
            }
            Rectangle { width: parent.width; height: 1; color: "#22FFFFFF" }

            // The list.
            Text {
                objectName: "geoFenceEmpty"
                visible: !root.state.editing && root.state.count === 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: "#FF888888"
                font.pixelSize: 12
                text: qsTr("No geofences yet")
            }
            ListView {
                id: list
                objectName: "geoFenceList"
                visible: !root.state.editing && root.state.count > 0
                width: parent.width
                height: Math.min(contentHeight, 300, root.bodyRoom)
                interactive: contentHeight > height
                clip: true
                model: root.state.fences
                delegate: Item {
                    id: row
                    required property int index
                    required property string name
                    required property bool restricted
                    required property bool hasGeometry
                    // A stored row that cannot be read: listed only so it can be removed.
                    required property bool unreadable
                    required property var fenceId
                    objectName: "geoFenceRow" + index
                    width: list.width
                    height: 44
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (!row.unreadable) root.state.select(row.index)
                    }
                    Rectangle {
                        id: dot
                        anchors.left: parent.left
                        anchors.leftMargin: 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7; height: 7; radius: 3.5
                        color: row.unreadable ? "#FF888888" : row.restricted ? "#FFCC2200" : "#FF00CC44"
                    }
                    Column {
                        objectName: "geoFenceRowText"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.width - 16 - 80
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            color: "white"
                            font.pixelSize: 12
                            text: row.name === "" ? qsTr("(unnamed)") : row.name
                        }
                        Text {
                            objectName: "geoFenceRowKind" + row.index
                            color: row.unreadable ? "#FFFFB300" : "#FF999999"
                            font.pixelSize: 10
                            text: row.unreadable ? qsTr("Unreadable geofence %1").arg(row.fenceId)
                                                 : row.restricted ? qsTr("Restricted zone") : qsTr("Allowed zone")
                        }
                    }
                    // A tap on a greyed button does nothing, not even select the row.
                    MouseArea {
                        anchors.fill: rowButtons
                    }
                    Row {
                        id: rowButtons
                        objectName: "geoFenceRowButtons"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        PanelIconButton {
                            objectName: "geoFenceShow" + row.index
                            visible: !row.unreadable
                            iconName: "focus"
                            tip: qsTr("Show on map")
                            enabled: row.hasGeometry
                            onClicked: root.state.showOnMap(row.index)
                        }
                        PanelIconButton {
                            objectName: "geoFenceRemove" + row.index
                            iconName: "delete"
                            tint: "#FF888888"
                            tip: qsTr("Remove")
                            onClicked: root.state.remove(row.index)
                        }
                    }
                }
            }

            // The editor.
            Loader {
                objectName: "geoFenceEditorLoader"
                active: root.state.editing
                visible: active
                width: parent.width
                sourceComponent: GeoFenceEditor { state: root.state; maxHeight: root.bodyRoom }
            }
        }
    }

    // The panel's own notice, at the bottom of the screen.
    Rectangle {
        objectName: "geoFenceNotice"
        visible: root.state.notice !== GeoFencePanelState.None
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: notice.implicitWidth + 32
        height: 40
        radius: 4
        color: "#FF323232"
        Text {
            id: notice
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 14
            text: root.state.notice === GeoFencePanelState.CrossesItself
                  ? qsTr("The geofence's edges cross: move a point")
                  : qsTr("Draw the geofence first")
        }
        Timer {
            running: parent.visible
            interval: 4000
            onTriggered: root.state.dismissNotice()
        }
    }
}
