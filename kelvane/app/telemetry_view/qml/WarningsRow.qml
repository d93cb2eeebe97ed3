import QtQuick
import Kelvane.Telemetry

// The eight warning badges, wrapped onto further lines when they do not fit.
Flow {
    id: flow
    required property WarningBadges badges
    property real k: 1
    spacing: 4 * k

    Repeater {
        model: flow.badges
        delegate: Rectangle {
            id: badge
            required property string text
            required property string fill
            required property string textColor
            required property real badgeOpacity
            objectName: "warningBadge_" + badge.text
            height: 14 * flow.k
            width: Math.max(24 * flow.k, label.implicitWidth + 6 * flow.k)
            radius: 3 * flow.k
            color: badge.fill
            opacity: badge.badgeOpacity
            Text {
                id: label
                anchors.centerIn: parent
                text: badge.text
                color: badge.textColor
                font.bold: true
                font.pixelSize: Math.max(1, 8 * flow.k)
            }
        }
    }
}
