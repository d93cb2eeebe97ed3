import QtQuick
import QtQuick.Controls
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
    // Its size and place: 1280 x 800 where the screen has room, else the screen's
    // available area, following the screen (the shell's window_fit.h).
    title: ""
    color: "#0E0E0E"
    // The station's typeface (station_font.h), which every control inherits from here and
    // every text item from the application.
    font: Station.shell.font

    // The height of the on-screen keyboard's panel while it shows, else 0 (the panel is
    // an item that is visible only while it shows).
    readonly property Item keyboardPanel: keyboardHost.item as Item
    readonly property real keyboardHeight: keyboardPanel && keyboardPanel.visible ? keyboardPanel.height : 0

    LayoutMirroring.enabled: Station.shell.rightToLeft
    LayoutMirroring.childrenInherit: true

    // The one dark look of every stock control on every page (switches, check boxes,
    // combo boxes and their lists, buttons, dialogs, scroll bars): the style draws them
    // from this palette, which each item and popup of the window inherits. A page sets a
    // colour of its own only where its control means something by it (a red "Clear").
    palette {
        window: "#1E1E1E"
        windowText: "white"
        base: "#1A1A1A"
        alternateBase: "#242424"
        text: "white"
        button: "#2E2E2E"
        buttonText: "white"
        brightText: "white"
        highlight: "#00AAFF"
        highlightedText: "white"
        light: "#4A4A4A"
        midlight: "#3A3A3A"
        mid: "#333333"
        dark: "#141414"
        shadow: "#000000"
        placeholderText: "#757575"
        toolTipBase: "#2E2E2E"
        toolTipText: "white"
        link: "#00AAFF"
    }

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
            // The screen keeps the whole window under the keyboard and moves into view
            // only the field being typed into.
            Binding {
                target: pageLoader.item
                property: "keyboardHeight"
                value: window.keyboardHeight
                when: pageLoader.status === Loader.Ready
            }
        }
    }

    // The pages end above the on-screen keyboard while it shows, so that a page can keep
    // its focused field in view (SettingsPage does); the main flight screen keeps the
    // whole window, the keyboard over its lower part (its route tells it the keyboard's
    // height).
    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        anchors.bottomMargin: pages.currentItem && pages.currentItem.objectName === "droneScreenRoute"
                              ? 0 : window.keyboardHeight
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

    // In the bottom-left corner in every language, over the corner of the flight screen's
    // inset: the top edge holds the banners' "Open" and the pages' actions, which it must
    // not hide. Under the snack bar. Made the first time it is switched on (it is not part
    // of the window's first frame), and kept from then on.
    Loader {
        LayoutMirroring.enabled: false
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        visible: Station.shell.showPerformanceOverlay
        active: false
        onVisibleChanged: if (visible) active = true
        Component.onCompleted: if (visible) active = true
        sourceComponent: PerformanceOverlay {}
    }

    SnackBar {
        id: snack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }


    // Only a process that runs the keyboard's input method has a panel to show; it is
    // made (OnscreenKeyboardPanel.qml, loaded by its address so that Qt Virtual
    // Keyboard's modules load with it) when a text field first needs it.
    Loader {
        id: keyboardHost
        objectName: "onscreenKeyboardHost"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 100
        active: Station.shell.onscreenKeyboardPanelMade
        source: Qt.resolvedUrl("OnscreenKeyboardPanel.qml")
        onLoaded: Station.shell.onscreenKeyboardPanelLoaded()
    }
}
