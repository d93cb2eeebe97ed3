import QtQuick
import QtQuick.Controls
import Kelvane.Station

// The start-up error screen: English only, no action; the user closes the window.
ApplicationWindow {
    id: window
    objectName: "startupErrorWindow"
    visible: true
    // 1024 x 700 where the screen has room, else the screen's available area, following
    // the screen (the shell's window_fit.h).
    title: ""
    color: "#0E0E0E"

    Item {
        anchors.fill: parent

        Column {
            id: column
            anchors.centerIn: parent
            width: Math.min(parent.width, 720)
            padding: 24
            spacing: 0

            Text {
                objectName: "startupErrorTitle"
                width: column.width - 2 * column.padding
                text: StartupError.title
                color: "white"
                font.pixelSize: 20
                font.weight: 600
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            Text {
                objectName: "startupErrorMessage"
                width: column.width - 2 * column.padding
                text: StartupError.message
                color: "#AAAAAA"
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 16 }
            Rectangle {
                width: column.width - 2 * column.padding
                height: Math.min(320, details.implicitHeight + 24)
                color: "#1A1A1A"
                border.color: "#E84040"
                radius: 10

                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 12
                    clip: true

                    TextArea {
                        id: details
                        objectName: "startupErrorDetails"
                        text: StartupError.details
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: "white"
                        font.family: "monospace"
                        font.pixelSize: 12
                        padding: 0
                        background: null
                    }
                }
            }
        }
    }
}
