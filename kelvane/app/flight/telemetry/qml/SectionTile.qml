import QtQuick
import QtQuick.Controls
import Kelvane.Telemetry

// One collapsible section: the title in the accent blue with its arrow, and the rows
// while the section has them. The section starts from its starts-expanded flag each time
// this tile is made; the rows stay during the 200 ms collapse.
Column {
    id: tile
    required property TelemetrySection section
    objectName: "section_" + tile.section.key

    Component.onCompleted: tile.section.attach()
    Component.onDestruction: tile.section.detach()

    AbstractButton {
        id: headerButton
        objectName: "sectionHeader"
        width: tile.width
        height: 32
        onClicked: tile.section.setExpanded(!tile.section.expanded)
        contentItem: Item {
            Text {
                objectName: "sectionTitle"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: tile.section.title
                color: "#FF00AAFF"
                font.pixelSize: 10
                font.bold: true
                font.letterSpacing: 1.2
            }
            Image {
                objectName: "sectionArrow"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                // The accent blue while expanded, dark grey while collapsed.
                source: tile.section.expanded ? Qt.resolvedUrl("../icons/chevron_expanded.svg")
                                              : Qt.resolvedUrl("../icons/chevron_collapsed.svg")
                rotation: tile.section.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }
        background: Item {}
    }
    Item {
        id: body
        width: tile.width
        height: tile.section.expanded ? rows.implicitHeight + 8 : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 200 } }
        Column {
            id: rows
            x: 12
            width: body.width - 24
            Repeater {
                model: tile.section
                delegate: SectionRow { width: rows.width }
            }
        }
    }
}
