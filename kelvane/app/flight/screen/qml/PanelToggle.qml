import QtQuick
import QtQuick.Controls

// A side-panel toggle: green with a bright border and a white icon while its panel is
// open, dark with a grey icon while it is closed; the change eases out over 160 ms.
AbstractButton {
    id: root
    required property bool open
    required property url iconSource

    width: 55
    height: 55
    Accessible.role: Accessible.Button
    Accessible.checked: root.open

    background: Rectangle {
        radius: 10
        color: root.open ? Qt.rgba(0, 0xAA / 255, 0, 0.55) : "#CC000000"
        border.color: Qt.rgba(0, 1, 0, root.open ? 1 : 0)
        border.width: 1.5
        Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
    }
    contentItem: Item {
        Image {
            anchors.centerIn: parent
            width: 26
            height: 26
            sourceSize.width: 26
            sourceSize.height: 26
            source: root.iconSource
            // The white icon over the dark square reads as 0xFFAAAAAA while closed.
            opacity: root.open ? 1 : 0.667
            Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        }
    }
}
