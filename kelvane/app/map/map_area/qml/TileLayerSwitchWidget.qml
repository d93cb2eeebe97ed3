import QtQuick
import QtQuick.Controls
import Kelvane.Map

// The base-map switch: a dark pill with the satellite and the street-map segments. A tap
// on either segment switches to the other set (the holder decides); the sizes come from
// the window size.
Rectangle {
    id: root

    required property MapTileLayerProvider mapTileLayer
    // The window's size (the switch scales with it).
    required property real windowWidth
    required property real windowHeight

    TileLayerSwitchLayout {
        id: metrics
        windowWidth: root.windowWidth
        windowHeight: root.windowHeight
    }

    implicitHeight: metrics.height
    implicitWidth: row.implicitWidth + 2 * metrics.padding
    radius: metrics.outerRadius
    color: "#99000000"
    border.color: "#33FFFFFF"
    border.width: 1

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: metrics.padding
        spacing: metrics.gap

        Repeater {
            model: [
                { key: "satellite", icon: "../icons/satellite.svg", shortLabel: qsTr("SAT"), longLabel: qsTr("Satellite map") },
                { key: "street", icon: "../icons/street_map.svg", shortLabel: qsTr("OSM"), longLabel: qsTr("Street map") }
            ]
            delegate: AbstractButton {
                id: segment
                required property var modelData
                // No set shows as chosen once the flight screen has let its holders go.
                readonly property bool selected: root.mapTileLayer !== null
                                                 && (modelData.key === "satellite") === root.mapTileLayer.satellite
                objectName: modelData.key + "Segment"
                height: row.height
                width: Math.max(metrics.segmentMinWidth, contentItem.implicitWidth + 2 * metrics.segmentPadding)
                hoverEnabled: true
                checkable: false
                checked: selected
                Accessible.role: Accessible.Button
                Accessible.name: modelData.longLabel
                Accessible.checked: selected
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: modelData.longLabel
                onClicked: if (root.mapTileLayer) root.mapTileLayer.selectOtherLayer()

                background: Rectangle {
                    radius: metrics.segmentRadius
                    color: segment.selected ? Qt.rgba(0, 0xAA / 255, 0, 0.45) : "transparent"
                    border.color: "#FF00FF00"
                    border.width: segment.selected ? metrics.borderWidth : 0
                    Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
                }
                contentItem: Item {
                    implicitWidth: children[0].implicitWidth
                    Row {
                        anchors.centerIn: parent
                        spacing: metrics.labelGap
                        Image {
                            source: Qt.resolvedUrl(segment.modelData.icon)
                            width: metrics.iconSize
                            height: metrics.iconSize
                            sourceSize: Qt.size(metrics.iconSize, metrics.iconSize)
                            opacity: segment.selected ? 1 : 0.67
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            visible: metrics.showLabels
                            text: segment.modelData.shortLabel
                            color: segment.selected ? "white" : "#FFAAAAAA"
                            font.pixelSize: metrics.labelSize
                            font.weight: segment.selected ? Font.ExtraBold : Font.DemiBold
                            font.letterSpacing: 0.4
                            anchors.verticalCenter: parent.verticalCenter
                            Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
                        }
                    }
                }
            }
        }
    }
}
