import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvane.Common
import Kelvane.Station
import Kelvane.MaintenanceState
import Kelvane.PairingState

// The registration page: the pairing button and the stored aircraft with their
// "Unregister" buttons. The flag, the list and the operations are the registration
// state's (RegistrationPageState); this file lays them out.
SettingsPage {
    id: page
    objectName: "registrationPage"
    title: qsTr("Registration")

    RegistrationPageHolder {
        id: pageState
        screens: Station.maintenance
    }
    // Null without the pairing holders: the page then shows only its frame.
    readonly property RegistrationPageState registration: pageState.registration
    readonly property bool ready: Station.maintenance.live && page.registration !== null

    Loader {
        objectName: "registrationContent"
        width: parent ? parent.width : 0
        active: page.ready
        sourceComponent: Column {
            id: content
            // The page's state, typed here so that the bindings below are checked against it.
            readonly property RegistrationPageState registration: page.registration
            spacing: 12

            // The accent fill with dark text (white would read at 2.6:1 on it); while
            // pairing runs, a spinner in place of the icon.
            StationButton {
                id: pairingButton
                objectName: "pairingButton"
                width: parent.width
                height: 48
                text: content.registration.pairingButtonText
                iconSource: Qt.resolvedUrl("icons/add_circle.svg")
                busy: content.registration.registrationActive
                fill: "#00AAFF"
                font.pixelSize: 14
                font.weight: 600
                onClicked: content.registration.togglePairing()
            }

            Column {
                width: parent.width
                topPadding: 8
                spacing: 4
                // At the reading side: an explicit alignment mirrors with the window.
                Text {
                    objectName: "sectionHeader"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: qsTr("Registered Drones")
                    color: "#00AAFF"
                    font.pixelSize: 14
                    font.weight: 600
                }
                Rectangle { width: parent.width; height: 1; color: "#333333" }
            }

            Text {
                objectName: "emptyListText"
                visible: !content.registration.hasDrones
                text: content.registration.emptyListText
                color: "#9E9E9E"
                font.pixelSize: 13
            }

            ListView {
                objectName: "droneList"
                visible: content.registration.hasDrones
                width: parent.width
                height: Math.min(260, contentHeight)
                clip: true
                spacing: 6
                boundsBehavior: Flickable.StopAtBounds
                model: content.registration.droneRows
                delegate: Rectangle {
                    id: droneRow
                    objectName: "droneRow"
                    required property string addressText
                    required property int index
                    width: ListView.view.width
                    height: 44
                    radius: 6
                    color: "#161616"
                    // The dot, the address and "Unregister" in reading order from the
                    // row's start, in either direction of writing.
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 8
                        spacing: 10
                        Rectangle {
                            objectName: "droneDot"
                            Layout.preferredWidth: 10
                            Layout.preferredHeight: 10
                            radius: 5
                            color: "#00AA44"
                        }
                        Text {
                            objectName: "droneAddressText"
                            Layout.fillWidth: true
                            text: droneRow.addressText
                            color: "white"
                            font.family: "monospace"
                            font.pixelSize: 14
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }
                        StationButton {
                            objectName: "unregisterButton"
                            Layout.preferredHeight: 36
                            topPadding: 4
                            bottomPadding: 4
                            flat: true
                            pageColor: "#161616"
                            text: qsTr("Unregister")
                            iconSource: Qt.resolvedUrl("icons/delete.svg")
                            iconSize: 18
                            textColor: "#FF4444"
                            onClicked: content.registration.unregisterRow(droneRow.index)
                        }
                    }
                }
            }
        }
    }
}
