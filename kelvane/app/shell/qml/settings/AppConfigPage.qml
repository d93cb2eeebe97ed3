import QtQuick
import Kelvane.Common

// The configuration editor; its fields come with the configuration screen.
SettingsPage {
    objectName: "appConfigPage"
    title: qsTr("App Config")
}
