import QtQuick
import Kelvane.FlightControls

// One on-screen stick: a faint base disc with a ring and the knob at the stick's offset,
// at 55 % opacity. The drag area feeds the stick; it centres it when the drag ends, is
// cancelled or the stick goes.
Item {
    id: root

    required property StickControl stick

    width: root.stick.size
    height: root.stick.size
    opacity: 0.55

    Rectangle {
        objectName: "stickBase"
        x: 1
        y: 1
        width: root.width - 2
        height: root.height - 2
        radius: width / 2
        color: "#33FFFFFF"
        border.width: 2
        border.color: "#99FFFFFF"
    }
    Rectangle {
        objectName: "stickKnob"
        width: root.stick.knobRadius * 2
        height: width
        radius: width / 2
        x: root.width / 2 + root.stick.knobX - width / 2
        y: root.height / 2 + root.stick.knobY - height / 2
        color: "#99FFFFFF"
        border.width: 2
        border.color: "#DDFFFFFF"
    }
    JoystickArea {
        objectName: "stickArea"
        anchors.fill: parent
        stick: root.stick
    }
}
