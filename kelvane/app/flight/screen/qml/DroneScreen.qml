import QtQuick
import QtQuick.Controls
import Kelvane.Station
import Kelvane.FlightState
import Kelvane.Map
import Kelvane.FlightControls
import Kelvane.Telemetry

// The pilot's main screen: the live video and the map, one filling the window and the
// other a small inset in the bottom-left corner (a tap on the inset swaps them; each swap
// makes both views anew), with the screen's controls over them. FlightScreen
// (Station.flight) decides which view is the main one, the banners, the menu and the
// panel toggles; the slots are the places of the overlays that come with their own areas.
// The screen's focus scope alone hands the window's keys to the keyboard control for
// manual flight.
FocusScope {
    id: root
    objectName: "droneScreen"
    focus: true

    readonly property bool videoIsMain: root.flight.mainView === FlightScreen.Video
    readonly property bool mapIsMain: root.flight.mainView === FlightScreen.Map
    readonly property real insetWidth: width * 0.20
    readonly property real insetHeight: height * 0.25
    readonly property FlightScreen flight: Station.flight
    // The height of the on-screen keyboard over the screen's lower part while it shows
    // (the window's route sets it), else 0. The screen keeps its size under it.
    property real keyboardHeight: 0

    // The screen is made while its page is being pushed, before the page stack hands the
    // focus to the new page; taking the focus once that push is over keeps it on the screen.
    Component.onCompleted: focusAfterPush.start()
    Timer {
        id: focusAfterPush
        interval: 0
        onTriggered: {
            root.forceActiveFocus()
            root.flight.keyboard.takeFocusBackOnPresses(root)
        }
    }
    Component.onDestruction: {
        root.flight.keyboard.focusLost()
        root.flight.screenClosed()
    }
    onActiveFocusChanged: if (!root.activeFocus) root.flight.keyboard.focusLost()

    // The shown side panels that lie in the band of the screen from top to bottom: how far
    // in from the window's right edge they reach (margin and width) and the lowest of
    // their bottoms; reach 0 when none lies in the band.
    function sidePanelsIn(top, bottom) {
        const boxes = []
        for (const slot of [allTelemetryPanelSlot, terrainPanelSlot]) {
            if (slot.visible && slot.height > 0)
                boxes.push({ top: slot.y, bottom: slot.y + slot.height, width: slot.width })
        }
        const fence = geoFencePanel.item
        if (geoFencePanelSlot.visible && fence)
            boxes.push({ top: fence.boxTop, bottom: fence.boxBottom, width: fence.boxWidth })
        let reach = 0, lowest = 0
        for (const box of boxes) {
            if (box.top < bottom && box.bottom > top) {
                reach = Math.max(reach, 8 + box.width)
                lowest = Math.max(lowest, box.bottom)
            }
        }
        return { reach: reach, bottom: lowest }
    }

    // The height a side panel of the given width whose top is at the given place may take:
    // down to 8 px above the telemetry box, which reaches across under each side panel's
    // width (in a short window an open panel would otherwise hide the box's read-outs and
    // warnings), and above the right stick where the panel reaches over it (a window
    // narrower than about 1000 px); never below 160.
    function sidePanelRoom(top, width) {
        let floor = telemetryBoxSlot.y
        if (rightStickSlot.visible && rightStickSlot.x + rightStickSlot.width > root.width - 8 - width)
            floor = Math.min(floor, rightStickSlot.y)
        return Math.max(160, floor - 8 - top)
    }

    Keys.onPressed: (event) => {
        event.accepted = root.flight.keyboard.keyEvent(true, event.key, event.nativeScanCode, event.text,
                                                       event.isAutoRepeat)
    }
    Keys.onReleased: (event) => {
        event.accepted = root.flight.keyboard.keyEvent(false, event.key, event.nativeScanCode, event.text,
                                                       event.isAutoRepeat)
    }

    Rectangle {
        anchors.fill: parent
        color: "#0E0E0E"
    }

    Component {
        id: videoComponent
        VideoView {}
    }
    Component {
        id: mainMapComponent
        MapView {
            objectName: "mainMap"
            interactive: true
            preview: false
            area: Station.flight.map
        }
    }
    Component {
        id: insetMapComponent
        MapView {
            objectName: "insetMap"
            interactive: false
            preview: true
            area: Station.flight.map
        }
    }

    // The layers, from the bottom up. Their container does not mirror: each layer keeps
    // its place by the window's left or right edge in every language, and each layer's
    // content (a FlightLayer's) takes the reading order of the station's language.
    Item {
        id: layers
        objectName: "flightLayers"
        anchors.fill: parent
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        // 1. The main view. Its content goes with the flight state's release (its holders go
        // next).
        FlightLayer {
            anchors.fill: parent
            Loader {
                id: mainView
                objectName: "mainView"
                anchors.fill: parent
                active: root.flight.live
                sourceComponent: root.videoIsMain ? videoComponent : mainMapComponent
            }
        }

        // 2. The inset: its content takes no pointer input; a tap anywhere swaps.
        FlightLayer {
            id: inset
            objectName: "inset"
            x: 8
            y: root.height - 8 - height
            width: root.insetWidth
            height: root.insetHeight
            readonly property real cornerRadius: 12

            // Under the content, which covers them wholly, two opaque bands that leave out
            // only the corners' squares. Qt Quick's software renderer takes an opaque node
            // for hiding what lies under it (the content itself cannot be one, see RoundedClip),
            // so a new picture of the main view is drawn again over the inset's corners
            // alone, not under and over the whole of the inset's content.
            Rectangle {
                x: inset.cornerRadius
                width: inset.width - 2 * inset.cornerRadius
                height: inset.height
                color: "#0E0E0E"
            }
            Rectangle {
                y: inset.cornerRadius
                width: inset.width
                height: inset.height - 2 * inset.cornerRadius
                color: "#0E0E0E"
            }

            // The content, clipped to the inset's rounded shape.
            RoundedClip {
                anchors.fill: parent
                flight: root.flight
                cornerRadius: inset.cornerRadius
                Loader {
                    id: insetContent
                    objectName: "insetView"
                    anchors.fill: parent
                    enabled: false
                    active: root.flight.live
                    sourceComponent: root.videoIsMain ? insetMapComponent : videoComponent
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: inset.cornerRadius
                color: "transparent"
                border.color: "#66FFFFFF"
                border.width: 1
            }
            // A press that moved past the drag distance before its release is no tap.
            MouseArea {
                objectName: "insetTapArea"
                anchors.fill: parent
                property point pressedAt
                onPressed: (mouse) => pressedAt = Qt.point(mouse.x, mouse.y)
                onClicked: (mouse) => {
                    if (Math.max(Math.abs(mouse.x - pressedAt.x), Math.abs(mouse.y - pressedAt.y))
                            <= Qt.styleHints.startDragDistance)
                        root.flight.swapViews()
                }
            }
        }

        // 3. The heading strip, 8 px under the top edge, or under an interface banner
        // while one shows (15, 16), clear of it.
        FlightLayer {
            objectName: "headingStripSlot"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8 + (root.flight.banner === FlightScreen.Selection ? selectionBanner.height
                    : root.flight.banner === FlightScreen.Lost ? lostBanner.height : 0)
            width: headingStrip.width
            height: headingStrip.height
            HeadingStripWidget {
                id: headingStrip
                stripState: root.flight.readouts.headingStrip
                availableWidth: root.width
                screenWidth: root.width
            }
        }
        // 4. The home-point compass marker (draws nothing of its own).
        FlightLayer { objectName: "homePointCompassMarkerSlot" }
        // 5. The camera control buttons. A side panel open at the right edge may reach down
        // over their place (from 71 px, 260 or 340 wide): they then stand 12 px to its left
        // at their own height while that keeps them in the window's right third, by the
        // pilot's right thumb (a wide window); in a narrower one, where that would put
        // them in the middle of the screen, 12 px under the panel, still 12 px from the
        // right edge, when they fit there 8 px above the telemetry box; else beside it.
        // Either way the photo and the light mode stay in reach.
        FlightLayer {
            id: cameraButtonsSlot
            objectName: "cameraButtonsSlot"
            readonly property real ruleTop: root.height / 2 - 120
            readonly property var panels: root.sidePanelsIn(ruleTop, ruleTop + height)
            readonly property bool underPanel: panels.reach > 0
                && root.width - 12 - panels.reach - width < root.width * 2 / 3
                && panels.bottom + 12 + height <= telemetryBoxSlot.y - 8
            anchors.right: parent.right
            anchors.rightMargin: 12 + (underPanel ? 0 : panels.reach)
            y: underPanel ? panels.bottom + 12 : ruleTop
            width: cameraButtons.width
            height: cameraButtons.height
            CameraButtons {
                id: cameraButtons
                controls: root.flight.controls
            }
        }
        // 6. The flight buttons; their GoTo button shows while the map is the main view.
        FlightLayer {
            id: flightButtonsSlot
            objectName: "flightButtonsSlot"
            readonly property bool showGoto: root.mapIsMain
            x: 12
            y: root.height / 2 - 120
            width: flightButtons.width
            height: flightButtons.height
            FlightButtons {
                id: flightButtons
                controls: root.flight.controls
                showGoto: flightButtonsSlot.showGoto
            }
        }
        // 7. The telemetry box.
        FlightLayer {
            id: telemetryBoxSlot
            objectName: "telemetryBoxSlot"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: telemetryBox.width
            height: telemetryBox.height
            TelemetryWidget {
                id: telemetryBox
                readouts: root.flight.readouts
                availableWidth: root.width
                screenWidth: root.width
            }
        }

        // 8. The menu button and its menu. The menu is made at the first tap, not with the
        // screen, and kept from then on; its file is loaded then by its address, with the
        // types it is made of.
        FlightLayer {
            objectName: "menuLayer"
            x: 8
            y: 8
            width: 55
            height: 55
            AbstractButton {
                id: menuButton
                objectName: "menuButton"
                anchors.fill: parent
                Accessible.name: qsTr("Menu")
                onClicked: {
                    if (mainMenuHolder.status === Loader.Null)
                        mainMenuHolder.setSource("FlightMainMenu.qml", { holder: mainMenuHolder, flight: root.flight })
                    mainMenuHolder.openRequested()
                }
                background: Rectangle { radius: 10; color: "#CC000000" }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        sourceSize.width: 26
                        sourceSize.height: 26
                        source: Qt.resolvedUrl("icons/menu.svg")
                    }
                }

                MenuHolder {
                    id: mainMenuHolder
                    objectName: "mainMenuHolder"
                }
            }
        }

        // 9. The telemetry panel toggle.
        FlightLayer {
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 8
            width: 55
            height: 55
            PanelToggle {
                objectName: "allTelemetryToggle"
                open: root.flight.allTelemetryPanelOpen
                iconSource: Qt.resolvedUrl("icons/bar_chart.svg")
                onClicked: root.flight.togglePanel(FlightScreen.AllTelemetry)
            }
        }
        // 10. The all-telemetry panel.
        FlightLayer {
            id: allTelemetryPanelSlot
            objectName: "allTelemetryPanelSlot"
            visible: root.flight.allTelemetryPanelOpen
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 71
            width: 340
            height: allTelemetryPanel.height
            // Built when first opened and dropped when closed: a closed panel follows nothing.
            // Its file is loaded by its address, so that the types it is made of load with it.
            Loader {
                id: allTelemetryPanel
                active: root.flight.allTelemetryPanelOpen
                source: "FlightTelemetryPanel.qml"
            }
            Binding {
                target: allTelemetryPanel.item
                property: "maxHeight"
                value: Math.min(520, root.sidePanelRoom(71, allTelemetryPanelSlot.width))
                when: allTelemetryPanel.status === Loader.Ready
            }
        }
        // 11. The terrain and geo-fence panel toggles, while the map is the main view.
        FlightLayer {
            visible: root.mapIsMain
            anchors.right: parent.right
            anchors.rightMargin: 71
            y: 8
            width: 55
            height: 55
            PanelToggle {
                objectName: "terrainToggle"
                open: root.flight.terrainPanelOpen
                iconSource: Qt.resolvedUrl("icons/terrain.svg")
                onClicked: root.flight.togglePanel(FlightScreen.Terrain)
            }
        }
        FlightLayer {
            visible: root.mapIsMain
            anchors.right: parent.right
            anchors.rightMargin: 134
            y: 8
            width: 55
            height: 55
            PanelToggle {
                objectName: "geoFenceToggle"
                open: root.flight.geoFencePanelOpen
                iconSource: Qt.resolvedUrl("icons/hexagon_outline.svg")
                onClicked: root.flight.togglePanel(FlightScreen.GeoFence)
            }
        }
        // 12. The terrain panel. It and the geo-fence panel are made the first time they
        // show, not with the screen, and kept from then on; their files are loaded by their
        // addresses, so that the types they are made of load with them, not with the screen.
        FlightLayer {
            id: terrainPanelSlot
            objectName: "terrainPanelSlot"
            visible: root.mapIsMain && root.flight.terrainPanelOpen
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 71
            width: 260
            height: terrainPanel.height
            onVisibleChanged: if (visible) terrainPanel.active = true
            Component.onCompleted: if (visible) terrainPanel.active = true
            Loader {
                id: terrainPanel
                active: false
                source: "FlightTerrainPanel.qml"
            }
        }
        // 13. The geo-fence panel (it places itself).
        FlightLayer {
            id: geoFencePanelSlot
            objectName: "geoFencePanelSlot"
            visible: root.mapIsMain && root.flight.geoFencePanelOpen
            anchors.fill: parent
            onVisibleChanged: if (visible) geoFencePanel.active = true
            Component.onCompleted: if (visible) geoFencePanel.active = true
            Loader {
                id: geoFencePanel
                anchors.fill: parent
                active: false
                source: "FlightGeoFencePanel.qml"
            }
            Binding {
                target: geoFencePanel.item
                property: "keyboardTop"
                value: root.height - root.keyboardHeight
                when: geoFencePanel.status === Loader.Ready
            }
            Binding {
                target: geoFencePanel.item
                property: "maxHeight"
                value: root.sidePanelRoom(72, 260)
                when: geoFencePanel.status === Loader.Ready
            }
        }
        // 14. The pilot notifications, centred 8 px above the bottom edge; 8 px above the
        // on-screen sticks' tops where the sticks leave the bottom centre too little room
        // for the toggle (below about 1000 px of width, where the right stick beside the
        // telemetry box reaches the centre), so that neither lies over the other and the
        // pilot's thumbs find the sticks where they always are. The room asked for is the
        // widest toggle's with 8 px on either side, not the banner's or the list's of the
        // moment, so that the toggle never moves under the pilot's finger as alerts come.
        // The list or the banner above the toggle stands just above it, or 8 px above the
        // tops of the layers beside the toggle that it would reach over (the sticks, the
        // base-map switch, the telemetry box), the toggle staying where it is.
        FlightLayer {
            id: notificationsSlot
            objectName: "notificationsSlot"
            readonly property real toggleRoom: 80 + 2 * 8
            readonly property bool aboveSticks: root.flight.virtualGamepad
                && (leftStickSlot.x + leftStickSlot.width > (parent.width - toggleRoom) / 2
                    || rightStickSlot.x < (parent.width + toggleRoom) / 2)
            function upperGap(width, toggleTop) {
                const left = (parent.width - width) / 2 - 8, right = (parent.width + width) / 2 + 8
                let bottom = toggleTop - 4
                for (const slot of [leftStickSlot, rightStickSlot, baseMapSwitchSlot, telemetryBoxSlot]) {
                    if (slot.visible && slot.width > 0 && slot.height > 0 && slot.x < right && slot.x + slot.width > left)
                        bottom = Math.min(bottom, slot.y - 8)
                }
                return toggleTop - bottom
            }
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: aboveSticks ? 8 + leftStickSlot.height + 8 : 8
            width: notifications.width
            height: notifications.height
            PilotNotificationsWidget {
                id: notifications
                notifications: root.flight.readouts.notifications
                toggleGap: notificationsSlot.upperGap(width, root.height - notificationsSlot.anchors.bottomMargin - toggleHeight)
            }
        }

        // 15. No interface chosen. It and the next banner are made the first time they
        // show (neither shows in the window's first frame), and kept from then on.
        FlightLayer {
            visible: root.flight.banner === FlightScreen.Selection
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: selectionBanner.height
            onVisibleChanged: if (visible) selectionBanner.active = true
            Component.onCompleted: if (visible) selectionBanner.active = true
            Loader {
                id: selectionBanner
                width: parent.width
                active: false
                sourceComponent: InterfaceBanner {
                    objectName: "interfaceSelectionBanner"
                    text: qsTr("Select a network interface to communicate with the copter")
                }
            }
        }
        // 16. The configured interface has gone (developer mode).
        FlightLayer {
            visible: root.flight.banner === FlightScreen.Lost
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: lostBanner.height
            onVisibleChanged: if (visible) lostBanner.active = true
            Component.onCompleted: if (visible) lostBanner.active = true
            Loader {
                id: lostBanner
                width: parent.width
                active: false
                sourceComponent: InterfaceBanner {
                    objectName: "interfaceLostBanner"
                    showWarningIcon: true
                    text: qsTr("Interface \"%1\" is no longer available. Please select another.")
                              .arg(root.flight.lostInterfaceAddress)
                }
            }
        }

        // 17. The on-screen sticks, while the virtual gamepad is on. Made the first time
        // they show, as the panels are, and kept from then on. The left stick stands 8 px
        // right of the inset; the right one 8 px left of the telemetry box: its mirrored
        // place (W × 0.20 + 16 from the right edge) would lie over the box, which is
        // W / 3.25 wide, and hide its read-outs under the stick.
        FlightLayer {
            id: leftStickSlot
            objectName: "leftStickSlot"
            visible: root.flight.virtualGamepad
            x: root.insetWidth + 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: 130
            height: 130
            onVisibleChanged: if (visible) leftStick.active = true
            Component.onCompleted: if (visible) leftStick.active = true
            Loader {
                id: leftStick
                active: false
                sourceComponent: Joystick {
                    objectName: "leftStick"
                    stick: root.flight.controls.leftStick
                }
            }
        }
        FlightLayer {
            id: rightStickSlot
            objectName: "rightStickSlot"
            visible: root.flight.virtualGamepad
            anchors.right: parent.right
            // 8 px left of the telemetry box, whose width is a whole pixel.
            anchors.rightMargin: telemetryBoxSlot.width + 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: 130
            height: 130
            onVisibleChanged: if (visible) rightStick.active = true
            Component.onCompleted: if (visible) rightStick.active = true
            Loader {
                id: rightStick
                active: false
                sourceComponent: Joystick {
                    objectName: "rightStick"
                    stick: root.flight.controls.rightStick
                }
            }
        }
        // 18. The camera zoom read-out, just above the inset, while a gimbal status is
        // present. Made the first time it shows, and kept from then on.
        FlightLayer {
            objectName: "zoomReadoutSlot"
            x: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.insetHeight + 16
            width: zoomReadout.width
            height: zoomReadout.height
            Loader {
                id: zoomReadout
                visible: root.flight.readouts.zoom.visible
                active: false
                onVisibleChanged: if (visible) active = true
                Component.onCompleted: if (visible) active = true
                sourceComponent: ZoomReadoutWidget { zoom: root.flight.readouts.zoom }
            }
        }
        // 19. The base-map switch, while the map is the main view; 8 px above the left
        // stick while the sticks show, whose place it would otherwise share.
        FlightLayer {
            id: baseMapSwitchSlot
            objectName: "baseMapSwitchSlot"
            x: root.insetWidth + 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.flight.virtualGamepad ? 8 + leftStickSlot.height + 8 : 8
            width: baseMapSwitch.width
            height: baseMapSwitch.height
            Loader {
                id: baseMapSwitch
                objectName: "baseMapSwitch"
                active: root.mapIsMain && root.flight.live && root.flight.map.mapTileLayer !== null
                sourceComponent: switchComponent
            }
        }
    }

    Component {
        id: switchComponent
        TileLayerSwitchWidget {
            mapTileLayer: Station.flight.map.mapTileLayer
            windowWidth: Window.width
            windowHeight: Window.height
        }
    }
}
