import QtQuick
import QtQuick.Controls

// A drop-down chooser of the station's pages (not editable): the dark look of the window's
// palette, and the shown choice at the reading side of the line in either direction of
// writing (an address's own left-to-right text would keep it at the left). Its open list
// is modal without dimming: a press outside closes it and reaches nothing beneath.
ComboBox {
    id: control

    popup.modal: true
    popup.dim: false

    contentItem: Text {
        objectName: "comboText"
        leftPadding: control.mirrored ? 0 : 10
        rightPadding: control.mirrored ? 10 : 0
        text: control.displayText
        font: control.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }
}
