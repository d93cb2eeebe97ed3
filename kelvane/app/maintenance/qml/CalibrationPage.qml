import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.MaintenanceState

// The calibration page: the sensor and gimbal calibration buttons and the aircraft's
// status-text log. What each button sends and what is reported is the calibration
// state's (CalibrationState); this file lays it out.
SettingsPage {
    id: page
    objectName: "calibrationPage"
    title: qsTranslate("CalibrationWidget", "Calibrations")

    CalibrationPageState {
        id: pageState
        screens: Station.maintenance
    }
    // Null without the aircraft's holders: the page then shows only its frame.
    readonly property CalibrationState calibration: pageState.calibration
    readonly property bool ready: Station.maintenance.live && page.calibration !== null

    component CalibrationButton: StationButton {
        property int buttonIndex
        font.pixelSize: 14
        font.weight: 600
        onClicked: page.calibration.pressButton(buttonIndex)
    }

    // At the reading side: an explicit alignment mirrors with the window.
    component SectionTitle: Text {
        objectName: "sectionHeader"
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignLeft
        color: "white"
        font.pixelSize: 16
        font.weight: 600
    }

    Loader {
        objectName: "calibrationContent"
        width: parent ? parent.width : 0
        active: page.ready
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property CalibrationState calibration: page.calibration
            spacing: 12

            SectionTitle { text: qsTranslate("CalibrationWidget", "Sensor calibration") }
            Flow {
                objectName: "sensorButtons"
                width: parent.width
                spacing: 8
                Repeater {
                    model: content.calibration.sensorButtons
                    CalibrationButton {
                        required property string label
                        required buttonIndex
                        text: label
                    }
                }
            }

            SectionTitle { text: qsTranslate("CalibrationWidget", "Gimbal calibration") }
            Flow {
                objectName: "gimbalButtons"
                width: parent.width
                spacing: 8
                Repeater {
                    model: content.calibration.gimbalButtons
                    CalibrationButton {
                        required property string label
                        required buttonIndex
                        text: label
                    }
                }
            }

            // The log fills the rest of the page (the page's column is the content's
            // only item): down to the column's margin, however many lines the buttons
            // wrap onto; in a window too short for 200 px of it the page scrolls.
            Rectangle {
                width: parent.width
                height: Math.max(200, page.viewHeight - 16 - y - 16)
                color: "#050505"
                radius: 8
                border.color: "#00AAFF"
                border.width: 1

                // One row per status text, made only while in view: a new text costs
                // its own row, however long the log.
                ListView {
                    id: log
                    objectName: "calibrationLog"
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    model: content.calibration.log
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Text {
                        required property string line
                        objectName: "calibrationLogLine"
                        width: ListView.view.width
                        text: line
                        color: "#00FF00"
                        font.family: "monospace"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }

                    // The rows' heights are known only once made: the end the animation
                    // aims at is estimated, and the view is put exactly at its end after.
                    NumberAnimation {
                        id: toEnd
                        target: log
                        property: "contentY"
                        duration: 300
                        easing.type: Easing.OutCubic
                        onFinished: log.positionViewAtEnd()
                    }
                    Connections {
                        target: content.calibration
                        function onScrollLogToEndRequested() {
                            toEnd.stop()
                            toEnd.to = Math.max(log.originY, log.originY + log.contentHeight - log.height)
                            toEnd.start()
                        }
                    }
                }
            }
        }
    }
}
