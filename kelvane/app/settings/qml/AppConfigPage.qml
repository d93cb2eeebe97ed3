import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.SettingsState

// The configuration editor: the network interface, the node address, the debug-log
// switch, the ports and the registrator's settings. "Save" checks and stores the form,
// "Reset defaults" stores the default configuration; the checks and the form are the
// editor state's (ConfigEditorState), this file lays them out.
SettingsPage {
    id: page
    objectName: "appConfigPage"
    title: qsTr("App Config")

    ConfigEditorPageState {
        id: pageState
        screens: Station.settings
    }
    // Null without the settings holders: the page then shows only its frame.
    readonly property ConfigEditorState editor: pageState.editor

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

    // A field keeps what the pilot typed, uncut: the number fields are read on saving,
    // which refuses a text that is no number with the field's error (a character dropped
    // as it is typed would join the digits around it: "1,5" read as 15). Numbers,
    // addresses and a URL: left to right in every language.
    component ConfigTextField: TextField {
        width: parent ? parent.width : 0
        horizontalAlignment: TextInput.AlignLeft
        ReadingOrder.leftToRight: true
        color: "white"
        font.pixelSize: 14
        topPadding: 8
        bottomPadding: 8
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            color: "#1E1E1E"
            radius: 4
            border.width: parent.activeFocus ? 1 : 0
            border.color: "#00AAFF"
        }
    }

    // The interface-lost banner, under the top bar and above the scrolling column: the
    // warning orange with dark text, which reads on it at 10:1 (white would at 2:1).
    banners: [
        Rectangle {
            objectName: "interfaceLostBanner"
            width: parent ? parent.width : 0
            height: visible ? bannerText.implicitHeight + 20 : 0
            visible: Station.settings.live && page.editor !== null && page.editor.interfaceLost
            color: "#FF9F57"
            PageIcon {
                id: bannerIcon
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                source: Qt.resolvedUrl("icons/warning.svg")
                tint: "#1A1A1A"
                size: 20
            }
            Text {
                id: bannerText
                objectName: "interfaceLostText"
                anchors.left: bannerIcon.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 10
                anchors.rightMargin: 16
                text: qsTr("Interface \"%1\" is no longer available. Please select another.")
                      .arg(page.editor ? page.editor.storedInterface : "")
                color: "#1A1A1A"
                wrapMode: Text.Wrap
                font.pixelSize: 13
                horizontalAlignment: Text.AlignLeft
            }
        }
    ]

    Loader {
        objectName: "configContent"
        width: parent ? parent.width : 0
        // Gone first at the exit, before the state it reads.
        active: Station.settings.live && page.editor !== null
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property ConfigEditorState editor: page.editor
            spacing: 8

            FieldLabel { text: qsTr("Network interface") }
            Text {
                objectName: "interfaceStatus"
                width: parent.width
                visible: content.editor.interfaceListState !== ConfigEditorState.Listed
                text: content.editor.interfaceListState === ConfigEditorState.Loading ? qsTr("Loading interfaces...")
                    : content.editor.interfaceListState === ConfigEditorState.Failed
                      ? qsTr("Failed to load interfaces: ") + content.editor.interfacesError
                      : qsTr("No network interfaces available")
                color: content.editor.interfaceListState === ConfigEditorState.Failed ? "#FF4444" : "#9E9E9E"
                wrapMode: Text.Wrap
                font.pixelSize: 13
                horizontalAlignment: Text.AlignLeft
            }
            StationComboBox {
                id: interfaceDropdown
                objectName: "interfaceDropdown"
                width: parent.width
                visible: content.editor.interfaceListState === ConfigEditorState.Listed
                model: content.editor.interfaces
                currentIndex: content.editor.selectedInterfaceIndex
                displayText: currentIndex < 0 ? qsTr("Select interface...") : currentText
                onActivated: function(index) {
                    content.editor.selectInterface(textAt(index))
                    currentIndex = Qt.binding(function() { return content.editor.selectedInterfaceIndex })
                }
            }

            FieldLabel { text: qsTr("MANET address (HEX)") }
            ConfigTextField {
                objectName: "manetField"
                text: content.editor.manetText
                validator: RegularExpressionValidator { regularExpression: /[0-9a-fA-FxX]*/ }
                onTextEdited: content.editor.manetText = text
            }

            SectionHeader { text: qsTr("Logging") }
            StationCheckBox {
                objectName: "debugLogsBox"
                text: qsTr("Enable debug logs")
                checked: content.editor.debugLogs
                onToggled: {
                    content.editor.debugLogs = checked
                    checked = Qt.binding(function() { return content.editor.debugLogs })
                }
            }

            SectionHeader { text: qsTr("Telemetry") }
            FieldLabel { text: qsTr("Listen port (telemetry_listen_port)") }
            ConfigTextField {
                objectName: "telemetryListenPortField"
                text: content.editor.telemetryListenPortText
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: content.editor.telemetryListenPortText = text
            }

            SectionHeader { text: qsTr("Registrator") }
            FieldLabel { text: qsTr("Default timeout (registrator_default_timeout), sec") }
            ConfigTextField {
                objectName: "registratorTimeoutField"
                text: content.editor.registratorTimeoutText
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: content.editor.registratorTimeoutText = text
            }
            FieldLabel { text: qsTr("Firmware updater URL (registrator_firmware_updater_url)") }
            ConfigTextField {
                objectName: "registratorFirmwareUrlField"
                text: content.editor.registratorFirmwareUrlText
                onTextEdited: content.editor.registratorFirmwareUrlText = text
            }
            FieldLabel { text: qsTr("UDP port (registrator_udp_port)") }
            ConfigTextField {
                objectName: "registratorUdpPortField"
                text: content.editor.registratorUdpPortText
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: content.editor.registratorUdpPortText = text
            }

            SectionHeader { text: qsTr("Video Gate") }
            FieldLabel { text: qsTr("Port (video_gate_port)") }
            ConfigTextField {
                objectName: "videoGatePortField"
                text: content.editor.videoGatePortText
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: content.editor.videoGatePortText = text
            }
        }
    }
}
