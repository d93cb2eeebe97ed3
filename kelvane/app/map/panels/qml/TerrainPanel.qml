import QtQuick
import QtQuick.Controls
import Kelvane.MapPanels
import Kelvane.Look

// The terrain sector panel: 260 px, the header, the selection's status line while an area
// is being selected, then the sector list (scrolling above 300 px) or its empty state.
Rectangle {
    id: root
    required property TerrainPanelState state

    objectName: "terrainPanel"
    width: 260
    height: content.implicitHeight + 16
    radius: 10
    // Opaque: nothing of the layers under an open panel shows through it.
    color: "#FF101010"
    border.color: "#1FFFFFFF"

    // A sector's or a selection's tile counts and size, in each language's plural forms.
    function tileSummary(terrainTiles, mapTiles, size) {
        return qsTr("%n terrain tiles", "", terrainTiles) + " · " + qsTr("%n map tiles", "", mapTiles) + " · " + size
    }

    // Whatever the panel's own parts leave, a wheel, drag or tap on the panel ends here,
    // never on the map or the video under it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }
    Column {
        id: content
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        Row {
            width: parent.width
            spacing: 4
            PanelIcon {
                anchors.verticalCenter: parent.verticalCenter
                iconName: "terrain"
                tint: "#FF00AAFF"
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 18 - 2 * 36 - 12
                text: qsTr("Terrain Sectors")
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            PanelIconButton {
                objectName: "terrainSelectArea"
                iconName: "plus"
                tint: "#FF00AAFF"
                tip: qsTr("Select area")
                onClicked: root.state.startSelection()
            }
            PanelIconButton {
                objectName: "terrainClose"
                iconName: "close"
                tint: "#FF888888"
                tip: qsTr("Close")
                onClicked: root.state.close()
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#22FFFFFF" }

        // The selection's status: the icon, the status text (as many lines as it takes)
        // and the cancel button on one line; once both corners are set, Download under
        // them at the line's end.
        Rectangle {
            id: status
            objectName: "terrainSelectionStatus"
            visible: root.state.selecting
            width: parent.width
            height: statusColumn.implicitHeight + 8
            radius: 6
            color: "#1400AAFF"
            readonly property bool complete: root.state.step === TerrainPanelState.Complete
            Column {
                id: statusColumn
                x: 6
                y: 4
                width: parent.width - 12
                spacing: 2
                Item {
                    width: parent.width
                    height: Math.max(36, statusText.implicitHeight)
                    PanelIcon {
                        id: statusIcon
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: status.complete ? "download" : "touch"
                        tint: "#FF00AAFF"
                        size: 13
                    }
                    Text {
                        id: statusText
                        objectName: "terrainStatusText"
                        anchors.left: statusIcon.right
                        anchors.leftMargin: 6
                        anchors.right: statusCancel.left
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        wrapMode: Text.WordWrap
                        color: "#FFCCCCCC"
                        font.pixelSize: 11
                        text: {
                            switch (root.state.step) {
                            case TerrainPanelState.FirstCorner: return qsTr("Tap the 1st corner on the map")
                            case TerrainPanelState.SecondCorner: return qsTr("Tap the 2nd corner on the map")
                            }
                            return root.tileSummary(root.state.terrainTiles, root.state.mapTiles, root.state.sizeText)
                                   + (root.state.downloadAllowed ? "" : qsTr(" · Max 5 GB"))
                        }
                    }
                    PanelIconButton {
                        id: statusCancel
                        objectName: "terrainSelectionCancel"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "cancel"
                        tint: "#FF888888"
                        tip: qsTr("Cancel")
                        onClicked: root.state.clearSelection()
                    }
                }
                Item {
                    visible: status.complete
                    width: parent.width
                    height: 28
                    Rectangle {
                        id: downloadButton
                        objectName: "terrainDownload"
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.top: parent.top
                        width: downloadText.implicitWidth + 16
                        height: 24
                        radius: 6
                        color: root.state.downloadAllowed ? "#FF00AAFF" : "#FF888888"
                        opacity: root.state.downloadAllowed ? 1 : 0.45
                        Text {
                            id: downloadText
                            anchors.centerIn: parent
                            text: qsTr("Download")
                            color: "white"
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: root.state.downloadAllowed
                            onClicked: root.state.download()
                        }
                    }
                }
            }
        }

        // The sector area.
        Item {
            visible: root.state.loading
            width: parent.width
            height: 60
            Spinner {
                objectName: "terrainLoading"
                anchors.centerIn: parent
            }
        }
        Text {
            objectName: "terrainLoadError"
            visible: root.state.failed
            width: parent.width
            wrapMode: Text.WordWrap
            color: "#FFFF4444"
            font.pixelSize: 10
            text: qsTr("Failed to load sectors: ") + root.state.errorText
        }
        Text {
            objectName: "terrainEmpty"
            visible: !root.state.loading && !root.state.failed && root.state.count === 0 && !root.state.selecting
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: "#FF888888"
            font.pixelSize: 11
            text: qsTr("No sectors downloaded.\nTap + to select an area.")
        }
        ListView {
            id: sectorList
            objectName: "terrainSectorList"
            visible: !root.state.loading && !root.state.failed && root.state.count > 0
            width: parent.width
            height: Math.min(contentHeight, 300)
            interactive: contentHeight > 300
            clip: true
            spacing: 4
            model: root.state.sectors
            delegate: Rectangle {
                id: item
                required property int index
                required property string sectorId
                required property string boundsLabel
                required property bool downloading
                required property bool selected
                required property double progress
                required property int percent
                required property int terrainDone
                required property int terrainTotal
                required property int mapDone
                required property int mapTotal
                required property string sizeLabel
                objectName: "terrainSector" + index
                width: sectorList.width
                height: itemColumn.implicitHeight + 8
                radius: 6
                color: selected ? "#14FFD700" : "transparent"
                border.color: selected ? "#FFFFD700" : "transparent"
                border.width: selected ? 0.75 : 0
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.state.toggleSelected(item.sectorId)
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    y: 8
                    width: 7; height: 7; radius: 3.5
                    color: item.downloading ? "#FF00AAFF" : "#FF00CC44"
                }
                Column {
                    id: itemColumn
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    y: 4
                    width: item.width - 16 - 76
                    spacing: 3
                    // Whole, on two lines where the row is too narrow for one.
                    Text {
                        objectName: "terrainSectorBounds" + item.index
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: item.boundsLabel
                        color: "#FFCCCCCC"
                        font.family: "monospace"
                        font.pixelSize: 10
                    }
                    Rectangle {
                        visible: item.downloading
                        width: parent.width
                        height: 3
                        color: "#3300AAFF"
                        Rectangle { width: parent.width * item.progress; height: 3; color: "#FF00AAFF" }
                    }
                    Text {
                        objectName: "terrainSectorText" + item.index
                        width: parent.width
                        wrapMode: Text.WordWrap
                        color: "#FF999999"
                        font.pixelSize: 10
                        text: item.downloading
                              ? item.percent + qsTr("% · ") + item.terrainDone + "/" + item.terrainTotal
                                + qsTr(" terrain · ") + item.mapDone + "/" + item.mapTotal + qsTr(" map")
                              : root.tileSummary(item.terrainTotal, item.mapTotal, item.sizeLabel)
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    PanelIconButton {
                        objectName: "terrainFlyTo" + item.index
                        iconName: "focus"
                        tip: qsTr("Fly to sector")
                        onClicked: root.state.flyTo(item.sectorId)
                    }
                    PanelIconButton {
                        objectName: "terrainSectorAction" + item.index
                        iconName: item.downloading ? "stop" : "delete"
                        tip: item.downloading ? qsTr("Cancel download") : qsTr("Delete sector")
                        onClicked: confirmation.ask(item.sectorId, item.downloading)
                    }
                }
            }
        }
    }

    // Acts only on Proceed, on the sector as it was listed when asked.
    Dialog {
        id: confirmation
        objectName: "terrainConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        property string sectorId
        property bool wasDownloading
        function ask(id, downloading) {
            sectorId = id
            wasDownloading = downloading
            open()
        }
        title: wasDownloading ? qsTr("Cancel download") : qsTr("Delete sector")
        background: Rectangle { color: "#FF1E1E1E"; radius: 8 }
        Label { text: qsTr("Are you sure you want to proceed?"); color: "white" }
        footer: DialogButtonBox {
            background: Item {}
            Button {
                objectName: "terrainConfirmCancel"
                flat: true
                text: qsTr("Cancel")
                palette.buttonText: "#FF888888"
                onClicked: confirmation.reject()
            }
            Button {
                objectName: "terrainConfirmProceed"
                flat: true
                text: qsTr("Proceed")
                palette.buttonText: "#FFFF4444"
                onClicked: confirmation.accept()
            }
        }
        onAccepted: root.state.confirmed(sectorId, wasDownloading)
    }
}
