import QtQuick
import Kelvane.Common

// The keyboard and gamepad mapping; its fields come with the controls screen.
SettingsPage {
    objectName: "controlsMappingPage"
    title: qsTr("Controls Mapping")
}
