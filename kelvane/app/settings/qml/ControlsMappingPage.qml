import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.ControlsMappingState

// The controls mapping page: the keyboard letters, the gamepad axes with their
// inversion, the camera's sensitivity and axes, the gamepad buttons and the two switches.
// Every change is applied and stored at once by the page's state (ControlsMappingState),
// which also runs the key capture and the axis and button detection; this file lays the
// rows out and hands the pilot's taps and texts to it.
SettingsPage {
    id: page
    objectName: "controlsMappingPage"
    title: qsTr("Controls Mapping")

    ControlsMappingPageState {
        id: pageState
        screens: Station.controls
    }
    // Null without the settings holders: the page then shows only its frame.
    readonly property ControlsMappingState form: pageState.form

    actions: [
        Text {
            objectName: "savedIndicator"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            visible: page.form !== null && page.form.saved
            text: page.form ? page.form.savedText : ""
            color: "#4CAF50"
            font.pixelSize: 13
        },
        StationButton {
            objectName: "resetDefaultsButton"
            text: page.form ? page.form.resetText : qsTr("Reset defaults")
            enabled: page.form !== null
            fill: "#3A3A3A"
            onClicked: page.form.resetToDefaults()
        }
    ]

    component SectionHeader: Column {
        property alias text: caption.text
        width: parent ? parent.width : 0
        topPadding: 8
        spacing: 4
        Text {
            id: caption
            color: "#00AAFF"
            font.pixelSize: 14
            font.weight: 600
        }
        Rectangle { width: parent.width; height: 1; color: "#333333" }
    }

    // A hint; the gamepad mark in its text is drawn as the detect buttons' icon.
    component HintText: Text {
        property string hint
        width: parent ? parent.width : 0
        color: "#9E9E9E"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        text: hint.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                  .split("\uD83C\uDFAE")
                  .join("<img src=\"" + Qt.resolvedUrl("icons/gamepad.svg") + "\" width=\"16\" height=\"16\">")
    }

    component RowLabel: Text {
        width: 180
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.pixelSize: 14
        elide: Text.ElideRight
    }

    // A small number field; its text is the state's (cut by the field's rule there).
    component NumberField: TextField {
        width: 80
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.pixelSize: 14
        topPadding: 6
        bottomPadding: 6
        horizontalAlignment: TextInput.AlignHCenter
        background: Rectangle {
            color: "#1E1E1E"
            radius: 4
            border.width: parent.activeFocus ? 1 : 0
            border.color: "#00AAFF"
        }
    }

    // The gamepad icon, or the highlighted sensor icon while its row detects.
    component DetectButton: Button {
        property bool detecting: false
        readonly property string iconName: detecting ? "sensor" : "gamepad"
        width: 44
        height: 36
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        display: AbstractButton.IconOnly
        icon.source: Qt.resolvedUrl("icons/" + iconName + ".svg")
        icon.width: 22
        icon.height: 22
        icon.color: "white"
        palette.button: detecting ? "#00AAFF" : "#2A2A2A"
    }

    component KeyRow: Row {
        id: keyRow
        required property var row
        spacing: 12
        height: 40
        readonly property bool waiting: page.form.listeningId === keyRow.row.id
        RowLabel { text: keyRow.row.label }
        Button {
            objectName: "keyBox_" + keyRow.row.id
            width: 120
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            text: page.form.keyTexts[keyRow.row.id]
            font.pixelSize: 14
            font.weight: 600
            palette.button: keyRow.waiting ? "#00AAFF" : "#2A2A2A"
            palette.buttonText: "white"
            onClicked: page.form.startListening(keyRow.row.id)
        }
    }

    component AxisRow: Row {
        id: axisRow
        required property var row
        spacing: 12
        height: 40
        RowLabel { text: axisRow.row.label }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Axis")
            color: "#9E9E9E"
            font.pixelSize: 12
        }
        NumberField {
            id: axisField
            objectName: "axisField_" + axisRow.row.id
            text: page.form.axisTexts[axisRow.row.id]
            // Flight axes take digits only; the camera axes an optional "-" first.
            inputMethodHints: axisRow.row.camera ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly
            onTextEdited: {
                const kept = page.form.setAxisText(axisRow.row.id, text)
                if (kept !== text) {
                    text = kept
                    text = Qt.binding(function() { return page.form.axisTexts[axisRow.row.id] })
                }
            }
            onEditingFinished: page.form.applyAxisText(axisRow.row.id)
        }
        DetectButton {
            objectName: "axisDetect_" + axisRow.row.id
            detecting: page.form.axisDetectId === axisRow.row.id
            onClicked: page.form.startAxisDetect(axisRow.row.id)
        }
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            StationSwitch {
                id: invertSwitch
                objectName: "invert_" + axisRow.row.invertId
                anchors.verticalCenter: parent.verticalCenter
                checked: page.form.inverts[axisRow.row.invertId]
                onToggled: {
                    page.form.toggleInvert(axisRow.row.invertId)
                    checked = Qt.binding(function() { return page.form.inverts[axisRow.row.invertId] })
                }
            }
            Text {
                objectName: "invertText_" + axisRow.row.invertId
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Invert")
                color: "white"
                font.pixelSize: 13
                TapHandler { onTapped: page.form.toggleInvert(axisRow.row.invertId) }
            }
        }
    }

    component ButtonRow: Row {
        id: buttonRow
        required property var row
        spacing: 12
        height: 40
        RowLabel { text: buttonRow.row.label }
        Rectangle {
            width: 100
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            radius: 4
            color: "#1E1E1E"
            Text {
                objectName: "buttonBox_" + buttonRow.row.id
                anchors.centerIn: parent
                text: page.form.buttonTexts[buttonRow.row.id]
                color: "white"
                font.pixelSize: 14
            }
        }
        DetectButton {
            objectName: "buttonDetect_" + buttonRow.row.id
            detecting: page.form.buttonDetectId === buttonRow.row.id
            onClicked: page.form.startButtonDetect(buttonRow.row.id)
        }
        Button {
            objectName: "buttonClear_" + buttonRow.row.id
            visible: page.form.buttonClearable[buttonRow.row.id]
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            text: "✕"
            palette.button: "#2A2A2A"
            palette.buttonText: "white"
            onClicked: page.form.clearButton(buttonRow.row.id)
        }
    }

    component SensitivityRow: Row {
        id: sensitivityRow
        required property var row
        spacing: 12
        height: 40
        RowLabel { text: sensitivityRow.row.label }
        NumberField {
            objectName: "sensitivityField"
            text: page.form.sensitivityText
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: {
                page.form.sensitivityText = text
                if (page.form.sensitivityText !== text) {
                    text = page.form.sensitivityText
                    text = Qt.binding(function() { return page.form.sensitivityText })
                }
            }
            onEditingFinished: page.form.applySensitivityText()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: page.form.sensitivityUnitText
            color: "#9E9E9E"
            font.pixelSize: 12
        }
    }

    component SwitchRow: Row {
        id: switchRow
        required property var row
        readonly property bool keyboardSwitch: switchRow.row.id === "onscreenKeyboard"
        readonly property bool on: keyboardSwitch ? page.form.onscreenKeyboardEnabled : page.form.virtualGamepadEnabled
        spacing: 12
        height: 40
        Text {
            width: 260
            anchors.verticalCenter: parent.verticalCenter
            text: switchRow.row.label
            color: "white"
            font.pixelSize: 14
        }
        StationSwitch {
            objectName: "switch_" + switchRow.row.id
            anchors.verticalCenter: parent.verticalCenter
            checked: switchRow.on
            onToggled: {
                if (switchRow.keyboardSwitch)
                    page.form.onscreenKeyboardEnabled = checked
                else
                    page.form.virtualGamepadEnabled = checked
                checked = Qt.binding(function() { return switchRow.on })
            }
        }
    }

    Loader {
        objectName: "controlsContent"
        width: parent ? parent.width : 0
        active: page.form !== null
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property ControlsMappingState form: page.form
            spacing: 6

            Repeater {
                model: content.form.sections
                delegate: Column {
                    id: section
                    required property var modelData
                    required property int index
                    objectName: "section_" + index
                    width: parent ? parent.width : 0
                    spacing: 6

                    SectionHeader {
                        objectName: "sectionCaption_" + section.index
                        text: section.modelData.caption
                    }
                    HintText {
                        objectName: "sectionHint_" + section.index
                        hint: section.modelData.hint
                    }
                    Repeater {
                        model: section.modelData.rows
                        delegate: Loader {
                            id: rowLoader
                            required property var modelData
                            sourceComponent: {
                                switch (rowLoader.modelData.kind) {
                                case "key": return keyRowComponent
                                case "axis": return axisRowComponent
                                case "button": return buttonRowComponent
                                case "sensitivity": return sensitivityRowComponent
                                default: return switchRowComponent
                                }
                            }
                            Component { id: keyRowComponent; KeyRow { row: rowLoader.modelData } }
                            Component { id: axisRowComponent; AxisRow { row: rowLoader.modelData } }
                            Component { id: buttonRowComponent; ButtonRow { row: rowLoader.modelData } }
                            Component { id: sensitivityRowComponent; SensitivityRow { row: rowLoader.modelData } }
                            Component { id: switchRowComponent; SwitchRow { row: rowLoader.modelData } }
                        }
                    }
                }
            }
        }
    }
}
