import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own main layout in Spanish.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/es_ES/main.qml"
}
