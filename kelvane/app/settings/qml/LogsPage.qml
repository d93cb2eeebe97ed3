import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.SettingsState
import Kelvane.Look

// The application log viewer: the end of the log file, newest line first, each line in
// its level's colour, with a filter by level. Reading and classifying the lines is the
// viewer state's (LogViewerState); this file lays them out.
SettingsPage {
    id: page
    objectName: "logsPage"
    title: qsTr("Logs")
    subtitle: !page.viewer ? ""
              : page.viewer.logFilePath.length > 0 ? page.viewer.logFilePath
              : "<i>" + qsTr("debug mode — console only") + "</i>"
    // The path in a monospaced face; the console-only notice in the page's own, in italics.
    monospaceSubtitle: page.viewer !== null && page.viewer.logFilePath.length > 0

    LogViewerPageState {
        id: pageState
        screens: Station.settings
    }
    readonly property LogViewerState viewer: pageState.viewer

    // The notices the viewer's state shows, in this page's translation context.
    readonly property var noticeTexts: [
        QT_TR_NOOP("No log file available. Logs are only written to file in release builds."),
        QT_TR_NOOP("Log file does not exist yet:"),
        QT_TR_NOOP("Failed to read log file."),
        QT_TR_NOOP("Log file is empty.")
    ]

    actions: [
        StationIconButton {
            objectName: "refreshButton"
            source: Qt.resolvedUrl("icons/refresh.svg")
            iconSize: 24
            onClicked: if (page.viewer) page.viewer.refresh()
        }
    ]

    // A log line as the rows show it: its own characters, its blanks kept, each line of it
    // 1.4 times the face's line height.
    function lineMarkup(line) {
        const escaped = line.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        return "<div style=\"line-height:140%; white-space:pre-wrap\">" + escaped + "</div>"
    }

    // The notices are in the active language: a new one reads the file again.
    Connections {
        target: Station.shell
        function onLanguageChanged() { if (page.viewer) page.viewer.setLocale(Station.shell.language) }
    }
    Component.onCompleted: if (page.viewer) page.viewer.setLocale(Station.shell.language)

    Loader {
        objectName: "logsContent"
        width: parent ? parent.width : 0
        // Gone first at the exit, before the state it reads.
        active: Station.settings.live && page.viewer !== null
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property LogViewerState viewer: page.viewer
            spacing: 8

            Row {
                id: filterBar
                objectName: "filterBar"
                spacing: 8
                Repeater {
                    model: content.viewer.levels
                    delegate: Rectangle {
                        required property int level
                        required property string label
                        required property bool selected
                        required property color levelColor
                        objectName: "levelChip" + level
                        width: chipText.implicitWidth + 24
                        height: 30
                        radius: 15
                        color: selected ? Qt.rgba(levelColor.r, levelColor.g, levelColor.b, 0.15) : "transparent"
                        border.width: 1
                        border.color: selected ? levelColor : Qt.rgba(levelColor.r, levelColor.g, levelColor.b, 0.4)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.label
                            color: parent.selected ? parent.levelColor
                                                   : Qt.rgba(parent.levelColor.r, parent.levelColor.g, parent.levelColor.b, 0.5)
                            font.pixelSize: 12
                            font.weight: 600
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: content.viewer.tapLevel(parent.level)
                        }
                    }
                }
            }

            Item {
                width: parent.width
                // The list scrolls by itself: it fills the page below the filter bar.
                height: Math.max(120, page.height - 52 - 32 - filterBar.height - 8)

                Spinner {
                    anchors.centerIn: parent
                    visible: content.viewer.loadState === LogViewerState.Running
                }
                Text {
                    objectName: "loadFailure"
                    anchors.centerIn: parent
                    width: parent.width
                    visible: content.viewer.loadState === LogViewerState.Failed
                    text: qsTr("Failed to load logs: ") + content.viewer.loadError
                    color: "#FF4444"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    objectName: "noEntries"
                    anchors.centerIn: parent
                    visible: content.viewer.noEntries
                    text: qsTr("No log entries for this level.")
                    color: "#9E9E9E"
                }
                ListView {
                    objectName: "logLines"
                    anchors.fill: parent
                    clip: true
                    visible: content.viewer.loadState !== LogViewerState.Running && content.viewer.loadState !== LogViewerState.Failed
                             && !content.viewer.noEntries
                    model: content.viewer.lines
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    // A line in its level's colour, 10 point monospace with a line height of
                    // 1.4 also where it wraps (a styled text: TextEdit has no line height of
                    // its own), its blanks kept; selectable and copied as plain text.
                    delegate: TextEdit {
                        objectName: "logLine"
                        width: ListView.view ? ListView.view.width : 0
                        readOnly: true
                        selectByMouse: true
                        text: page.lineMarkup(model.text)
                        color: model.color
                        textFormat: TextEdit.RichText
                        // Between words where it wraps; only a word longer than the row
                        // (a path, a dump) is cut where the row ends.
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        font.family: "monospace"
                        font.pointSize: 10
                    }
                }
            }
        }
    }
}
