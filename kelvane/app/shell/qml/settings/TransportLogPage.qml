import QtQuick
import Kelvane.Common

// The flight-data log; its controls come with the flight-data log screen.
SettingsPage {
    objectName: "transportLogPage"
    title: qsTr("Transport Log")
}
