import QtQuick
import QtQuick.Controls

// A push button of the station's pages: rounded, filled with `fill` (lighter while
// hovered, darker while pressed), its text with room on every side and, when `iconSource`
// is set, an SVG icon before it in the text's colour. A `flat` button has no fill of its
// own: its text (in `textColor`, which then must read on the page) lies on the page and
// a faint fill shows only while hovered or pressed.
//
// The text colour is chosen against the fill as drawn: white on a dark fill, near-black
// on a light one, whichever contrasts more, so that a label reads at 4.5:1 or better on
// any fill (white on the accent blue reads at 2.6:1 only). A page sets `textColor` for a
// flat button, or to say something by the colour.
Button {
    id: control

    property color fill: "#3A3A3A"
    property url iconSource
    property int iconSize: 20
    // Something the button started runs: a turning ring in the text's colour stands in
    // the icon's place (a spinner of the accent colour would not read on an accent fill).
    property bool busy: false
    // Flat buttons: the page's colour under the text.
    property color pageColor: "#0E0E0E"
    readonly property color drawnFill: control.flat
        ? (control.down ? "#3A3A3A" : control.hovered ? "#2A2A2A" : control.pageColor)
        : control.down ? Qt.darker(control.fill, 1.3) : control.hovered ? Qt.lighter(control.fill, 1.2) : control.fill
    property color textColor: control.readableOn(control.drawnFill)

    // WCAG relative luminance of a colour, 0 to 1.
    function luminance(c) {
        function channel(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    }
    // White or near-black (#0E0E0E, of luminance 0.00425), whichever contrasts more with
    // the colour.
    function readableOn(c) {
        const l = luminance(c)
        return (1.05 / (l + 0.05)) >= ((l + 0.05) / (0.00425 + 0.05)) ? "white" : "#0E0E0E"
    }

    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    spacing: 8
    hoverEnabled: true
    font.pixelSize: 14

    // The line of the text's first face (the Latin one): a button is as tall in every
    // language, where the Arabic face's taller line would make it reach the edges of a
    // top bar; its Arabic letters stand within the paddings.
    FontMetrics {
        id: firstFace
        font: control.font
    }

    // The text centred, the icon before it in the reading order (no ids inside: the
    // control defers its content).
    contentItem: Item {
        readonly property bool hasIcon: String(control.iconSource).length > 0 || control.busy
        readonly property real iconPart: hasIcon ? control.iconSize + control.spacing : 0
        implicitWidth: iconPart + children[0].implicitWidth
        implicitHeight: Math.max(hasIcon ? control.iconSize : 0, Math.ceil(firstFace.height))
        Text {
            objectName: "buttonText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.horizontalCenterOffset: parent.iconPart / 2
            width: Math.min(implicitWidth, Math.max(0, parent.width - parent.iconPart))
            text: control.text
            font: control.font
            color: control.enabled ? control.textColor : "#8A8A8A"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        PageIcon {
            objectName: "buttonIcon"
            visible: parent.hasIcon && !control.busy
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.children[0].left
            anchors.rightMargin: control.spacing
            source: control.iconSource
            size: control.iconSize
            tint: control.enabled ? control.textColor : "#8A8A8A"
        }
        // The busy ring, 16 px across in the icon's place: a ring with its upper left
        // quarter hidden under a square of the fill, turning once a second.
        Item {
            objectName: "buttonBusy"
            visible: control.busy
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.children[0].left
            anchors.rightMargin: control.spacing + (control.iconSize - 16) / 2
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 1.75
                border.color: control.enabled ? control.textColor : "#8A8A8A"
            }
            Rectangle {
                width: 8
                height: 8
                color: control.drawnFill
            }
            RotationAnimator on rotation {
                running: control.busy
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 8
        color: control.drawnFill
        opacity: control.enabled ? 1 : 0.5
    }
}
