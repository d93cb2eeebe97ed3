import QtQuick
import Kelvane.Station
import Kelvane.FlightState
import Kelvane.Common

// The flight screen's main menu, under its button: one entry per screen the pilot may
// open (FlightScreen.menuEntries). Loaded by its holder at the first tap.
Item {
    id: root
    required property MenuHolder holder
    required property FlightScreen flight

    Connections {
        target: root.holder
        function onOpenRequested() { mainMenu.open() }
    }

    StationMenu {
        id: mainMenu
        objectName: "mainMenu"
        y: 63
        minimumWidth: 200

        Repeater {
            model: root.flight.menuEntries
            delegate: StationMenuEntry {
                id: menuItem
                required property int entry
                required property string label
                required property string route
                objectName: "menuEntry" + menuItem.entry
                implicitHeight: 44
                text: menuItem.label
                font.pixelSize: 15
                onClicked: {
                    mainMenu.close()
                    Station.navigator.push(menuItem.route)
                }
            }
        }
    }
}
