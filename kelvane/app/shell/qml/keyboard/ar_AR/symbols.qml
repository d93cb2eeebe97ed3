import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own symbols layout in Arabic.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/ar_AR/symbols.qml"
}
