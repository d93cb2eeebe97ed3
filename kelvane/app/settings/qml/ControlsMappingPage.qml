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
            width: parent.width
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

    // A row's label: on two lines where one is too short for it (a row is 40 px high).
    component RowLabel: Text {
        width: 180
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.pixelSize: 14
        lineHeight: 0.95
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    // A small number field; its text is the state's (cut by the field's rule there), left
    // to right in every language.
    component NumberField: TextField {
        width: 80
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.pixelSize: 14
        topPadding: 6
        bottomPadding: 6
        horizontalAlignment: TextInput.AlignHCenter
        ReadingOrder.leftToRight: true
        background: Rectangle {
            color: "#1E1E1E"
            radius: 4
            border.width: parent.activeFocus ? 1 : 0
            border.color: "#00AAFF"
        }
    }

    // The gamepad icon, or the highlighted sensor icon while its row detects.
    component DetectButton: StationButton {
        property bool detecting: false
        readonly property string iconName: detecting ? "sensor" : "gamepad"
        width: 44
        height: 36
        leftPadding: 0
        rightPadding: 0
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        iconSource: Qt.resolvedUrl("icons/" + iconName + ".svg")
        iconSize: 22
        fill: detecting ? "#00AAFF" : "#2A2A2A"
    }

    // A field that shows its row's text: every edit goes to the row, and when the state
    // kept another text the field shows the state's text and follows it again.
    component RowField: NumberField {
        id: rowField
        required property ControlsMappingRow row
        text: rowField.row.fieldText
        inputMethodHints: rowField.row.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly
        onTextEdited: {
            rowField.row.editText(text)
            if (rowField.row.fieldText !== text) {
                text = rowField.row.fieldText
                text = Qt.binding(function() { return rowField.row.fieldText })
            }
        }
        onEditingFinished: rowField.row.applyText()
    }

    // A switch that shows its state's flag: a toggle goes to onSwitched, and the switch
    // then follows the state again (showing the state's flag when it did not change).
    component StateSwitch: StationSwitch {
        id: stateSwitch
        required property bool stateChecked
        signal switched(bool on)
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        checked: stateSwitch.stateChecked
        onToggled: {
            stateSwitch.switched(checked)
            checked = Qt.binding(function() { return stateSwitch.stateChecked })
        }
    }

    component KeyRow: Row {
        id: keyRow
        required property ControlsMappingRow row
        spacing: 12
        height: 40
        RowLabel { text: keyRow.row.label }
        StationButton {
            objectName: "keyBox_" + keyRow.row.bindingId
            width: 120
            height: 36
            leftPadding: 8
            rightPadding: 8
            anchors.verticalCenter: parent.verticalCenter
            text: keyRow.row.keyText
            font.pixelSize: 14
            font.weight: 600
            fill: keyRow.row.waiting ? "#00AAFF" : "#2A2A2A"
            onClicked: keyRow.row.press()
        }
    }

    component AxisRow: Row {
        id: axisRow
        required property ControlsMappingRow row
        spacing: 12
        height: 40
        RowLabel { text: axisRow.row.label }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Axis")
            color: "#9E9E9E"
            font.pixelSize: 12
        }
        RowField {
            objectName: "axisField_" + axisRow.row.bindingId
            row: axisRow.row
        }
        DetectButton {
            objectName: "axisDetect_" + axisRow.row.bindingId
            detecting: axisRow.row.detecting
            onClicked: axisRow.row.detect()
        }
        Row {
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            StateSwitch {
                objectName: "invert_" + axisRow.row.invertId
                stateChecked: axisRow.row.inverted
                onSwitched: axisRow.row.toggleInvert()
            }
            Text {
                objectName: "invertText_" + axisRow.row.invertId
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Invert")
                color: "white"
                font.pixelSize: 13
                TapHandler { onTapped: axisRow.row.toggleInvert() }
            }
        }
        // The field's refusal of a text while there is one, on the field's line as the
        // sensitivity's is.
        Text {
            objectName: "axisError_" + axisRow.row.bindingId
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: axisRow.row.errorText
            color: "#FF5C5C"
            font.pixelSize: 12
        }
    }

    component ButtonRow: Row {
        id: buttonRow
        required property ControlsMappingRow row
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
                objectName: "buttonBox_" + buttonRow.row.bindingId
                anchors.centerIn: parent
                text: buttonRow.row.buttonText
                color: "white"
                font.pixelSize: 14
            }
        }
        DetectButton {
            objectName: "buttonDetect_" + buttonRow.row.bindingId
            detecting: buttonRow.row.detecting
            onClicked: buttonRow.row.detect()
        }
        StationButton {
            objectName: "buttonClear_" + buttonRow.row.bindingId
            visible: buttonRow.row.clearable
            width: 36
            height: 36
            leftPadding: 0
            rightPadding: 0
            anchors.verticalCenter: parent.verticalCenter
            iconSource: Qt.resolvedUrl("icons/close.svg")
            iconSize: 18
            fill: "#2A2A2A"
            onClicked: buttonRow.row.clear()
        }
    }

    // The row, with the field's refusal of a text after the unit while there is one: on
    // the field's line, which stays above the on-screen keyboard while the field is edited.
    component SensitivityRow: Row {
        id: sensitivityRow
        required property ControlsMappingRow row
        spacing: 12
        height: 40
        RowLabel { text: sensitivityRow.row.label }
        RowField {
            objectName: "sensitivityField"
            row: sensitivityRow.row
        }
        Text {
            objectName: "sensitivityUnit"
            anchors.verticalCenter: parent.verticalCenter
            text: page.form.sensitivityUnitText
            color: "#9E9E9E"
            font.pixelSize: 12
        }
        Text {
            objectName: "sensitivityError"
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: page.form.sensitivityError
            color: "#FF5C5C"
            font.pixelSize: 12
        }
    }

    component SwitchRow: Row {
        id: switchRow
        required property ControlsMappingRow row
        spacing: 12
        height: 40
        Text {
            width: 260
            anchors.verticalCenter: parent.verticalCenter
            text: switchRow.row.label
            color: "white"
            font.pixelSize: 14
        }
        StateSwitch {
            objectName: "switch_" + switchRow.row.bindingId
            stateChecked: switchRow.row.checked
            onSwitched: function(on) { switchRow.row.setOn(on) }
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
                    required property ControlsMappingSection modelData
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
                            required property ControlsMappingRow modelData
                            // The row spans the section, so that it starts from the reading
                            // side: the right in a right-to-left language.
                            width: section.width
                            sourceComponent: {
                                switch (rowLoader.modelData.kind) {
                                case ControlsMappingRow.Key: return keyRowComponent
                                case ControlsMappingRow.Axis: return axisRowComponent
                                case ControlsMappingRow.Button: return buttonRowComponent
                                case ControlsMappingRow.Sensitivity: return sensitivityRowComponent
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
