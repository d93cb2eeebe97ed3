import QtQuick
import QtQuick.Controls

// A drop-down chooser of the station's pages (not editable), in the pages' own dark look
// and not the style's: a filled dark box as high as the pages' text fields (outlined in
// the accent colour while focused or open) with a down arrow at its end, and a dark list
// that opens below the box, its entries white, the current one on the accent colour. The
// shown choice sits at the reading side of the line in either direction of writing (an
// address's own left-to-right text would keep it at the left). The open list is modal
// without dimming: a press outside closes it and reaches nothing beneath. It is as wide
// as its widest entry, at the line's start, so that it hides no more of the page than it
// must; its width comes from the entries' texts alone, never from its own size (a popup
// placed by its own width is moved at every polish in a mirrored window).
ComboBox {
    id: control

    font.pixelSize: 14
    leftPadding: control.mirrored ? 36 : 10
    rightPadding: control.mirrored ? 10 : 36
    topPadding: 8
    bottomPadding: 8
    topInset: 0
    bottomInset: 0
    // As high as the pages' text fields: the text and its padding.
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true

    // The list's width: its widest entry with the entries' and the list's padding.
    readonly property real listWidth: Math.min(control.width, Math.max(160, widestEntry.advanceWidth + 24 + 8 + 8))
    TextMetrics {
        id: widestEntry
        font: control.font
        text: {
            let widest = ""
            for (let i = 0; i < control.count; ++i) {
                const entry = control.textAt(i)
                if (entry.length > widest.length)
                    widest = entry
            }
            return widest
        }
    }

    contentItem: Text {
        objectName: "comboText"
        text: control.displayText
        font: control.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
    }

    indicator: Image {
        objectName: "comboArrow"
        x: control.mirrored ? 10 : control.width - width - 10
        y: (control.height - height) / 2
        width: 18
        height: 18
        sourceSize.width: 18
        sourceSize.height: 18
        source: Qt.resolvedUrl("icons/chevron_down.svg")
        rotation: control.popup.visible ? 180 : 0
    }

    background: Rectangle {
        objectName: "comboBackground"
        implicitWidth: 160
        radius: 4
        color: control.down ? "#2A2A2A" : control.hovered ? "#242424" : "#1E1E1E"
        border.width: control.activeFocus || control.popup.visible ? 1 : 0
        border.color: "#00AAFF"
    }

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 40
        leftPadding: 12
        rightPadding: 12
        text: modelData
        highlighted: control.highlightedIndex === index
        hoverEnabled: true
        font: control.font
        contentItem: Text {
            text: entry.text
            font: entry.font
            color: "white"
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
        }
        background: Rectangle {
            radius: 4
            color: entry.highlighted ? "#0077BB" : entry.hovered ? "#2E2E2E" : "transparent"
        }
    }

    popup: Popup {
        modal: true
        dim: false
        y: control.height + 4
        x: control.mirrored ? control.width - control.listWidth : 0
        width: control.listWidth
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            objectName: "comboListBackground"
            color: "#1E1E1E"
            radius: 8
            border.color: "#3A3A3A"
            border.width: 1
        }
    }
}
