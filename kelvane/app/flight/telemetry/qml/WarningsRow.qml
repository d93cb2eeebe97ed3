import QtQuick
import Kelvane.Telemetry

// The eight warning badges, wrapped onto further lines when they do not fit.
Flow {
    id: badgeFlow
    required property WarningBadges badges
    property real k: 1
    spacing: 4 * k

    Repeater {
        model: badgeFlow.badges
        delegate: Rectangle {
            id: badge
            required property string text
            required property string fill
            required property string textColor
            required property real badgeOpacity
            objectName: "warningBadge_" + badge.text
            height: 14 * badgeFlow.k
            width: Math.max(24 * badgeFlow.k, label.implicitWidth + 6 * badgeFlow.k)
            radius: 3 * badgeFlow.k
            color: badge.fill
            opacity: badge.badgeOpacity
            Text {
                id: label
                anchors.centerIn: parent
                text: badge.text
                color: badge.textColor
                font.bold: true
                font.pixelSize: Math.max(1, 8 * badgeFlow.k)
            }
        }
    }
}
