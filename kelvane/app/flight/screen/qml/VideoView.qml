import QtQuick
import Kelvane.Station
import Kelvane.FlightControls

// The aircraft's live video: the player's pictures on black, scaled to cover the view and
// cropped, the artificial horizon over its centre, and the camera gestures (drag to turn,
// pinch or wheel to zoom, tap or double-click to track). While it lives its surface is the
// player's. In the inset the screen disables it: no input reaches it.
Rectangle {
    id: root
    objectName: "videoView"
    color: "black"
    clip: true

    // The surface is made once the window has shown its first frame, when the renderer
    // is known. On Qt Quick's software scene graph our own item paints the picture (no
    // media backend is loaded at all); on a GPU scene graph a VideoOutput shows it, whose
    // sink starts Qt Multimedia's media backend (tens of milliseconds, more on a fresh
    // machine), which the first frame need not wait for. Until then the view is the black
    // it shows without a picture. Where the sink cannot be fed (the station's video sink
    // module cannot be loaded: the log says why), our own item paints the picture there too.
    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software || Station.flight.video.sinkUnavailable
    Loader {
        objectName: "videoSurface"
        anchors.fill: parent
        active: Station.shell.windowShown && root.painted
        sourceComponent: VideoFramePicture {
            id: picture
            objectName: "videoFramePicture"
            Component.onCompleted: Station.flight.video.showPicture(picture)
            Component.onDestruction: Station.flight.video.hidePicture(picture)
        }
    }
    Loader {
        objectName: "videoOutputSurface"
        anchors.fill: parent
        active: Station.shell.windowShown && !root.painted && GraphicsInfo.api !== GraphicsInfo.Unknown
        source: "VideoSurface.qml"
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
    // The aircraft is offline: the picture kept is its last, and not live.
    Rectangle {
        objectName: "videoStale"
        anchors.fill: parent
        visible: Station.flight.video.pictureStale
        color: "#A6000000"
        Text {
            objectName: "videoStaleText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.25 - height / 2
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "white"
            font.pixelSize: Math.max(12, Math.min(20, root.height / 12))
            font.weight: Font.DemiBold
            text: qsTr("Drone offline: the picture is not live")
        }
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
