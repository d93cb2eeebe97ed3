import QtQuick

// A white disc with dark heavy lettering or an icon; while `active` it turns green with a
// bright green ring and its icon white.
Rectangle {
    id: root

    property string text: ""
    property url iconSource
    // The icon while active (white), when the button can be active.
    property url activeIconSource
    property real iconSize: 24
    property bool active: false

    width: 40
    height: 40
    radius: width / 2
    color: root.active ? Qt.rgba(0, 0xAA / 255, 0, 0.45) : "white"
    border.width: root.active ? 2 : 0
    border.color: "#00FF00"
    Behavior on color { ColorAnimation { duration: 160 } }

    // The lettering fits inside the disc with 5 px of white at either side (ARM at a
    // smaller size than P and F).
    Text {
        objectName: "roundButtonText"
        anchors.centerIn: parent
        width: root.width - 10
        height: root.height - 10
        visible: root.text.length > 0
        text: root.text
        color: "#1A1A1A"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 16
        font.weight: Font.Black
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 9
    }
    Image {
        anchors.centerIn: parent
        visible: root.text.length === 0
        width: root.iconSize
        height: root.iconSize
        sourceSize.width: root.iconSize
        sourceSize.height: root.iconSize
        source: root.iconSource
        opacity: root.active ? 0 : 1
    }
    Image {
        // The white tint of the active icon: the icon's own white variant.
        anchors.centerIn: parent
        visible: root.active
        width: root.iconSize
        height: root.iconSize
        sourceSize.width: root.iconSize
        sourceSize.height: root.iconSize
        source: root.active ? root.activeIconSource : ""
    }
}
