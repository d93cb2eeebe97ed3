import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own dialpad layout.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/fallback/dialpad.qml"
}
