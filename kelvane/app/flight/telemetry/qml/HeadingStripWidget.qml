import QtQuick
import Kelvane.Telemetry

// The heading strip: the tape (painted by HeadingTape) over a translucent dark rounded
// background and, beneath it, one badge per marker (label and distance text).
Rectangle {
    id: strip
    required property HeadingStripState stripState
    property real availableWidth: parent ? parent.width : 0
    property real screenWidth: 0

    readonly property size stripSize: strip.stripState.stripSize(strip.availableWidth, strip.screenWidth)
    readonly property real b: stripSize.width / 500

    width: stripSize.width
    height: stripSize.height
    radius: 8 * b
    color: "#88000000"

    HeadingTape {
        id: tape
        objectName: "headingTape"
        // The whole strip less the top padding: the end labels reach into the side
        // padding and the degree labels into the gap below the tape, never cut.
        y: 8 * strip.b
        width: strip.width
        height: strip.height - y
        sideRoom: 16 * strip.b
        tapeHeight: 42 * strip.b
        scaleB: strip.b
        headingDeg: strip.stripState.headingDeg
        controller: strip.stripState.controller
    }
    Item {
        objectName: "compassBadgeBar"
        x: 16 * strip.b
        y: tape.y + tape.tapeHeight + 8 * strip.b
        width: strip.width - 32 * strip.b
        height: 24 * strip.b
        clip: true
        Flickable {
            anchors.fill: parent
            contentWidth: badges.width
            flickableDirection: Flickable.HorizontalFlick
            Row {
                id: badges
                anchors.bottom: parent.bottom
                spacing: 4 * strip.b
                Repeater {
                    model: strip.stripState.controller
                    delegate: Rectangle {
                        id: badge
                        required property string label
                        required property string distanceText
                        required property string markerColor
                        objectName: "compassBadge"
                        height: 20 * strip.b
                        width: badgeRow.width + 8 * strip.b
                        radius: 4 * strip.b
                        color: "transparent"
                        border.color: badge.markerColor
                        border.width: strip.b
                        // "H 20 m" in every language: the label before its distance, both
                        // on one baseline (the label's face, with the Arabic one's taller
                        // ascent in Arabic, and the figures' monospaced one differ in
                        // height).
                        Row {
                            id: badgeRow
                            objectName: "compassBadgeRow"
                            LayoutMirroring.enabled: false
                            anchors.centerIn: parent
                            spacing: 4 * strip.b
                            Text {
                                id: badgeLabel
                                objectName: "compassBadgeLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: badge.label
                                color: badge.markerColor
                                font.bold: true
                                font.pixelSize: Math.max(1, 12 * strip.b)
                            }
                            Text {
                                objectName: "compassBadgeDistance"
                                visible: badge.distanceText !== ""
                                anchors.baseline: badgeLabel.baseline
                                text: badge.distanceText
                                color: badge.markerColor
                                font.bold: true
                                font.family: "monospace"
                                font.pixelSize: Math.max(1, 12 * strip.b)
                            }
                        }
                    }
                }
            }
        }
    }
}
