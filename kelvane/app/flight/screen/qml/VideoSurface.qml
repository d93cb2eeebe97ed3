import QtQuick
import QtMultimedia
import Kelvane.Station

// The video's surface on a GPU scene graph: a VideoOutput whose sink is the player's
// display surface while it lives. Its sink starts Qt Multimedia's media backend, which
// only this path needs; the video view loads this file only there. This import is what
// brings Qt Multimedia into the station's process (the player's video sink module, which
// feeds the sink, links it too, and is loaded when the sink is attached).
VideoOutput {
    id: output
    objectName: "videoOutput"
    fillMode: VideoOutput.PreserveAspectCrop
    Component.onCompleted: Station.flight.video.attach(output.videoSink)
    Component.onDestruction: Station.flight.video.detach(output.videoSink)
}
