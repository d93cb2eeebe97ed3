import QtQuick
import QtQuick.Controls
import Kelvane.Map

// The question a GoTo tap on the ground asks, over the map: made at the first such tap
// (MapView loads this file then, with the types it is made of) and opened at once, and
// at every later one; the answer goes back to the map's state.
Item {
    id: root
    required property MapViewState state

    Component.onCompleted: groundConfirmation.open()
    Connections {
        target: root.state
        function onGotoConfirmationRequested() { groundConfirmation.open() }
    }

    Dialog {
        id: groundConfirmation
        objectName: "groundConfirmation"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        title: qsTr("Warning")
        property bool answered: false
        onAboutToShow: answered = false
        Label { text: qsTr("The drone is on ground. Do you want to proceed?") }
        footer: DialogButtonBox {
            Button {
                objectName: "groundCancel"
                text: qsTr("Cancel")
                onClicked: groundConfirmation.reject()
            }
            Button {
                objectName: "groundProceed"
                text: qsTr("Proceed")
                onClicked: groundConfirmation.accept()
            }
        }
        onAccepted: { answered = true; root.state.answerGotoConfirmation(true) }
        onClosed: if (!answered) root.state.answerGotoConfirmation(false)
    }
}
