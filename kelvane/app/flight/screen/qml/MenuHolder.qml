import QtQuick

// The holder of the flight screen's main menu (FlightMainMenu.qml): the menu is loaded,
// with the types it is made of, at the first tap on its button and kept from then on;
// each tap asks the menu to open.
Loader {
    signal openRequested()
}
