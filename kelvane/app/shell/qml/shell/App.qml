import QtQuick
import QtQuick.Controls
import Kelvane.Station

// The station window: the page navigator with the main flight screen at the bottom, the
// snack bar of user reports over every page, and the performance overlay.
ApplicationWindow {
    id: window
    objectName: "stationWindow"
    visible: true
    width: 1280
    height: 800
    title: ""
    color: "#0E0E0E"

    LayoutMirroring.enabled: Station.shell.rightToLeft
    LayoutMirroring.childrenInherit: true

    onClosing: (close) => { close.accepted = Station.shell.requestExit() }

    // The main flight screen's route: its page exists only while it is not covered, and
    // is built anew from the state holders when the page over it closes.
    Component {
        id: droneScreenRoute
        Item {
            id: route
            objectName: "droneScreenRoute"
            property url pageUrl
            Loader {
                id: pageLoader
                objectName: "droneScreenLoader"
                anchors.fill: parent
                active: route.StackView.status !== StackView.Inactive
                source: route.pageUrl
            }
        }
    }

    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        focus: true

        function pushRoute(url, page, held) {
            if (held)
                pages.push(url)
            else
                pages.push(droneScreenRoute, { pageUrl: url })
        }

        Component.onCompleted: pages.pushRoute(Station.navigator.pageUrlOf("/"), "droneScreen", false)
    }

    Connections {
        target: Station.navigator
        function onPushRequested(url, page, held, routeName) { pages.pushRoute(url, page, held) }
        function onPopRequested() {
            if (pages.depth > 1)
                pages.pop()
        }
    }

    SnackBar {
        id: snack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    PerformanceOverlay {
        anchors.top: parent.top
        anchors.right: parent.right
        visible: Station.shell.showPerformanceOverlay
    }
}
