import QtQuick
import QtQuick.Controls

// An icon of the pages: an SVG of the page's module drawn in one colour, square, taking
// no input (taps reach what lies under it). The pages draw their icons from SVG files,
// never from characters of a font, which a machine may not have.
ToolButton {
    property url source
    property color tint: "white"
    property int size: 20

    enabled: false
    focusPolicy: Qt.NoFocus
    padding: 0
    implicitWidth: size
    implicitHeight: size
    display: AbstractButton.IconOnly
    icon.source: source
    icon.width: size
    icon.height: size
    icon.color: tint
    background: Item {}
}
