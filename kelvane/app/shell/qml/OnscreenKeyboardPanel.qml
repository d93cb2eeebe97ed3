import QtQuick
import QtQuick.VirtualKeyboard
import QtQuick.VirtualKeyboard.Settings
import Kelvane.Station

// The on-screen keyboard's panel, in the layout of the station's language (a number
// layout for the number fields), shown while the pilot's switch is on. The window loads
// this file only when a text field first needs the panel: Qt Virtual Keyboard's QML
// modules (and the input method plugins they import) load with it, not at start.
InputPanel {
    id: panel
    objectName: "onscreenKeyboard"
    visible: Station.shell.onscreenKeyboardEnabled && panel.active

    Component.onCompleted: {
        VirtualKeyboardSettings.styleName = "default"
        VirtualKeyboardSettings.layoutPath = Qt.resolvedUrl("keyboard")
    }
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
