import QtQuick
import QtQuick.Controls

// A push button of the station's pages: rounded, filled with `fill` (lighter while
// hovered, darker while pressed), its text in `textColor` with room on every side.
Button {
    id: control

    property color fill: "#3A3A3A"
    property color textColor: "white"

    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    hoverEnabled: true
    font.pixelSize: 14

    contentItem: Text {
        objectName: "buttonText"
        text: control.text
        font: control.font
        color: control.enabled ? control.textColor : "#8A8A8A"
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 8
        color: control.down ? Qt.darker(control.fill, 1.3) : control.hovered ? Qt.lighter(control.fill, 1.2) : control.fill
        opacity: control.enabled ? 1 : 0.5
    }
}
