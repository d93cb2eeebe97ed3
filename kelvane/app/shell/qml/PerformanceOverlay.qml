import QtQuick
import Kelvane.Station

// The window's frame rate and frame time, while the performance overlay is switched on,
// from the frames the window draws anyway (FrameMeter): it asks for no frame of its own,
// so on a still screen it draws nothing and shows the figures of the last second drawn.
Rectangle {
    id: root
    objectName: "performanceOverlay"
    width: fpsText.implicitWidth + 16
    height: fpsText.implicitHeight + 8
    color: "#A0000000"

    FrameMeter {
        id: meter
        objectName: "frameMeter"
        running: root.visible
    }

    Text {
        id: fpsText
        objectName: "performanceOverlayText"
        anchors.centerIn: parent
        color: "#00FF00"
        font.family: "monospace"
        font.pixelSize: 12
        text: meter.framesPerSecond + " fps" + "  " + meter.frameMs.toFixed(1) + " ms"
    }
}
