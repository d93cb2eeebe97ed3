import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own symbols layout.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/fallback/symbols.qml"
}
