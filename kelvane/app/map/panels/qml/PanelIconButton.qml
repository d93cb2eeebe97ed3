import QtQuick
import QtQuick.Controls

// A panel's icon button: the icon at 28 px in its colour with 4 px around it, the text as
// its tooltip; disabled, dark grey and deaf to taps.
ToolButton {
    id: control
    property string iconName
    property color tint: "#FF888888"
    property string tip

    padding: 4
    implicitWidth: 36
    implicitHeight: 36
    display: AbstractButton.IconOnly
    text: tip
    icon.source: Qt.resolvedUrl("../icons/" + iconName + ".svg")
    icon.width: 28
    icon.height: 28
    icon.color: enabled ? tint : "#FF444444"
    background: Item {}
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
}
