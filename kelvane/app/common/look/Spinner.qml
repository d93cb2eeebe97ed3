import QtQuick

// The screens' spinner: a thin accent-blue ring with a gap, 16 px across, that turns
// while it runs and shows. Hidden, or not running, it turns nothing.
Item {
    id: root
    property bool running: true

    implicitWidth: 16
    implicitHeight: 16

    Image {
        id: ring
        anchors.fill: parent
        sourceSize.width: Math.ceil(root.width)
        sourceSize.height: Math.ceil(root.height)
        source: Qt.resolvedUrl("icons/spinner_arc.svg")
        smooth: true
        RotationAnimator on rotation {
            running: root.running && root.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
