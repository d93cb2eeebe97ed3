import QtQuick
import Kelvane.FlightState

// What it holds, clipped to its rectangle with rounded corners: to the rectangle, then
// to two parallelograms whose sheared sides touch the corners' arcs (see
// FlightScreen.cornerClipX). Inside each the shear is undone exactly, so the content is
// drawn once, where it is, neither captured nor transformed, and clips alike on the
// software and the hardware scene graphs. Just under full opacity: Qt Quick's software
// renderer takes an opaque item for covering its whole rectangle whatever its clip, so it
// would leave what lies under the cut corners unpainted; an item just under 1 is not
// opaque to it, and still paints as opaque (the painter rounds the opacity to full).
Item {
    id: clipArea
    required property FlightScreen flight
    required property real cornerRadius
    default property alias content: unsheared.data

    clip: true
    opacity: 0.999
    Item {
        id: upShear
        x: clipArea.flight.cornerClipX(clipArea.width, clipArea.height, clipArea.cornerRadius, 1)
        width: clipArea.flight.cornerClipWidth(clipArea.width, clipArea.height, clipArea.cornerRadius, 1)
        height: clipArea.height
        clip: true
        transform: Matrix4x4 { matrix: Qt.matrix4x4(1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) }
        Item {
            x: -upShear.x
            width: clipArea.width
            height: clipArea.height
            transform: Matrix4x4 { matrix: Qt.matrix4x4(1, -1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) }
            Item {
                id: downShear
                x: clipArea.flight.cornerClipX(clipArea.width, clipArea.height, clipArea.cornerRadius, -1)
                width: clipArea.flight.cornerClipWidth(clipArea.width, clipArea.height, clipArea.cornerRadius, -1)
                height: clipArea.height
                clip: true
                transform: Matrix4x4 { matrix: Qt.matrix4x4(1, -1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) }
                Item {
                    id: unsheared
                    x: -downShear.x
                    width: clipArea.width
                    height: clipArea.height
                    transform: Matrix4x4 { matrix: Qt.matrix4x4(1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) }
                }
            }
        }
    }
}
