import QtQuick.VirtualKeyboard.Components

// Qt Virtual Keyboard's own digits layout.
KeyboardLayoutLoader {
    source: "qrc:/qt-project.org/imports/QtQuick/VirtualKeyboard/Layouts/fallback/digits.qml"
}
