import QtQuick

// A two-way choice: equal segments 4 px apart; the selected one filled with the accent
// at 0.25 and bordered with it at 0.7. A tap reports its value, selected or not.
Row {
    id: root
    property var labels: []
    property int selectedIndex: 0
    property color accent: "#FF00AAFF"
    signal tapped(int index)

    spacing: 4
    Repeater {
        model: root.labels
        Rectangle {
            id: segment
            required property int index
            required property string modelData
            readonly property bool selected: index === root.selectedIndex
            objectName: "segment_" + modelData
            width: (root.width - root.spacing * (root.labels.length - 1)) / root.labels.length
            height: 30
            radius: 6
            color: selected ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.25) : Qt.rgba(1, 1, 1, 0.06)
            border.color: selected ? Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.7) : Qt.rgba(1, 1, 1, 0.1)
            Behavior on color { ColorAnimation { duration: 150 } }
            Text {
                anchors.centerIn: parent
                text: segment.modelData
                font.pixelSize: 12
                font.weight: segment.selected ? Font.DemiBold : Font.Normal
                color: segment.selected ? root.accent : Qt.rgba(1, 1, 1, 0.6)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.tapped(segment.index)
            }
        }
    }
}
