import QtQuick
import Kelvane.Telemetry

// The telemetry box: the flight timer and status badges, two rows of three values and
// the warning badges, every size a multiple of k (a box 320 wide has k = 1). Drawn in a
// layer of its own so that its repaints leave the map and the video alone. The box itself
// is rounded to whole pixels (within half a pixel of 320k by either side): a layer of a
// fractional size, or placed from one, is drawn through the painter's scaled path over
// every new picture of the video, where a whole one is copied 1:1.
Rectangle {
    id: box
    required property FlightReadouts readouts
    property real availableWidth: Infinity
    property real screenWidth: 0
    readonly property TelemetryBox values: box.readouts.box
    readonly property real k: box.values.scaleFor(box.availableWidth, box.screenWidth)

    width: Math.round(320 * k)
    height: Math.round(content.implicitHeight + 12 * k)
    radius: 10 * k
    color: "#77000000"
    layer.enabled: true

    component Item6: Item {
        id: item
        property string label
        property string value
        property string unit
        property real k: 1
        width: 84 * item.k
        height: labelText.height + 2 * item.k + valueText.height
        // The label in the station's face, which joins the Arabic letters (the monospaced
        // one draws each in a Latin letter's cell); the read-outs below monospaced.
        Text {
            id: labelText
            objectName: item.objectName + "Label"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: item.label
            color: "#FFBDBDBD"
            font.pixelSize: Math.max(1, 11 * item.k)
        }
        Text {
            id: valueText
            objectName: item.objectName + "Value"
            y: labelText.height + 2 * item.k
            width: 52 * item.k
            horizontalAlignment: Text.AlignRight
            text: item.value
            color: "white"
            font.bold: true
            font.family: "monospace"
            font.pixelSize: Math.max(1, 15 * item.k)
        }
        // At 9k the monospaced face's regular strokes are thinner than a pixel and draw
        // at half their grey ("km/h" read as "kııı/lı"): the unit takes its demibold.
        Text {
            objectName: item.objectName + "Unit"
            x: valueText.width + 3 * item.k
            width: 24 * item.k
            anchors.baseline: valueText.baseline
            text: item.unit
            color: "#FFBDBDBD"
            font.family: "monospace"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(1, 9 * item.k)
        }
    }

    Column {
        id: content
        x: 8 * box.k
        y: 6 * box.k
        width: box.width - 16 * box.k
        spacing: 0

        Item {
            width: parent.width
            height: Math.max(timer.height, status.height)
            Rectangle {
                id: timer
                objectName: "flightTimer"
                x: 20 * box.k - 8 * box.k
                width: 52 * box.k
                height: 14 * box.k
                radius: 3 * box.k
                color: "#33FFFFFF"
                opacity: box.values.timerActive ? 1.0 : 0.3
                Text {
                    objectName: "flightTimerText"
                    anchors.centerIn: parent
                    text: box.values.timer
                    color: "white"
                    font.bold: true
                    font.family: "monospace"
                    font.pixelSize: Math.max(1, 12 * box.k)
                }
            }
            FpvStatusRow {
                id: status
                objectName: "fpvStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                badges: box.readouts.status
                k: box.k
            }
        }
        Item { width: 1; height: 4 * box.k }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4 * box.k
            Item6 { objectName: "spd"; k: box.k; label: qsTr("SPD"); value: box.values.speed; unit: qsTr("km/h") }
            Item6 { objectName: "vspd"; k: box.k; label: qsTr("V.SPD"); value: box.values.verticalSpeed; unit: qsTr("m/s") }
            Item6 { objectName: "bat"; k: box.k; label: qsTr("BAT"); value: box.values.battery; unit: "%" }
        }
        Item { width: 1; height: 5 * box.k }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4 * box.k
            Item6 { objectName: "alt"; k: box.k; label: box.values.altitudeLabel; value: box.values.altitude; unit: qsTr("m") }
            Item6 { objectName: "btmp"; k: box.k; label: qsTr("B.TMP"); value: box.values.batteryTemp; unit: "°C" }
            Item6 { objectName: "cur"; k: box.k; label: qsTr("CUR"); value: box.values.current; unit: qsTr("A") }
        }
        Item { width: 1; height: 4 * box.k }
        WarningsRow {
            objectName: "warnings"
            width: parent.width
            badges: box.readouts.warnings
            k: box.k
        }
    }
}
