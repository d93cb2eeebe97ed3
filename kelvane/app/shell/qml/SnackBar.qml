import QtQuick
import Kelvane.Station

// The one floating snack bar: the latest user report, red for errors, green for
// information; a new report replaces the one shown at once.
Item {
    id: root
    objectName: "snackBar"
    height: bar.height + 24
    visible: Station.snackBar.shown

    Rectangle {
        id: bar
        objectName: "snackBarBox"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 24, Math.max(label.implicitWidth + 32, 344))
        height: label.implicitHeight + 28
        radius: 4
        color: Station.snackBar.color

        Text {
            id: label
            objectName: "snackBarText"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: Station.snackBar.text
            color: "white"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        MouseArea {
            anchors.fill: parent
            onClicked: Station.snackBar.dismiss()
        }
    }
}
