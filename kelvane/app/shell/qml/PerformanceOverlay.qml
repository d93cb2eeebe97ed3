import QtQuick

// Frames per second of the window, while the performance overlay is switched on.
Rectangle {
    id: root
    objectName: "performanceOverlay"
    width: fpsText.implicitWidth + 16
    height: fpsText.implicitHeight + 8
    color: "#A0000000"

    property int frames: 0
    property real elapsed: 0
    property int fps: 0

    FrameAnimation {
        running: root.visible
        onTriggered: {
            root.frames += 1
            root.elapsed += frameTime
            if (root.elapsed >= 1.0) {
                root.fps = Math.round(root.frames / root.elapsed)
                root.frames = 0
                root.elapsed = 0
            }
        }
    }

    Text {
        id: fpsText
        anchors.centerIn: parent
        color: "#00FF00"
        font.family: "monospace"
        font.pixelSize: 12
        text: root.fps + " fps"
    }
}
