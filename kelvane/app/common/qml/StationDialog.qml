import QtQuick
import QtQuick.Controls

// A confirmation dialog of the station's pages: centred over the window, which it dims,
// a dark rounded box with its title, its text and its buttons kept 20 px from its edges.
// Esc or a tap on the dimmed window dismisses it (rejected).
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 20
    topPadding: 8
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)

    background: Rectangle {
        objectName: "dialogBackground"
        color: "#1E1E1E"
        radius: 12
        border.color: "#3A3A3A"
        border.width: 1
    }

    header: Text {
        objectName: "dialogTitle"
        text: dialog.title
        visible: dialog.title.length > 0
        color: "white"
        font.pixelSize: 17
        font.weight: 600
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        bottomPadding: 4
    }

    footer: DialogButtonBox {
        visible: count > 0
        padding: 12
        alignment: Qt.AlignRight
        background: Item {}
    }

    Overlay.modal: Rectangle {
        color: "#99000000"
    }
}
