import QtQuick
import QtQuick.Controls
import Kelvane.Common
import Kelvane.Station
import Kelvane.MaintenanceState
import Kelvane.Look

// The aircraft parameter editor: the search box, the table of the visible parameters
// with their values and defaults, inline editing, reset to default, and the load's
// error and empty states. Every decision (loading, the visible list, the value texts,
// the editor's checks, what is sent) is the editor state's (ParameterEditorState); this
// file lays it out and forwards the pilot's input.
SettingsPage {
    id: page
    objectName: "parametersPage"
    title: qsTranslate("ParameterSettingsDialog", "Parameters")
    subtitle: page.editor ? page.editor.entriesText : ""

    ParameterEditorPageState {
        id: pageState
        screens: Station.maintenance
    }
    // Null without the aircraft's holders: the page then shows only its frame.
    readonly property ParameterEditorState editor: pageState.editor
    readonly property bool ready: Station.maintenance.live && page.editor !== null

    actions: [
        StationIconButton {
            objectName: "refreshButton"
            visible: page.ready && !page.editor.isLoading
            source: Qt.resolvedUrl("icons/refresh.svg")
            iconSize: 24
            onClicked: if (page.ready) page.editor.refresh()
        },
        Spinner {
            objectName: "loadingIndicator"
            visible: page.ready && page.editor.isLoading
        }
    ]

    Loader {
        objectName: "parametersContent"
        width: parent ? parent.width : 0
        active: page.ready
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property ParameterEditorState editor: page.editor
            spacing: 8

            // The failed load.
            Column {
                objectName: "loadErrorState"
                visible: content.editor.hasLoadError
                width: parent.width
                spacing: 12
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 360)
                    height: errorColumn.implicitHeight + 32
                    color: "#33E84040"
                    border.color: "#E84040"
                    radius: 8
                    Column {
                        id: errorColumn
                        anchors.centerIn: parent
                        spacing: 8
                        PageIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: Qt.resolvedUrl("icons/link_off.svg")
                            tint: "#E84040"
                            size: 32
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTranslate("ParameterSettingsDialog", "CONNECTION ERROR")
                            color: "#E84040"
                            font.pixelSize: 16
                            font.weight: 700
                        }
                        Text {
                            objectName: "loadErrorText"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: content.editor.loadError
                            color: "white"
                            font.pixelSize: 13
                        }
                    }
                }
                StationButton {
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTranslate("ParameterSettingsDialog", "Retry")
                    iconSource: Qt.resolvedUrl("icons/refresh.svg")
                    flat: true
                    textColor: "#00AAFF"
                    onClicked: content.editor.refresh()
                }
            }

            TextField {
                objectName: "searchField"
                visible: !content.editor.hasLoadError
                width: parent.width
                color: "white"
                placeholderText: qsTranslate("ParameterSettingsDialog", "Search parameters…")
                placeholderTextColor: "#8E8E8E"  // 5:1 on the field
                // Room for the search icon at the field's start, in either direction.
                leftPadding: LayoutMirroring.enabled ? 12 : 36
                rightPadding: LayoutMirroring.enabled ? 36 : 12
                PageIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    source: Qt.resolvedUrl("icons/search.svg")
                    tint: "#757575"
                }
                text: content.editor.searchQuery
                onTextEdited: content.editor.searchQuery = text
                background: Rectangle {
                    color: "#161616"
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: parent.parent.activeFocus ? 2 : 1
                        color: parent.parent.activeFocus ? "#00AAFF" : "#555555"
                    }
                }
            }

            ProgressBar {
                objectName: "loadingBar"
                visible: !content.editor.hasLoadError && content.editor.isLoading
                width: parent.width
                height: 2
                indeterminate: true
            }

            Column {
                objectName: "emptyState"
                visible: content.editor.showEmptyState
                width: parent.width
                topPadding: 32
                spacing: 8
                PageIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: Qt.resolvedUrl("icons/search_off.svg")
                    tint: "#757575"
                    size: 36
                }
                Text {
                    objectName: "emptyText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: content.editor.emptyText
                    color: "#9E9E9E"
                    font.pixelSize: 14
                }
            }

            Item {
                id: table
                objectName: "parameterTable"
                visible: !content.editor.hasLoadError && content.editor.entryCount > 0
                width: parent.width
                height: Math.max(240, page.height - 52 - 140)
                focus: true
                Keys.onPressed: function(event) { event.accepted = content.editor.handleKey(event.key) }

                // The columns after the 16 px margin: name 3 shares, value 3, default 2, and
                // the 150 px action column, in every row whether edited or not: the header
                // and the rows line up in either direction of writing.
                readonly property real shareWidth: Math.max(0, width - 16 - 150) / 8
                // A value and a default keep clear of the next column by this much at the
                // end they read towards: one longer than its column is cut with an ellipsis
                // there, apart from the next column's text.
                readonly property real gutter: 12

                Rectangle {
                    id: header
                    objectName: "parameterHeader"
                    width: parent.width
                    height: 40
                    color: "#161616"
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "headerName"
                            width: table.shareWidth * 3
                            text: qsTranslate("ParameterSettingsDialog", "PARAMETER")
                            color: "#9E9E9E"
                            font.pixelSize: 12
                            font.weight: 600
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Row {
                            objectName: "headerValue"
                            width: table.shareWidth * 3
                            spacing: 6
                            Text {
                                text: qsTranslate("ParameterSettingsDialog", "VALUE")
                                color: "#9E9E9E"
                                font.pixelSize: 12
                                font.weight: 600
                            }
                            Rectangle {
                                objectName: "modifiedBadge"
                                visible: content.editor.modifiedBadgeText.length > 0
                                width: badgeText.implicitWidth + 10
                                height: badgeText.implicitHeight + 2
                                radius: 4
                                color: "#FF6B00"
                                Text {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: content.editor.modifiedBadgeText
                                    // Dark on the orange: white would read at 2.9:1 only.
                                    color: "#0E0E0E"
                                    font.pixelSize: 10
                                }
                            }
                        }
                        Text {
                            objectName: "headerDefault"
                            width: table.shareWidth * 2
                            text: qsTranslate("ParameterSettingsDialog", "DEFAULT")
                            color: "#9E9E9E"
                            font.pixelSize: 12
                            font.weight: 600
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        Item {
                            objectName: "headerActions"
                            width: 150
                            height: 1
                        }
                    }
                }

                ListView {
                    id: list
                    objectName: "parameterList"
                    anchors.top: header.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    clip: true
                    model: content.editor.rows
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    // Room for the on-screen keyboard while a row is edited. The call alone
                    // would not follow the edit (an invokable's reads are not watched), so
                    // the binding reads what the padding depends on: a padding kept after
                    // the edit would leave the table scrolled past its last rows.
                    footer: Item {
                        width: 1
                        height: {
                            void content.editor.editingName
                            void content.editor.useOnscreenKeyboard
                            return content.editor.bottomPadding(page.width, list.height)
                        }
                    }

                    NumberAnimation {
                        id: scrollAnimation
                        target: list
                        property: "contentY"
                        duration: 300
                        easing.type: Easing.OutCubic
                    }

                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property string name
                        required property string valueText
                        required property string defaultText
                        required property bool isEditing
                        required property bool isDimmed
                        required property bool isModified
                        required property bool isHighlighted
                        required property int mark

                        width: list.width
                        height: isEditing ? 64 : 48
                        Behavior on height { NumberAnimation { duration: 150 } }
                        color: [
                            "#1F00FF00", "#1A00AAFF", "#0E0E0E", "#33FF0000", "#1C1C1C", "#161616"
                        ][mark]
                        readonly property color textColor: isHighlighted ? "#00FF00"
                            : isDimmed ? "#888888" : isModified ? "#FF6B00" : "white"

                        Rectangle {
                            anchors.left: parent.left
                            height: parent.height
                            width: row.isHighlighted ? 3 : row.isEditing ? 2 : row.isModified ? 3 : 0
                            color: row.isHighlighted ? "#00FF00" : row.isEditing ? "#00AAFF" : "#FF6B00"
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: "#555555"
                        }

                        // The columns as in the header, anchored so that they mirror with
                        // the window; the action column is there in every row, empty unless
                        // the row is edited.
                        Row {
                            objectName: "parameterRowColumns"
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "rowName"
                                width: table.shareWidth * 3
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.name
                                color: row.textColor
                                font.family: "monospace"
                                font.pixelSize: 12  // whole pixels only: the nearest below 12.5
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                            }
                            Item {
                                objectName: "rowValue"
                                width: table.shareWidth * 3
                                height: 44
                                anchors.verticalCenter: parent.verticalCenter
                                MouseArea {
                                    anchors.fill: parent
                                    visible: !row.isEditing
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: content.editor.startEdit(row.name)
                                }
                                Row {
                                    visible: !row.isEditing
                                    anchors.left: parent.left
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    readonly property color valueColor: row.isHighlighted || row.isDimmed || row.isModified
                                                                        ? row.textColor : "#00AAFF"
                                    PageIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        source: Qt.resolvedUrl("icons/edit.svg")
                                        size: 14
                                        tint: parent.valueColor
                                        opacity: row.isHighlighted ? 0.7 : 0.5
                                    }
                                    Text {
                                        objectName: "rowValueText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width - 20 - table.gutter
                                        text: row.valueText
                                        color: parent.valueColor
                                        font.pixelSize: 13
                                        elide: Text.ElideRight
                                        horizontalAlignment: Text.AlignLeft
                                    }
                                }
                                // The edited value: the restore icon and the editor, with 30 px
                                // free at the column's end.
                                Loader {
                                    active: row.isEditing
                                    anchors.fill: parent
                                    anchors.rightMargin: 30
                                    sourceComponent: Row {
                                        spacing: 4
                                        StationIconButton {
                                            objectName: "resetValueButton"
                                            anchors.verticalCenter: parent.verticalCenter
                                            source: Qt.resolvedUrl("icons/restore.svg")
                                            tint: "#9E9E9E"
                                            iconSize: 22
                                            padding: 3
                                            toolTip: qsTranslate("ParameterSettingsDialog", "Reset to default")
                                            onClicked: content.editor.resetToDefault()
                                        }
                                        Column {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: parent.width - 32
                                            TextField {
                                                objectName: "valueEditor"
                                                width: parent.width
                                                // Red while its error is set: a light red,
                                                // which reads at 4.5:1 on the edited row
                                                // (#E84040 reads at 4.3:1 there).
                                                color: content.editor.editError.length > 0 ? "#FF5C5C" : "white"
                                                font.family: "monospace"
                                                font.pixelSize: 13
                                                topPadding: 4
                                                bottomPadding: 4
                                                leftPadding: 2
                                                rightPadding: 2
                                                horizontalAlignment: TextInput.AlignLeft
                                                ReadingOrder.leftToRight: true
                                                // The number layout with a sign and a point.
                                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                                Component.onCompleted: {
                                                    text = content.editor.editText
                                                    cursorPosition = content.editor.editCursor
                                                    forceActiveFocus()
                                                }
                                                onTextEdited: {
                                                    content.editor.editTextEdited(text, cursorPosition)
                                                    if (text !== content.editor.editText) text = content.editor.editText
                                                    cursorPosition = content.editor.editCursor
                                                }
                                                onAccepted: content.editor.commit()
                                                Keys.onEscapePressed: content.editor.cancelEdit()
                                                background: Rectangle {
                                                    color: "transparent"
                                                    Rectangle {
                                                        anchors.left: parent.left
                                                        anchors.right: parent.right
                                                        anchors.bottom: parent.bottom
                                                        height: 2
                                                        color: "#00AAFF"
                                                    }
                                                }
                                            }
                                            Text {
                                                objectName: "valueEditorError"
                                                visible: text.length > 0
                                                width: parent.width
                                                text: content.editor.editError
                                                color: "#FF5C5C"
                                                font.pixelSize: 10
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                                horizontalAlignment: Text.AlignLeft
                                            }
                                        }
                                    }
                                }
                            }
                            Text {
                                objectName: "rowDefault"
                                width: table.shareWidth * 2
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.defaultText
                                color: "#9E9E9E"
                                font.pixelSize: 13
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignLeft
                                leftPadding: LayoutMirroring.enabled ? table.gutter : 0
                                rightPadding: LayoutMirroring.enabled ? 0 : table.gutter
                            }
                            Item {
                                objectName: "rowActions"
                                width: 150
                                height: 36
                                anchors.verticalCenter: parent.verticalCenter
                                Row {
                                    visible: row.isEditing
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 4
                                    Spinner {
                                        visible: content.editor.isSaving
                                    }
                                    StationIconButton {
                                        objectName: "cancelEditButton"
                                        visible: !content.editor.isSaving
                                        source: Qt.resolvedUrl("icons/close.svg")
                                        tint: "#E84040"
                                        toolTip: qsTranslate("ParameterSettingsDialog", "Cancel")
                                        onClicked: content.editor.cancelEdit()
                                    }
                                    StationIconButton {
                                        objectName: "saveValueButton"
                                        visible: !content.editor.isSaving
                                        source: Qt.resolvedUrl("icons/check.svg")
                                        tint: "#00CC44"
                                        toolTip: qsTranslate("ParameterSettingsDialog", "Save")
                                        onClicked: content.editor.commit()
                                    }
                                }
                            }
                        }
                    }

                    Connections {
                        target: content.editor
                        function onScrollRequested(offset, afterTwoFrames) {
                            scrollAnimation.stop()
                            scrollAnimation.to = Math.max(0, Math.min(offset, list.contentHeight - list.height))
                            scrollAnimation.start()
                        }
                        function onTableFocusRequested() { table.forceActiveFocus() }
                    }
                }
            }
        }
    }

    // The confirmation of a save or a reset, on green.
    Rectangle {
        objectName: "parameterToast"
        parent: page
        visible: page.ready && page.editor.toastVisible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: toastText.implicitHeight + 24
        radius: 8
        color: "#00FF00"
        Text {
            id: toastText
            anchors.centerIn: parent
            text: page.ready ? page.editor.toastText : ""
            color: "black"
            font.pixelSize: 14
        }
    }
}
