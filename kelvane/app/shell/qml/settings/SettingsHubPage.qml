import QtQuick
import Kelvane.Common

// The settings hub; its entries and the developer-mode switch come with the hub screen.
SettingsPage {
    objectName: "settingsHubPage"
    title: qsTr("Settings")

    actions: [
        Text {
            objectName: "versionLabel"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            // The same in every language.
            text: "v0.0.2-g4dad2a47"
            color: "#9E9E9E"
            font.family: "monospace"
            font.pixelSize: 11
        }
    ]
}
