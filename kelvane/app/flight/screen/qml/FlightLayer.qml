import QtQuick
import Kelvane.Station

// One layer of the flight screen. The screen's layers keep their places by the window's
// left or right edge in every language (their container does not mirror); what a layer
// holds is laid out in the reading order of the station's language: rows, labels and
// the panels' content mirror in Arabic. Every layer of the screen is one of these, so
// placing a layer by `x` or by anchors gives the same place in every language.
Item {
    id: layer
    default property alias content: readingOrder.data

    Item {
        id: readingOrder
        anchors.fill: parent
        LayoutMirroring.enabled: Station.shell.rightToLeft
        LayoutMirroring.childrenInherit: true
    }
}
