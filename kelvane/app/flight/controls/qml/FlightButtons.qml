import QtQuick
import Kelvane.FlightControls

// The column of flight buttons at the left edge: ARM while the aircraft is not armed;
// else GOTO (while the map is main), P or F, LAND and RTH as the controls decide. Each
// acts on release. The texts "ARM", "P" and "F" are the same in every language.
Rectangle {
    id: root
    objectName: "flightButtons"

    required property FlightControls controls
    property bool showGoto: false
    onShowGotoChanged: root.controls.showGoto = root.showGoto
    Component.onCompleted: root.controls.showGoto = root.showGoto

    width: column.width + 12
    height: column.height + 12
    radius: width / 2
    color: "#8C000000"

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8

        PressButton {
            objectName: "armButton"
            visible: root.controls.armButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Arm)
            RoundButtonFace { text: "ARM" }
        }
        PressButton {
            objectName: "gotoButton"
            visible: root.controls.gotoButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Goto)
            RoundButtonFace {
                iconSource: Qt.resolvedUrl("../icons/GOTO.svg")
                activeIconSource: Qt.resolvedUrl("../icons/GOTO_white.svg")
                iconSize: 20
                active: root.controls.gotoActive
            }
        }
        PressButton {
            objectName: "positionButton"
            visible: root.controls.positionButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Position)
            RoundButtonFace { text: "P" }
        }
        PressButton {
            objectName: "followButton"
            visible: root.controls.followButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Follow)
            RoundButtonFace { text: "F" }
        }
        PressButton {
            objectName: "landButton"
            visible: root.controls.landButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Land)
            RoundButtonFace { iconSource: Qt.resolvedUrl("../icons/LAND.svg") }
        }
        PressButton {
            objectName: "rthButton"
            visible: root.controls.rthButton
            width: 40; height: 40
            onActivated: root.controls.press(FlightControls.Rth)
            RoundButtonFace { iconSource: Qt.resolvedUrl("../icons/RTH.svg") }
        }
    }
}
