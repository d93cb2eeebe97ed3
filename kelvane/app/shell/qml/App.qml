import QtQuick
import QtQuick.Controls
import QtQuick.VirtualKeyboard
import QtQuick.VirtualKeyboard.Settings
import Kelvane.Station

// The station window: the page navigator with the main flight screen at the bottom, the
// snack bar of user reports over every page, the performance overlay, and the on-screen
// keyboard's panel: it rises for the focused text field while the pilot's on-screen
// keyboard switch is on (in the layout of the station's language, a number layout for
// the number fields), and never shows while the switch is off.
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

    // Only a process that runs the keyboard's input method has a panel to show; it is
    // made when a text field first needs it. The input method's context exists from the
    // start, so that the focus it saw before the panel was made is the panel's.
    readonly property bool keyboardContextMade: Station.shell.onscreenKeyboardHosted && InputContext !== null
    Loader {
        id: keyboardHost
        objectName: "onscreenKeyboardHost"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 100
        active: Station.shell.onscreenKeyboardPanelMade
        sourceComponent: InputPanel {
            id: panel
            objectName: "onscreenKeyboard"
            visible: Station.shell.onscreenKeyboardEnabled && panel.active

            Component.onCompleted: VirtualKeyboardSettings.styleName = "default"
            Binding {
                target: VirtualKeyboardSettings
                property: "locale"
                value: Station.shell.onscreenKeyboardLocale
            }
            Binding {
                target: VirtualKeyboardSettings
                property: "activeLocales"
                value: [Station.shell.onscreenKeyboardLocale]
            }
        }
    }
}
