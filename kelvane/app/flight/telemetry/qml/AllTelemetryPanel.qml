import QtQuick
import Kelvane.Telemetry

// The all-telemetry panel: the title and a list of the ten sections that builds only
// the sections in view (or about to be).
Rectangle {
    id: panel
    required property TelemetryPanelState panelState
    // The tallest the screen leaves it (it ends above the telemetry box in a short window).
    property real maxHeight: 520
    width: 340
    height: Math.min(520, panel.maxHeight, header.height + 1 + sections.contentHeight)
    radius: 10
    // Opaque: nothing of the layers under an open panel shows through it.
    color: "#FF0A0A0A"
    border.color: "#33FFFFFF"
    border.width: 0.5
    clip: true

    // Whatever the panel's own parts leave, a wheel, drag or tap on the panel ends here,
    // never on the map or the video under it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }
    Text {
        id: header
        objectName: "allTelemetryTitle"
        x: 12
        width: parent.width - 24
        topPadding: 10
        bottomPadding: 10
        text: qsTr("All Telemetry")
        color: "white"
        font.pixelSize: 13
        font.weight: 600
        font.letterSpacing: 0.5
    }
    Rectangle {
        id: divider
        y: header.height
        width: parent.width
        height: 1
        color: "#22FFFFFF"
    }
    ListView {
        id: sections
        objectName: "telemetrySections"
        y: divider.y + 1
        width: parent.width
        height: panel.height - y
        // Scrolled rows end at the divider: the title stays readable.
        clip: true
        model: panel.panelState
        cacheBuffer: 120
        boundsBehavior: Flickable.StopAtBounds
        delegate: Column {
            id: entry
            required property TelemetrySection section
            required property int index
            width: sections.width
            SectionTile {
                section: entry.section
                width: parent.width
            }
            Rectangle {
                visible: entry.index < 9
                width: parent.width
                height: 1
                color: "#11FFFFFF"
            }
        }
    }
}
