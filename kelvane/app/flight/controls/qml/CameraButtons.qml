import QtQuick
import Kelvane.FlightControls

// The camera column at the right edge: the light-mode button (the icon of the mode the
// aircraft reports; a press asks for the next one) and the shutter. Both act on release.
Rectangle {
    id: root
    objectName: "cameraButtons"

    required property FlightControls controls

    width: column.width + 12
    height: column.height + 12
    radius: width / 2
    color: "#8C000000"

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8

        PressButton {
            objectName: "camModeButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40; height: 40
            onActivated: root.controls.cycleCamMode()
            RoundButtonFace {
                iconSource: root.controls.camMode === FlightControls.Thermal ? Qt.resolvedUrl("../icons/TERMAL.svg")
                          : root.controls.camMode === FlightControls.Night ? Qt.resolvedUrl("../icons/NIGHT.svg")
                          : Qt.resolvedUrl("../icons/DAY.svg")
            }
        }
        PressButton {
            objectName: "shutterButton"
            width: 48; height: 48
            onActivated: root.controls.takePhoto()
            RoundButtonFace {
                width: 48
                height: 48
                iconSource: Qt.resolvedUrl("../icons/camera.svg")
                iconSize: 26
            }
        }
    }
}
