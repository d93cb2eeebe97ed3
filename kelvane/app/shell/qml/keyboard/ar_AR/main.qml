import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own main layout in Arabic.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/ar_AR/main.qml"
}
