import QtQuick

// A distance on the map: white, 13 pt, extra bold, on black at 0.55 with rounded
// corners and a thin border in the zone's colour.
Rectangle {
    property string text
    property color borderColor: "#CC00FF00"
    property QtObject handleLayer: null  // set by the fence layers; unused by a label

    objectName: "distanceLabel"
    radius: 5
    color: Qt.rgba(0, 0, 0, 0.55)
    border.width: 0.8
    border.color: borderColor
    Text {
        anchors.centerIn: parent
        text: parent.text
        color: "white"
        font.pointSize: 13
        font.weight: Font.ExtraBold
    }
}
