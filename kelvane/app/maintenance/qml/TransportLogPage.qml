import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.MaintenanceState
import Kelvane.PairingState
import Kelvane.Look

// The flight-data log page ("Transport Log"): the ring buffer's usage, its size, the
// export and the clearing. The checks, the texts and the operations are the page
// state's (UlgPageState); this file lays them out.
SettingsPage {
    id: page
    objectName: "transportLogPage"
    title: qsTranslate("UlgScreen", "Transport Log")

    UlgPageHolder {
        id: pageState
        screens: Station.maintenance
    }
    // Null without the pairing holders: the page then shows only its frame.
    readonly property UlgPageState ulg: pageState.ulg
    readonly property bool ready: Station.maintenance.live && page.ulg !== null

    // The texts the state makes, in this page's translation context.
    readonly property var stateTexts: [
        QT_TRANSLATE_NOOP("UlgScreen", "Failed to save config"),
        QT_TRANSLATE_NOOP("UlgScreen", "Saved"),
        QT_TRANSLATE_NOOP("UlgScreen", "Apply"),
        QT_TRANSLATE_NOOP("UlgScreen", "Current setting: "),
        QT_TRANSLATE_NOOP("UlgScreen", " — oldest messages are dropped when the buffer is full."),
        QT_TRANSLATE_NOOP("UlgScreen", " messages recorded"),
        QT_TRANSLATE_NOOP("UlgScreen", "Exporting…"),
        QT_TRANSLATE_NOOP("UlgScreen", "Download Log"),
        QT_TRANSLATE_NOOP("UlgScreen", "Export failed: "),
        QT_TRANSLATE_NOOP("UlgScreen", "Log saved: "),
        QT_TRANSLATE_NOOP("UlgScreen", "Buffer size must be between 1 and 4096 MiB")
    ]

    component SectionHeader: Column {
        property alias text: caption.text
        width: parent ? parent.width : 0
        topPadding: 8
        spacing: 4
        // At the reading side: an explicit alignment mirrors with the window.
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

    component Hint: Text {
        width: parent ? parent.width : 0
        color: "#9E9E9E"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    Loader {
        objectName: "transportLogContent"
        width: parent ? parent.width : 0
        active: page.ready
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property UlgPageState ulg: page.ulg
            spacing: 10

            SectionHeader { text: qsTranslate("UlgScreen", "Buffer") }
            Rectangle {
                objectName: "usageTile"
                width: parent.width
                height: usage.implicitHeight + 24
                radius: 6
                color: "#161616"
                Column {
                    id: usage
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 6
                    // The label at the line's start, the figure at its end: both anchored,
                    // so that they change sides together in a mirrored window.
                    Item {
                        objectName: "usageLine"
                        width: parent.width
                        height: Math.max(usageLabel.implicitHeight, usageSize.implicitHeight)
                        Text {
                            id: usageLabel
                            objectName: "usageLabel"
                            anchors.left: parent.left
                            anchors.right: usageSize.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate("UlgScreen", "Buffer usage")
                            color: "white"
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Text {
                            id: usageSize
                            objectName: "usageSizeText"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: content.ulg.usageSizeText
                            color: "white"
                            font.pixelSize: 13
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 4
                        radius: 2
                        color: "#333333"
                        Rectangle {
                            width: parent.width * content.ulg.usageFraction
                            height: parent.height
                            radius: 2
                            color: content.ulg.usageNearlyFull ? "#FF9F57" : "#00AAFF"
                        }
                    }
                    Text {
                        objectName: "entryCountText"
                        text: content.ulg.entryCountText
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                }
            }

            Text {
                objectName: "bufferSizeLabel"
                width: parent.width
                text: qsTranslate("UlgScreen", "Buffer size (MiB)")
                color: "#9E9E9E"
                font.pixelSize: 12
                horizontalAlignment: Text.AlignLeft
            }
            Item {
                width: parent.width
                height: Math.max(bufferSizeField.implicitHeight, applyButton.implicitHeight)
                TextField {
                    id: bufferSizeField
                    objectName: "bufferSizeField"
                    anchors.left: parent.left
                    anchors.right: applyButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    text: content.ulg.bufferSizeText
                    // Room for the "MiB" suffix at the end side of the line.
                    leftPadding: bufferSizeField.LayoutMirroring.enabled ? 48 : 12
                    rightPadding: bufferSizeField.LayoutMirroring.enabled ? 12 : 48
                    horizontalAlignment: TextInput.AlignLeft
                    ReadingOrder.leftToRight: true
                    inputMethodHints: Qt.ImhDigitsOnly
                    // Kept as typed and read on applying, which refuses a text that is no
                    // number with the field's error: a character dropped as it is typed
                    // would join the digits around it ("1,5" read as 15).
                    onTextEdited: content.ulg.bufferSizeText = text
                    background: Rectangle {
                        color: "#1E1E1E"
                        radius: 4
                        border.width: parent.activeFocus ? 1 : 0
                        border.color: "#00AAFF"
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "MiB"
                        color: "#9E9E9E"
                        font.pixelSize: 12
                    }
                }
                StationButton {
                    id: applyButton
                    objectName: "applyButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: content.ulg.applyButtonText
                    fill: content.ulg.sizeSaved ? "#00AA44" : "#00AAFF"
                    onClicked: content.ulg.applyBufferSize()
                }
            }
            Hint {
                objectName: "currentSettingText"
                text: content.ulg.currentSettingText
            }

            SectionHeader { text: qsTranslate("UlgScreen", "Export") }
            StationButton {
                objectName: "exportButton"
                width: parent.width
                text: content.ulg.exportButtonText
                iconSource: content.ulg.exporting ? "" : Qt.resolvedUrl("icons/download.svg")
                fill: "#00AAFF"
                onClicked: if (!content.ulg.exporting) content.ulg.exportLog()
                Spinner {
                    visible: content.ulg.exporting
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Hint {
                text: qsTranslate("UlgScreen",
                                  "Exports the current ring-buffer contents as a .ulg file to the system downloads / documents folder.")
            }

            SectionHeader { text: qsTranslate("UlgScreen", "Clear") }
            StationButton {
                objectName: "clearButton"
                width: parent.width
                text: qsTranslate("UlgScreen", "Clear Buffer")
                iconSource: Qt.resolvedUrl("icons/delete.svg")
                fill: "#C62828"
                onClicked: clearDialog.open()
            }
            Hint { text: qsTranslate("UlgScreen", "Discards all currently buffered log data.") }

            StationDialog {
                id: clearDialog
                objectName: "clearDialog"
                title: qsTranslate("UlgScreen", "Clear log buffer?")
                Text {
                    objectName: "clearDialogText"
                    width: Math.min(implicitWidth, 420)
                    text: qsTranslate("UlgScreen", "All buffered log data will be permanently discarded.")
                    color: "#D0D0D0"
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
                footer: DialogButtonBox {
                    padding: 12
                    background: Item {}
                    StationButton {
                        objectName: "clearCancelButton"
                        text: qsTranslate("UlgScreen", "Cancel")
                        onClicked: clearDialog.reject()
                    }
                    StationButton {
                        objectName: "clearConfirmButton"
                        text: qsTranslate("UlgScreen", "Clear")
                        fill: "#C62828"
                        onClicked: clearDialog.accept()
                    }
                }
                onAccepted: content.ulg.clearBuffer()
            }
        }
    }

    // The page's own snack bar: it stays until "Copy" is pressed.
    Rectangle {
        objectName: "ulgSnackBar"
        parent: page
        visible: page.ready && page.ulg.snackBarShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: Math.max(48, snackText.implicitHeight + 16)
        radius: 6
        color: page.ready && page.ulg.snackBarIsError ? "#C62828" : "#323232"
        Text {
            id: snackText
            objectName: "ulgSnackBarText"
            anchors.left: parent.left
            anchors.right: copyButton.left
            anchors.margins: 12
            anchors.verticalCenter: parent.verticalCenter
            text: page.ready ? page.ulg.snackBarText : ""
            color: "white"
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Button {
            id: copyButton
            objectName: "ulgCopyButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            text: qsTranslate("UlgScreen", "Copy")
            palette.buttonText: "#00AAFF"
            onClicked: {
                clipboard.text = snackText.text
                clipboard.selectAll()
                clipboard.copy()
                page.ulg.dismissSnackBar()
            }
        }
        TextEdit {
            id: clipboard
            visible: false
        }
    }
}
