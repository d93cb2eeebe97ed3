import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own main layout.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/fallback/main.qml"
}
