import QtQuick
import Kelvane.Common

// The flight rules editor; its fields come with the flight rules screen.
SettingsPage {
    objectName: "flightRulesPage"
    title: qsTr("Flight rules")
}
