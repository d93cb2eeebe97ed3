import QtQuick
import Kelvane.Common

// Pairing of an aircraft; its controls come with the registration screen.
SettingsPage {
    objectName: "registrationPage"
    title: qsTr("Registration")
}
