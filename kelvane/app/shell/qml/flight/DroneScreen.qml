import QtQuick

// The main flight screen. Its map, video and controls come with their own screen
// areas; until then it is the empty dark page under every other page.
Rectangle {
    objectName: "droneScreen"
    color: "#0E0E0E"
}
