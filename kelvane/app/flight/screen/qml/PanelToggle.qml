import QtQuick
import Kelvane.FlightControls

// A side-panel toggle: green with a bright border and a white icon while its panel is
// open, dark with a grey icon while it is closed; the change eases out over 160 ms.
// `clicked` fires for a press released on it; a press that slides off (even when it
// slides back before the release) does nothing, as on the flight buttons.
Item {
    id: root
    required property bool open
    required property url iconSource
    readonly property bool pressed: press.pressed
    signal clicked()

    width: 55
    height: 55
    Accessible.role: Accessible.Button
    Accessible.checkable: true
    Accessible.checked: root.open
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.open ? Qt.rgba(0, 0xAA / 255, 0, 0.55) : "#CC000000"
        border.color: Qt.rgba(0, 1, 0, root.open ? 1 : 0)
        border.width: 1.5
        Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
    }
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
    PressArea {
        id: press
        anchors.fill: parent
        onActivated: root.clicked()
    }
}
