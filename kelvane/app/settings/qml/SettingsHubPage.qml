import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.SettingsState

// The settings hub: the language, the settings pages every pilot may open and, in
// developer mode, the maintenance pages. A 5 s hold on the version label switches
// developer mode on; "Exit Developer Mode" switches it off. The decisions are the hub
// state's (SettingsHubState); this file lays them out.
SettingsPage {
    id: page
    objectName: "settingsHubPage"
    title: qsTr("Settings")

    SettingsHubPageState {
        id: pageState
        screens: Station.settings
    }
    // Null without the settings holders: the page then shows only its frame.
    readonly property SettingsHubState hub: pageState.hub

    // The reports the hub's state makes, in this page's translation context.
    readonly property var reportTexts: [
        QT_TR_NOOP("Developer mode enabled"),
        QT_TR_NOOP("Failed to enable developer mode"),
        QT_TR_NOOP("Developer mode disabled"),
        QT_TR_NOOP("Failed to disable developer mode")
    ]

    actions: [
        Text {
            id: versionLabel
            objectName: "versionLabel"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            // The same in every language.
            text: "v0.0.2-g4dad2a47"
            color: "#9E9E9E"
            font.family: "monospace"
            font.pixelSize: 11

            MouseArea {
                objectName: "versionHoldArea"
                anchors.fill: parent
                anchors.margins: -8
                onPressed: if (page.hub) page.hub.pressVersionLabel()
                onReleased: if (page.hub) page.hub.releaseVersionLabel()
                onCanceled: if (page.hub) page.hub.releaseVersionLabel()
            }
        }
    ]

    // The size of the entries' titles, which the language menu's entries share.
    readonly property int rowTextSize: 15

    // An entry: icon, title over subtitle, and what sits at its end.
    component EntryBox: Rectangle {
        id: entry
        property url icon
        property string title
        property string subtitle
        default property alias trailing: trailingSlot.data
        signal tapped()

        width: parent ? parent.width : 0
        height: 64
        radius: 8
        color: entryTap.pressed ? "#232323" : "#1A1A1A"
        border.color: "#2C2C2C"
        border.width: 1

        MouseArea {
            id: entryTap
            anchors.fill: parent
            onClicked: entry.tapped()
        }
        PageIcon {
            id: iconText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 24
            width: 28
            source: entry.icon
            tint: "#00AAFF"
        }
        Column {
            anchors.left: iconText.right
            anchors.leftMargin: 14
            anchors.right: trailingSlot.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "entryTitle"
                width: parent.width
                text: entry.title
                color: "white"
                font.pixelSize: page.rowTextSize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                width: parent.width
                text: entry.subtitle
                color: "#9E9E9E"
                font.pixelSize: 12
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
            }
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }

    component SubItemButton: EntryBox {
        Chevron {}
    }

    Loader {
        objectName: "hubContent"
        width: parent ? parent.width : 0
        // Gone first at the exit, before the state it reads.
        active: Station.settings.live && page.hub !== null
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property SettingsHubState hub: page.hub
            spacing: 8

            EntryBox {
                id: localeRow
                objectName: "localeRow"
                icon: Qt.resolvedUrl("icons/language.svg")
                title: qsTr("Language")
                subtitle: qsTr("Select application language")
                onTapped: languageMenu.open()

                Text {
                    objectName: "storedLanguage"
                    text: content.hub.languageName(content.hub.languageCode, qsTr("System default")) + "  \u25BE"
                    color: "#00AAFF"
                    font.pixelSize: 14
                }
            }

            // The language menu, under the row at its end side.
            StationMenu {
                id: languageMenu
                objectName: "languageMenu"
                parent: localeRow
                x: endX(localeRow.width, localeRow.LayoutMirroring.enabled)
                y: localeRow.height + 4
                minimumWidth: 200

                Repeater {
                    model: content.hub.languageCodes
                    delegate: StationMenuEntry {
                        required property string modelData
                        objectName: "languageEntry_" + (modelData.length > 0 ? modelData : "system")
                        text: content.hub.languageName(modelData, qsTr("System default"))
                        font.pixelSize: page.rowTextSize
                        current: modelData === content.hub.languageCode
                        onClicked: {
                            languageMenu.close()
                            content.hub.chooseLanguage(modelData)
                        }
                    }
                }
            }

            SubItemButton {
                objectName: "controlsMappingEntry"
                icon: Qt.resolvedUrl("icons/gamepad.svg")
                title: qsTr("Controls Mapping")
                subtitle: qsTr("Configure keyboard keys and joystick axes")
                onTapped: Station.navigator.push("/controls")
            }
            SubItemButton {
                icon: Qt.resolvedUrl("icons/navigation.svg")
                title: qsTr("Flight rules")
                subtitle: qsTr("Configure flight rules")
                onTapped: Station.navigator.push("/flight-rules")
            }

            Column {
                objectName: "developerEntries"
                width: parent.width
                spacing: 8
                visible: content.hub.developerMode

                SubItemButton {
                    icon: Qt.resolvedUrl("icons/registration.svg")
                    title: qsTr("Registration")
                    subtitle: qsTr("Register new drone")
                    onTapped: Station.navigator.push("/registration")
                }
                SubItemButton {
                    icon: Qt.resolvedUrl("icons/tune.svg")
                    title: qsTr("App Config")
                    subtitle: qsTr("Network addresses, ports and timeouts")
                    onTapped: Station.navigator.push("/config")
                }
                EntryBox {
                    icon: Qt.resolvedUrl("icons/speed.svg")
                    title: qsTr("Performance Overlay")
                    subtitle: qsTr("Show GPU and CPU frame rendering charts")

                    StationSwitch {
                        objectName: "performanceOverlaySwitch"
                        checked: content.hub.performanceOverlay
                        onToggled: {
                            content.hub.togglePerformanceOverlay()
                            checked = Qt.binding(function() { return content.hub.performanceOverlay })
                        }
                    }
                }
                SubItemButton {
                    icon: Qt.resolvedUrl("icons/receipt.svg")
                    title: qsTr("Transport Log")
                    subtitle: qsTr("Ring-buffer message log - configure size and download")
                    onTapped: Station.navigator.push("/ulg")
                }
                SubItemButton {
                    icon: Qt.resolvedUrl("icons/article.svg")
                    title: qsTr("Logs")
                    subtitle: qsTr("View application log file")
                    onTapped: Station.navigator.push("/logs")
                }
                SubItemButton {
                    objectName: "exitDeveloperMode"
                    icon: Qt.resolvedUrl("icons/lock.svg")
                    title: qsTr("Exit Developer Mode")
                    subtitle: qsTr("Hide developer tools")
                    onTapped: content.hub.exitDeveloperMode()
                }
            }
        }
    }
}
