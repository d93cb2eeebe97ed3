import QtQuick

// A map label: bold centred text on a half-transparent black box, lifted above its point
// by the marker layer's anchor.
Rectangle {
    id: label
    property alias text: caption.text
    property color textColor: "#CCFFFFFF"
    radius: 5
    color: "#80000000"
    height: 26
    Text {
        id: caption
        anchors.fill: parent
        anchors.leftMargin: 7
        anchors.rightMargin: 7
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 15
        font.weight: 900
        color: label.textColor
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
    }
}
