import QtQuick
import QtQuick.Controls

// A small icon button of the station's pages: an SVG icon of `iconSize` px in `tint`,
// with `padding` all round it, a rounded (4 px) faint fill while hovered or pressed, and
// its `toolTip` shown while hovered. The icon is a picture, never a character of a font.
ToolButton {
    id: control

    property url source
    property color tint: "white"
    property int iconSize: 25
    property string toolTip

    padding: 4
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    display: AbstractButton.IconOnly
    icon.source: control.source
    icon.width: control.iconSize
    icon.height: control.iconSize
    icon.color: control.enabled ? control.tint : "#5A5A5A"
    implicitWidth: control.iconSize + control.leftPadding + control.rightPadding
    implicitHeight: control.iconSize + control.topPadding + control.bottomPadding

    ToolTip.text: control.toolTip
    ToolTip.visible: control.hovered && control.toolTip.length > 0
    ToolTip.delay: 500

    background: Rectangle {
        radius: 4
        color: control.down ? "#3A3A3A" : control.hovered ? "#2A2A2A" : "transparent"
    }
}
