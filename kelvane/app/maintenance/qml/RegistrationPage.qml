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

            Button {
                id: pairingButton
                objectName: "pairingButton"
                width: parent.width
                height: 48
                text: content.registration.pairingButtonText
                palette.buttonText: "white"
                // One flat accent fill (darker while pressed): the style's own shading
                // lightens it until the white text no longer reads.
                background: Rectangle {
                    radius: 8
                    color: pairingButton.down ? "#0088CC" : "#00AAFF"
                }
                font.pixelSize: 14
                font.weight: 600
                contentItem: Item {
                  // The row inside; an id there would stop the control deferring its content.
                  implicitWidth: children[0].implicitWidth
                  implicitHeight: children[0].implicitHeight
                  Row {
                    spacing: 8
                    anchors.centerIn: parent
                    BusyIndicator {
                        visible: content.registration.registrationActive
                        running: visible
                        width: 20
                        height: 20
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: !content.registration.registrationActive
                        text: "\u2295"
                        color: "white"
                        font.pixelSize: 18
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: pairingButton.text
                        color: "white"
                        font: pairingButton.font
                        anchors.verticalCenter: parent.verticalCenter
                    }
                  }
                }
                onClicked: content.registration.togglePairing()
            }

            Column {
                width: parent.width
                topPadding: 8
                spacing: 4
                Text {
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
                        Button {
                            objectName: "unregisterButton"
                            flat: true
                            text: qsTr("Unregister")
                            icon.source: Qt.resolvedUrl("icons/delete.svg")
                            icon.width: 18
                            icon.height: 18
                            icon.color: "#FF4444"
                            palette.buttonText: "#FF4444"
                            onClicked: content.registration.unregisterRow(droneRow.index)
                        }
                    }
                }
            }
        }
    }
}
