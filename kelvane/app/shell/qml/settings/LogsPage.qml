import QtQuick
import Kelvane.Common

// The application log viewer; its text comes with the log viewer screen.
SettingsPage {
    objectName: "logsPage"
    title: qsTr("Logs")
}
