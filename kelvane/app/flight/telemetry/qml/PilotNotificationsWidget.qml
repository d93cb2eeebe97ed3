import QtQuick
import QtQuick.Controls
import Kelvane.Telemetry

// The pilot's alerts: the list (expanded) or the peek banner above the toggle. Nothing
// at all while there is no alert and the list is closed. Each part is made the first time
// it shows (none shows in the window's first frame) and kept from then on.
Column {
    id: root
    required property PilotNotificationsState notifications
    // The gap between the list or the banner and the toggle under it: 4 px, unless the
    // screen lifts them clear of what stands beside the toggle (the toggle stays).
    property real toggleGap: 4
    readonly property real toggleHeight: 28
    visible: root.notifications.shown
    spacing: root.toggleGap
    Component.onCompleted: root.notifications.attach()

    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.notifications.expanded
        active: false
        onVisibleChanged: if (visible) active = true
        Component.onCompleted: if (visible) active = true
        sourceComponent: listComponent
    }
    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !root.notifications.expanded && root.notifications.peeking
        active: false
        onVisibleChanged: if (visible) active = true
        Component.onCompleted: if (visible) active = true
        sourceComponent: peekComponent
    }
    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.notifications.shown
        active: false
        onVisibleChanged: if (visible) active = true
        Component.onCompleted: if (visible) active = true
        sourceComponent: toggleComponent
    }

    Component {
        id: listComponent
        Rectangle {
            id: list
            objectName: "notificationList"
            width: root.notifications.count === 0 ? emptyText.implicitWidth + 24 : 320
            height: root.notifications.count === 0 ? emptyText.implicitHeight + 16 : Math.min(200, rows.contentHeight + 16)
            radius: 8
            color: "#CC111111"
            Text {
                id: emptyText
                objectName: "noActiveAlerts"
                visible: root.notifications.count === 0
                anchors.centerIn: parent
                text: qsTr("No active alerts")
                color: "#FF9E9E9E"
                font.pixelSize: 12
            }
            ListView {
                id: rows
                visible: root.notifications.count > 0
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                spacing: 6
                model: root.notifications
                delegate: Row {
                    id: notificationRow
                    required property string text
                    required property string levelColor
                    width: rows.width
                    spacing: 8
                    Rectangle {
                        y: 4
                        width: 8
                        height: 8
                        radius: 4
                        color: notificationRow.levelColor
                    }
                    Text {
                        width: notificationRow.width - 16
                        wrapMode: Text.Wrap
                        text: notificationRow.text
                        color: "#FFEEEEEE"
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    Component {
        id: peekComponent
        Rectangle {
            objectName: "peekBanner"
            width: peekText.implicitWidth + 24
            height: peekText.implicitHeight + 12
            radius: 8
            color: root.notifications.peekColor
            Text {
                id: peekText
                objectName: "peekText"
                anchors.centerIn: parent
                text: root.notifications.peekText
                color: root.notifications.peekTextColor
                font.pixelSize: 13
                font.weight: 600
            }
        }
    }

    Component {
        id: toggleComponent
        AbstractButton {
            id: toggle
            objectName: "notificationsToggle"
            leftPadding: 10
            rightPadding: 10
            height: root.toggleHeight
            onClicked: root.notifications.toggleExpanded()
            background: Rectangle {
                radius: toggle.height / 2
                color: root.notifications.expanded ? "#CC000000" : "#CCE85353"
                Behavior on color { ColorAnimation { duration: 150 } }
            }
            contentItem: Row {
                spacing: root.notifications.expanded ? 4 : 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: root.notifications.expanded ? Qt.resolvedUrl("../icons/chevron.svg")
                                                        : Qt.resolvedUrl("../icons/bell.svg")
                }
                Text {
                    objectName: "notificationsToggleText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.notifications.expanded ? "Hide" : root.notifications.count
                    color: "white"
                    font.bold: !root.notifications.expanded
                    font.pixelSize: root.notifications.expanded ? 12 : 13
                }
            }
        }
    }
}
