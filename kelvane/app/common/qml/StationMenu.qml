import QtQuick
import QtQuick.Controls

// A drop-down menu of the station's screens: a dark rounded box that holds its entries
// (StationMenuEntry, as its content) in a column as wide as the widest of them, never
// narrower than minimumWidth. It takes the keyboard focus while open, so Esc closes it,
// as does a press outside it. That press only closes it: the menu is modal (without
// dimming the window), so the press never reaches what lies beneath, be it the ARM button
// or an entry of the page.
//
// Place it with `endX`, never with a binding on its own `width`: a popup whose position
// follows its own size is repositioned at every polish in a mirrored window, and that
// never settles (a polish loop that hangs the window).
Popup {
    id: menu

    property real minimumWidth: 180
    // The menu's width from its entries alone.
    readonly property real naturalWidth: Math.max(minimumWidth, widestEntry(contentItem ? contentItem.children : []))
                                         + leftPadding + rightPadding

    // The x that puts the menu's end side on the end side of an item of that width, in
    // either direction of writing.
    function endX(itemWidth, mirrored) {
        return mirrored ? 0 : itemWidth - naturalWidth
    }

    width: naturalWidth

    padding: 4
    focus: true
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        objectName: "menuBackground"
        color: "#1E1E1E"
        radius: 8
        border.color: "#3A3A3A"
        border.width: 1
    }

    // The popup sizes the column; the entries take its width, and the menu's width comes
    // from their natural widths only, never the other way round.
    contentItem: Column {}

    function widestEntry(items) {
        let widest = 0
        for (let i = 0; i < items.length; ++i) {
            if (items[i].visible && items[i].implicitWidth > widest)
                widest = items[i].implicitWidth
        }
        return widest
    }
}
