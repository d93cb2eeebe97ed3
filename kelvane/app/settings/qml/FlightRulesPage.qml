import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.SettingsState

// The flight rules editor: the safe altitude, the GoTo hover duration, the restricted
// warning distance and the geofencing switch. "Save" checks and stores them, "Reset
// defaults" stores the default rules; the checks and the value texts are the editor
// state's (FlightRulesEditorState), this file lays them out.
SettingsPage {
    id: page
    objectName: "flightRulesPage"
    title: qsTr("Flight rules")

    FlightRulesEditorPageState {
        id: pageState
        screens: Station.settings
    }
    // Null without the settings holders: the page then shows only its frame.
    readonly property FlightRulesEditorState editor: pageState.editor

    // The reports the editor's state makes, in this page's translation context.
    readonly property var reportTexts: [
        QT_TR_NOOP("%1 must be greater than 0"),
        QT_TR_NOOP("%1: write 1000 or 1.5"),
        QT_TR_NOOP("Safe altitude"),
        QT_TR_NOOP("GoTo hover duration"),
        QT_TR_NOOP("Restricted warning distance"),
        QT_TR_NOOP("Failed to save Flight rules"),
        QT_TR_NOOP("Failed to reset Flight rules")
    ]

    actions: [
        StationButton {
            objectName: "resetDefaultsButton"
            text: qsTr("Reset defaults")
            fill: "#3A3A3A"
            onClicked: if (page.editor) page.editor.resetToDefaults()
        },
        StationButton {
            objectName: "saveButton"
            text: qsTr("Save")
            fill: "#00AAFF"
            onClicked: if (page.editor) page.editor.save()
        }
    ]

    Connections {
        target: page.editor
        ignoreUnknownSignals: true
        function onCloseRequested() { Station.navigator.pop() }
    }

    component SectionHeader: Column {
        property alias text: caption.text
        width: parent ? parent.width : 0
        topPadding: 8
        spacing: 4
        Text {
            id: caption
            objectName: "sectionHeader"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            color: "#00AAFF"
            font.pixelSize: 14
            font.weight: 600
        }
        Rectangle { width: parent.width; height: 1; color: "#333333" }
    }

    // Labels, hints and values start at the reading side of the line: an explicit
    // alignment is mirrored with the window, where a text's own direction (digits, an
    // address) would keep it at the left.
    component FieldLabel: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignLeft
        color: "#9E9E9E"
        font.pixelSize: 12
    }

    component FieldHint: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignLeft
        color: "#757575"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    // What the pilot types is kept whole (a character dropped would join the digits around
    // it: "1a5" read as 15) and read on saving, which refuses a text that is no number with
    // the field's error; the decimal keyboard without a sign; left to right in every
    // language.
    component DecimalField: TextField {
        width: parent ? parent.width : 0
        horizontalAlignment: TextInput.AlignLeft
        ReadingOrder.leftToRight: true
        color: "white"
        font.pixelSize: 14
        topPadding: 8
        bottomPadding: 8
        leftPadding: 10
        rightPadding: 10
        inputMethodHints: Qt.ImhDigitsOnly
        background: Rectangle {
            color: "#1E1E1E"
            radius: 4
            border.width: parent.activeFocus ? 1 : 0
            border.color: "#00AAFF"
        }
    }

    Loader {
        objectName: "flightRulesContent"
        width: parent ? parent.width : 0
        // Gone first at the exit, before the state it reads.
        active: Station.settings.live && page.editor !== null
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property FlightRulesEditorState editor: page.editor
            spacing: 6

            SectionHeader { text: qsTr("Flight rules") }
            Text {
                width: parent.width
                text: qsTr("These values are used when building new flight missions. Changes apply to the next flights.")
                color: "#9E9E9E"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            FieldLabel { text: qsTr("Safe altitude, meters") }
            DecimalField {
                objectName: "safetyGapField"
                text: content.editor.safetyGapText
                onTextEdited: content.editor.safetyGapText = text
            }
            FieldHint {
                text: qsTr("Extra clearance added above the highest terrain elevation along the GoTo path. Default: 20.0 m.")
            }

            FieldLabel { text: qsTr("GoTo hover duration, seconds") }
            DecimalField {
                objectName: "defaultWaitField"
                text: content.editor.defaultWaitText
                onTextEdited: content.editor.defaultWaitText = text
            }
            FieldHint { text: qsTr("Wait duration written into GoTo hover mission. Default: 300.0 s.") }

            FieldLabel { text: qsTr("Restricted warning distance, meters") }
            DecimalField {
                objectName: "warningDistanceField"
                text: content.editor.warningDistanceText
                onTextEdited: content.editor.warningDistanceText = text
            }
            FieldHint { text: qsTr("Grey warning area around restricted geofences. Default: 40.0 m.") }

            FieldLabel { text: qsTr("Geofence") }
            StationCheckBox {
                objectName: "enableGeofenceBox"
                text: qsTr("Enable geofencing")
                checked: content.editor.enableGeofence
                onToggled: {
                    content.editor.enableGeofence = checked
                    checked = Qt.binding(function() { return content.editor.enableGeofence })
                }
            }
            FieldHint { text: qsTr("Apply geofence checks when building GoTo missions. Default: disabled.") }
        }
    }
}
