import QtQuick

// The chevron at the end of an entry that opens a page: it points towards the end of the
// line, to the right in left-to-right text and to the left in right-to-left text. It is a
// picture and not a text glyph, since the angle quotes are mirrored by the text layout of
// a right-to-left line, which would turn them back.
Image {
    objectName: "chevron"
    width: 18
    height: 18
    sourceSize.width: 18
    sourceSize.height: 18
    source: Qt.resolvedUrl("icons/chevron_end.svg")
    mirror: LayoutMirroring.enabled
}
