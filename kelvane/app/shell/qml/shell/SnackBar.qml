import QtQuick

// The one floating snack bar: the latest user report, red for errors, green for
// information; a new report replaces the one shown at once.
Item {
    id: root
    objectName: "snackBar"
    height: bar.height + 24
    visible: snackBar.shown

    Rectangle {
        id: bar
        objectName: "snackBarBox"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 24, Math.max(label.implicitWidth + 32, 344))
        height: label.implicitHeight + 28
        radius: 4
        color: snackBar.color

        Text {
            id: label
            objectName: "snackBarText"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            text: snackBar.text
            color: "white"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }

        MouseArea {
            anchors.fill: parent
            onClicked: snackBar.dismiss()
        }
    }
}
