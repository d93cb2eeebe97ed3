import QtQuick
import QtQuick.Controls

// The top bar of the settings and maintenance pages: 52 px high, a back arrow at the
// start that closes the page, the page's title (and optional subtitle), and the page's
// own actions at the end.
Rectangle {
    id: root
    objectName: "topBar"
    height: 52
    color: "#161616"

    property string title
    property string subtitle
    // A subtitle that is a path or an address reads in a monospaced face.
    property bool monospaceSubtitle: false
    default property alias actions: actionRow.data

    signal backClicked()

    ToolButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        // The arrow points to the start of the line in either direction of writing.
        text: root.LayoutMirroring.enabled ? "\u2192" : "\u2190"
        font.pixelSize: 22
        hoverEnabled: true
        onClicked: root.backClicked()
        contentItem: Text {
            objectName: "backArrow"
            text: back.text
            font: back.font
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        // A faint disc while hovered or pressed: the white arrow stays readable on it.
        background: Rectangle {
            radius: width / 2
            color: back.down ? "#3A3A3A" : back.hovered ? "#2A2A2A" : "transparent"
        }
    }

    Column {
        anchors.left: back.right
        anchors.right: actionRow.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter

        Text {
            id: titleText
            objectName: "topBarTitle"
            width: parent.width
            text: root.title
            color: "white"
            font.pixelSize: 18
            font.weight: 600
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        Text {
            objectName: "topBarSubtitle"
            width: parent.width
            visible: root.subtitle.length > 0
            text: root.subtitle
            color: "#9E9E9E"
            font.family: root.monospaceSubtitle ? "monospace" : titleText.font.family
            font.pixelSize: 11
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#262626"
    }
}
