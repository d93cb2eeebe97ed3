import QtQuick
import QtQuick.Controls
import Kelvane.Station

// A network-interface banner: a full-width orange strip along the top edge with its text
// on the left and "Open" (the interface settings) at the right end.
Rectangle {
    id: root
    required property string text
    property bool showWarningIcon: false

    height: 44
    color: "#FFFF6B00"

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: openChip.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Image {
            visible: root.showWarningIcon
            width: 20
            height: 20
            sourceSize.width: 20
            sourceSize.height: 20
            source: Qt.resolvedUrl("icons/warning.svg")
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "bannerText"
            text: root.text
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    AbstractButton {
        id: openChip
        objectName: "bannerOpen"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 72
        height: 28
        onClicked: Station.navigator.push("/config")
        background: Rectangle { radius: 8; color: "#CC1A1A1A" }
        contentItem: Text {
            text: qsTr("Open")
            color: "#FF4DA3FF"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
