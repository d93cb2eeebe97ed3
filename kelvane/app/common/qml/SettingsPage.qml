import QtQuick
import QtQuick.Controls
import Kelvane.Station

// The frame of every settings and maintenance page: full size, the keyboard focus when
// it opens, the top bar, the page's banners under it (`banners`: they stay in place while
// the column scrolls), and one vertically scrolling column below them.
FocusScope {
    id: root
    focus: true

    property string title
    property string subtitle
    property alias monospaceSubtitle: topBar.monospaceSubtitle
    property alias actions: topBar.actions
    default property alias content: column.data
    property alias banners: bannerColumn.data
    // The height of the scrolling view under the top bar and the banners: what a page's
    // last item can fill (the column starts 16 px down it and ends 16 px above its end).
    readonly property alias viewHeight: flickable.height

    Rectangle {
        anchors.fill: parent
        color: "#0E0E0E"
    }

    TopBar {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: root.title
        subtitle: root.subtitle
        onBackClicked: Station.navigator.pop()
    }

    Column {
        id: bannerColumn
        objectName: "pageBanners"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
    }

    // The item that has the keyboard focus; a text field of the column is kept in view.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: flickable.reveal()

    Flickable {
        id: flickable
        objectName: "pageFlickable"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bannerColumn.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Scrolls the focused item of the column into view with a margin, when it takes
        // the focus and when the view shrinks (the on-screen keyboard rises under it).
        function reveal() {
            const item = root.focusedItem
            let inside = false
            for (let p = item; p && !inside; p = p.parent)
                inside = p === column
            if (!inside)
                return
            const margin = 12
            const r = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
            const most = Math.max(0, flickable.contentHeight - flickable.height)
            if (r.y + r.height + margin > flickable.contentY + flickable.height)
                flickable.contentY = Math.min(most, r.y + r.height + margin - flickable.height)
            if (r.y - margin < flickable.contentY)
                flickable.contentY = Math.max(0, r.y - margin)
        }
        onHeightChanged: reveal()

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
        }
    }

    Component.onCompleted: root.forceActiveFocus()
}
