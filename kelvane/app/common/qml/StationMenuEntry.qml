import QtQuick
import QtQuick.Controls

// An entry of a StationMenu: white text on the menu's dark fill, lit while hovered or
// focused by the keyboard and darker while pressed; `current` shows it in the accent
// colour. The text starts at the reading side of the line.
ItemDelegate {
    id: entry

    property bool current: false

    width: parent ? parent.width : implicitWidth
    implicitHeight: 40
    leftPadding: 14
    rightPadding: 14
    hoverEnabled: true

    contentItem: Text {
        objectName: "menuEntryText"
        text: entry.text
        font: entry.font
        color: entry.current ? "#00AAFF" : "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }

    background: Rectangle {
        radius: 6
        color: entry.down ? "#3C3C3C" : (entry.hovered || entry.visualFocus) ? "#2E2E2E" : "transparent"
    }
}
