import QtQuick
import QtQuick.Controls

// A check box of the station's pages, as wide as its column: a compact box with a light
// outline at the start of the line, filled accent blue with a white tick while checked,
// and its caption after it. A tap on the box or the caption flips it.
// A tap leaves the keyboard focus where it is (Tab still reaches the box): taken from a
// field being typed in, it would drop the on-screen keyboard under the finger, the page
// would grow and scroll back, and the release land beside the box, which stays as it was.
CheckBox {
    id: control
    focusPolicy: Qt.TabFocus

    width: parent ? parent.width : implicitWidth
    hoverEnabled: true
    font.pixelSize: 14

    indicator: Rectangle {
        objectName: "checkBoxBox"
        implicitWidth: 20
        implicitHeight: 20
        x: control.mirrored ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        color: control.checked ? "#00AAFF" : control.hovered ? "#2A2A2A" : "transparent"
        border.color: control.checked ? "#00AAFF" : "#9E9E9E"
        border.width: 1.5

        Image {
            anchors.fill: parent
            anchors.margins: 2
            visible: control.checked
            sourceSize.width: 16
            sourceSize.height: 16
            source: Qt.resolvedUrl("icons/check.svg")
        }
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }
}
