import QtQuick
import QtQuick.Controls
import Kelvane.MapPanels

// The fence editor: name, area type, shape, opacity, the drawing hint, then the point
// list of a polygon or the radius of a circle. Every control writes into the edited
// fence at once; it scrolls above 420 px.
Flickable {
    id: root
    objectName: "geoFenceEditor"
    required property GeoFencePanelState state
    // The tallest its panel leaves it.
    property real maxHeight: Infinity

    implicitHeight: Math.min(column.implicitHeight, 420, root.maxHeight)
    contentHeight: column.implicitHeight
    interactive: column.implicitHeight > implicitHeight
    clip: true

    Column {
        id: column
        width: root.width
        spacing: 6

        Text { objectName: "geoFenceCaption"; width: parent.width; text: qsTr("Name"); color: "#99FFFFFF"; font.pixelSize: 10 }
        TextField {
            id: nameField
            objectName: "geoFenceNameField"
            width: parent.width
            placeholderText: qsTr("Enter geofence name")
            color: "white"
            background: Rectangle { radius: 6; color: "#14FFFFFF" }
            property string lastBuiltName: root.state.name
            // The field follows renames made elsewhere; the caret goes to the end.
            Component.onCompleted: { text = root.state.name; cursorPosition = text.length }
            Connections {
                target: root.state
                function onChanged() {
                    if (nameField.text !== root.state.name) {
                        nameField.text = root.state.name
                        nameField.cursorPosition = nameField.text.length
                    }
                }
            }
            onTextEdited: root.state.setName(text)
            // On focus the whole name is selected after the current frame.
            Timer { id: selectAllLater; interval: 0; onTriggered: nameField.selectAll() }
            onActiveFocusChanged: {
                if (activeFocus) selectAllLater.restart()
                else if (text === "") text = lastBuiltName
            }
        }

        Text { objectName: "geoFenceCaption"; width: parent.width; text: qsTr("Area type"); color: "#99FFFFFF"; font.pixelSize: 10 }
        SegmentControl {
            objectName: "geoFenceTypeChoice"
            width: parent.width
            labels: [qsTr("ALLOWED"), qsTr("RESTRICTED")]
            selectedIndex: root.state.restricted ? 1 : 0
            accent: root.state.restricted ? "#FFFF4444" : "#FF00AA44"
            onTapped: (index) => root.state.setRestricted(index === 1)
        }

        Text { objectName: "geoFenceCaption"; width: parent.width; text: qsTr("Shape"); color: "#99FFFFFF"; font.pixelSize: 10 }
        SegmentControl {
            objectName: "geoFenceShapeChoice"
            width: parent.width
            labels: [qsTr("Polygon"), qsTr("Circle")]
            selectedIndex: root.state.circle ? 1 : 0
            accent: "#FF00AAFF"
            onTapped: (index) => root.state.setCircle(index === 1)
        }

        Text {
            objectName: "geoFenceOpacityCaption"
            width: parent.width
            text: qsTr("Opacity ") + root.state.opacityText
            color: "#99FFFFFF"
            font.pixelSize: 10
        }
        Slider {
            objectName: "geoFenceOpacity"
            width: parent.width
            from: 0
            to: 1
            stepSize: 0.1
            snapMode: Slider.SnapAlways
            value: root.state.opacity
            onMoved: root.state.setOpacity(value)
        }

        Rectangle {
            objectName: "geoFenceHint"
            visible: root.state.hint !== GeoFencePanelState.None
            width: parent.width
            height: hintText.implicitHeight + 12
            radius: 6
            color: Qt.rgba(1, 0.757, 0.027, 0.1)
            border.color: Qt.rgba(1, 0.757, 0.027, 0.3)
            Text {
                id: hintText
                anchors.centerIn: parent
                width: parent.width - 12
                wrapMode: Text.WordWrap
                color: Qt.rgba(1, 0.757, 0.027, 0.9)
                font.pixelSize: 11
                text: {
                    switch (root.state.hint) {
                    case GeoFencePanelState.AddVertices: return qsTr("Tap on the map to add vertices")
                    case GeoFencePanelState.PlaceCenter: return qsTr("Tap to place the center")
                    case GeoFencePanelState.SetRadius: return qsTr("Tap to set the radius")
                    case GeoFencePanelState.UpdateRadius: return qsTr("Tap to update the radius or drag handles")
                    }
                    return ""
                }
            }
        }

        // A circle's radius. The row spans the column: in right-to-left text it starts at
        // the right, as the captions do.
        Row {
            visible: root.state.circle
            width: parent.width
            spacing: 6
            PanelIcon { iconName: "circle"; tint: "#FFCCCCCC"; size: 14 }
            Text {
                objectName: "geoFenceRadius"
                color: "white"
                font.pixelSize: 12
                // The radius, a number and its unit, left to right also in right-to-left
                // text (isolated).
                text: qsTr("Radius: ") + "\u2066" + root.state.radiusText + "\u2069"
            }
        }

        // A polygon's points.
        Text {
            objectName: "geoFenceNoPoints"
            width: parent.width
            visible: !root.state.circle && root.state.pointCount === 0
            color: "#FF888888"
            font.pixelSize: 11
            text: qsTr("Tap the map to place points")
        }
        Item {
            visible: !root.state.circle && root.state.pointCount > 0
            width: parent.width
            height: 20
            Row {
                anchors.left: parent.left
                spacing: 6
                Text { text: qsTr("POINTS"); color: "#99FFFFFF"; font.pixelSize: 10 }
                Rectangle {
                    width: 20; height: 14; radius: 7
                    color: "#33FFFFFF"
                    Text { anchors.centerIn: parent; text: root.state.pointCount; color: "white"; font.pixelSize: 9 }
                }
            }
            Text {
                anchors.right: parent.right
                text: qsTr("tap # to remove")
                color: "#77FFFFFF"
                font.pixelSize: 9
                font.italic: true
            }
        }
        Repeater {
            id: pointList
            model: root.state.circle ? null : root.state.points
            Item {
                id: pointRow
                required property int index
                required property int number
                required property string latitude
                required property string longitude
                objectName: "geoFencePoint" + index
                width: column.width
                height: 32
                Rectangle {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22; height: 22; radius: 11
                    color: root.state.restricted ? "#FFFF0000" : "#FF00FF00"
                    Text { anchors.centerIn: parent; text: pointRow.number; color: "white"; font.pixelSize: 10; font.bold: true }
                }
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 30
                    anchors.verticalCenter: parent.verticalCenter
                    Text { text: qsTr("Lat: ") + pointRow.latitude; color: "white"; font.family: "monospace"; font.pixelSize: 10 }
                    Text { text: qsTr("Lon: ") + pointRow.longitude; color: "white"; font.family: "monospace"; font.pixelSize: 10 }
                }
                PanelIconButton {
                    objectName: "geoFencePointRemove" + pointRow.index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "remove_circle"
                    tint: "#FFE84040"
                    onClicked: root.state.removePoint(pointRow.index)
                }
            }
        }
    }
}
