import QtQuick
import QtMultimedia
import Kelvane.Station

// The aircraft's live video: the player's pictures, cropped to fill the view. While it
// lives its sink is the player's display surface.
Rectangle {
    id: root
    objectName: "videoView"
    color: "black"

    VideoOutput {
        id: output
        objectName: "videoOutput"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
        Component.onCompleted: Station.flight.video.attach(output.videoSink)
        Component.onDestruction: Station.flight.video.detach(output.videoSink)
    }
}
