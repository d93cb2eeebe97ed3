import QtQuick
import Kelvane.Telemetry

// ARM, AIR and the flight-mode badge; an inactive badge is grey at 30 % opacity.
Row {
    id: row
    required property FlightStatusBadges badges
    property real k: 1
    spacing: 2 * k

    component Badge: Rectangle {
        id: badge
        property string label
        property bool active
        property color activeColor
        property real k: 1
        height: 14 * badge.k
        width: badgeText.implicitWidth + 8 * badge.k
        radius: 3 * badge.k
        color: badge.active ? badge.activeColor : "#FF656565"
        opacity: badge.active ? 1.0 : 0.3
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.label
            color: "white"
            font.bold: true
            font.pixelSize: Math.max(1, 8 * badge.k)
            font.letterSpacing: 0.7 * badge.k
        }
    }

    Badge {
        k: row.k
        objectName: "armBadge"
        label: "ARM"
        active: row.badges.armed
        activeColor: "#FFFF9455"
    }
    Badge {
        k: row.k
        objectName: "airBadge"
        label: "AIR"
        active: row.badges.inAir
        activeColor: "#FF0FA0E5"
    }
    Badge {
        k: row.k
        objectName: "modeBadge"
        label: row.badges.modeName
        active: row.badges.modeActive
        activeColor: "#FFD042C5"
    }
}
