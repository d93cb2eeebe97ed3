import QtQuick
import Kelvane.Telemetry

// The camera zoom factor ("×2.5"), only while a gimbal status is present.
Rectangle {
    id: readout
    required property ZoomReadout zoom
    visible: readout.zoom.visible
    width: row.width + 12
    height: row.height + 6
    radius: 4
    color: "#88000000"
    // "×2.5" in every language: the sign before the factor, also in the mirrored window.
    Row {
        id: row
        LayoutMirroring.enabled: false
        anchors.centerIn: parent
        Text {
            objectName: "zoomSign"
            anchors.baseline: factorText.baseline
            text: "×"
            color: "#FF9E9E9E"
            font.family: "monospace"
            font.pixelSize: 11
        }
        Text {
            id: factorText
            objectName: "zoomFactor"
            text: readout.zoom.factor
            color: "white"
            font.bold: true
            font.family: "monospace"
            font.pixelSize: 13
        }
    }
}
