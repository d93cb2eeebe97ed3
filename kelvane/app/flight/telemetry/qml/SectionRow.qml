import QtQuick
import QtQuick.Controls
import Kelvane.Telemetry
import Kelvane.Look

// One row of a section, by its kind: the spinner, a placeholder text, a label and its
// value, the sensors' table, a caption, a device line or a card (interface or stream).
Loader {
    id: row
    required property int kind
    required property string label
    required property string text
    required property list<string> dots
    required property string dotColor
    required property string frameColor
    required property list<string> lines
    required property list<bool> headingLines
    required property list<string> pairLabels
    required property list<string> pairValues

    sourceComponent: {
        switch (row.kind) {
        case TelemetrySection.Loading: return loadingRow
        case TelemetrySection.Placeholder: return placeholderRow
        case TelemetrySection.SensorHeader: return sensorHeaderRow
        case TelemetrySection.Sensor: return sensorRow
        case TelemetrySection.Caption: return captionRow
        case TelemetrySection.Device: return deviceRow
        case TelemetrySection.Card: return cardRow
        default: return valueRow
        }
    }

    component Dot: Rectangle {
        width: 7
        height: 7
        radius: 3.5
    }

    Component {
        id: loadingRow
        Item {
            height: 32
            Spinner {
                objectName: "loadingSpinner"
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: placeholderRow
        Text {
            objectName: "placeholder"
            leftPadding: 4
            text: row.text
            color: "#FF9E9E9E"
            font.pixelSize: 10
        }
    }
    Component {
        id: valueRow
        Item {
            objectName: "valueRow"
            height: valueText.implicitHeight + 3
            Text {
                objectName: "rowLabel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                color: "#FF9E9E9E"
                font.pixelSize: 10
            }
            Text {
                id: valueText
                objectName: "rowValue"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                color: "#FFDDDDDD"
                font.family: "monospace"
                font.pixelSize: 10
            }
        }
    }
    Component {
        id: sensorHeaderRow
        Row {
            height: 16
            Text {
                width: parent.width - 4 * 36
                text: "NAME"
                elide: Text.ElideRight
                color: "#FF9E9E9E"
                font.family: "monospace"
                font.pixelSize: 9
            }
            Repeater {
                model: ["ONLN", "WARN", "RDY", "CAL"]
                delegate: Text {
                    required property string modelData
                    width: 36
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    color: "#FF9E9E9E"
                    font.family: "monospace"
                    font.pixelSize: 9
                }
            }
        }
    }
    Component {
        id: sensorRow
        Row {
            height: 14
            Text {
                objectName: "sensorName"
                width: parent.width - 4 * 36
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                elide: Text.ElideRight
                color: "#FFCCCCCC"
                font.family: "monospace"
                font.pixelSize: 9
            }
            Repeater {
                model: row.dots
                delegate: Item {
                    required property string modelData
                    width: 36
                    height: 14
                    Dot {
                        anchors.centerIn: parent
                        visible: parent.modelData !== ""
                        color: parent.modelData !== "" ? parent.modelData : "transparent"
                    }
                }
            }
        }
    }
    Component {
        id: captionRow
        Text {
            topPadding: 4
            bottomPadding: 2
            text: row.label
            color: "#FF9E9E9E"
            font.pixelSize: 9
            font.letterSpacing: 1
        }
    }
    Component {
        id: deviceRow
        Row {
            height: 14
            spacing: 6
            Dot {
                anchors.verticalCenter: parent.verticalCenter
                color: row.dotColor
            }
            Text {
                objectName: "deviceName"
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                elide: Text.ElideRight
                color: "#FFCCCCCC"
                font.family: "monospace"
                font.pixelSize: 9
            }
        }
    }
    Component {
        id: cardRow
        Item {
            height: card.height + 6
            Rectangle {
                id: card
                width: parent.width
                height: cardContent.implicitHeight + 12
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(row.frameColor, 0.35)
                Column {
                    id: cardContent
                    x: 6
                    y: 6
                    width: card.width - 12
                    spacing: 2
                    Row {
                        spacing: 6
                        Dot {
                            anchors.verticalCenter: parent.verticalCenter
                            color: row.dotColor
                        }
                        Text {
                            objectName: "cardTitle"
                            text: row.label
                            color: "#FFCCCCCC"
                            font.family: "monospace"
                            font.pixelSize: 10
                            font.weight: 600
                        }
                    }
                    Repeater {
                        model: row.lines
                        delegate: Text {
                            required property string modelData
                            required property int index
                            objectName: "cardLine"
                            width: cardContent.width
                            wrapMode: Text.Wrap
                            text: modelData
                            color: row.headingLines[index] ? "#FF9E9E9E" : "#FFCCCCCC"
                            font.family: "monospace"
                            font.pixelSize: 9
                        }
                    }
                    Repeater {
                        model: row.pairLabels
                        delegate: Item {
                            required property string modelData
                            required property int index
                            width: cardContent.width
                            height: 14
                            Text {
                                objectName: "cardLabel"
                                anchors.left: parent.left
                                text: parent.modelData
                                color: "#FF9E9E9E"
                                font.pixelSize: 10
                            }
                            Text {
                                objectName: "cardValue"
                                anchors.right: parent.right
                                text: row.pairValues[parent.index]
                                color: "#FFDDDDDD"
                                font.family: "monospace"
                                font.pixelSize: 10
                            }
                        }
                    }
                }
            }
        }
    }
}
