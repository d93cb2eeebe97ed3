import QtQuick
import Kelvane.Common

// The aircraft parameter editor; its list comes with the parameter screen.
SettingsPage {
    objectName: "parametersPage"
    title: qsTr("Parameters")
}
