import QtQuick
import QtQuick.Controls

// A panel's icon in a colour, not a button: it takes no input.
ToolButton {
    property string iconName
    property color tint: "#FF888888"
    property int size: 20

    focusPolicy: Qt.NoFocus
    hoverEnabled: false
    padding: 0
    implicitWidth: size
    implicitHeight: size
    display: AbstractButton.IconOnly
    icon.source: Qt.resolvedUrl("../icons/" + iconName + ".svg")
    icon.width: size
    icon.height: size
    icon.color: tint
    background: Item {}
}
