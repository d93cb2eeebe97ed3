import QtQuick
import QtQuick.Controls

// An on/off switch of the station's pages: a dark track with a light knob at its start
// while off, the accent-blue track with the knob at its end while on (the ends follow the
// direction of writing), lit while hovered.
// A tap leaves the keyboard focus where it is, as on StationCheckBox.
Switch {
    id: control
    focusPolicy: Qt.TabFocus

    hoverEnabled: true
    padding: 4

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 44
        implicitHeight: 24
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? "#00AAFF" : control.hovered ? "#4A4A4A" : "#3A3A3A"
        border.color: control.checked ? "#33BBFF" : "#5A5A5A"
        border.width: 1

        Rectangle {
            objectName: "switchKnob"
            width: 18
            height: 18
            radius: 9
            y: 3
            // At the end of the track while on; the end is at the left in a mirrored line.
            x: (control.checked !== control.mirrored) ? parent.width - width - 3 : 3
            color: control.down ? "#DDDDDD" : "white"
        }
    }

    contentItem: Text {
        leftPadding: control.indicator && !control.mirrored ? control.indicator.width + control.spacing : 0
        rightPadding: control.indicator && control.mirrored ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: "white"
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
