import QtQuick
import Kelvane.Common

// Sensor and gimbal calibration; its commands come with the calibration screen.
SettingsPage {
    objectName: "calibrationPage"
    title: qsTr("Calibrations")
}
