import QtQuick
import QtMultimedia
import Kelvane.Station
import Kelvane.FlightControls

// The aircraft's live video: the player's pictures on black, scaled to cover the view and
// cropped, the artificial horizon over its centre, and the camera gestures (drag to turn,
// pinch or wheel to zoom, tap or double-click to track). While it lives its sink is the
// player's display surface. In the inset the screen disables it: no input reaches it.
Rectangle {
    id: root
    objectName: "videoView"
    color: "black"
    clip: true

    // The surface is made once the window has shown its first frame: its sink starts the
    // platform's media layer, which takes tens of milliseconds (more on a fresh machine)
    // that the first frame need not wait for. Until then the view is the black it shows
    // without a picture.
    Loader {
        objectName: "videoSurface"
        anchors.fill: parent
        active: Station.shell.windowShown
        sourceComponent: Item {
            VideoOutput {
                id: output
                objectName: "videoOutput"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
                Component.onCompleted: Station.flight.video.attach(output.videoSink)
                Component.onDestruction: Station.flight.video.detach(output.videoSink)
            }
            // Qt Quick's software scene graph (no GPU) draws no VideoOutput: the picture is
            // painted from the same sink there.
            VideoFramePicture {
                objectName: "videoFramePicture"
                anchors.fill: parent
                visible: GraphicsInfo.api === GraphicsInfo.Software
                videoSink: visible ? output.videoSink : null
            }
        }
    }
    // Without its codec libraries the player decodes nothing: said here, not left black.
    Text {
        objectName: "videoCodecsMissing"
        visible: Station.flight.video.codecsMissing
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: "white"
        font.pixelSize: 16
        text: qsTr("The video cannot be shown: the FFmpeg libraries are missing")
    }
    ArtificialHorizon {
        objectName: "artificialHorizon"
        anchors.centerIn: parent
        width: 300
        height: 200
        pitchDeg: Station.flight.controls.pitchDeg
        rollDeg: Station.flight.controls.rollDeg
    }
    VideoGestureArea {
        objectName: "videoGestures"
        anchors.fill: parent
        controls: Station.flight.controls
    }
}
