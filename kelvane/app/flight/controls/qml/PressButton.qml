import QtQuick
import Kelvane.FlightControls

// The press-feedback wrapper of the flight and camera buttons: the content shrinks to
// 0.88 while pressed on the button and `activated` fires only for a press released on
// it; a press that slides off (even when it slides back before the release) or is taken
// by another gesture does nothing.
Item {
    id: root

    default property alias content: holder.data
    readonly property bool pressed: area.pressed
    signal activated()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: root.pressed ? 0.88 : 1.0
        Behavior on scale {
            NumberAnimation { duration: 90; easing.type: Easing.InOutQuad }
        }
    }
    PressArea {
        id: area
        anchors.fill: parent
        onActivated: root.activated()
    }
}
