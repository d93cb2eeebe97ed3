import QtQuick
import QtQuick.Controls
import Kelvane.Station

// The frame of every settings and maintenance page: full size, the keyboard focus when
// it opens, the top bar, and one vertically scrolling column below it.
FocusScope {
    id: root
    focus: true

    property string title
    property string subtitle
    property alias actions: topBar.actions
    default property alias content: column.data

    Rectangle {
        anchors.fill: parent
        color: "#0E0E0E"
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.title
        subtitle: root.subtitle
        onBackClicked: Station.navigator.pop()
    }

    Flickable {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
        }
    }

    Component.onCompleted: root.forceActiveFocus()
}
