#pragma once
// How the numbers of a rendered screen read: every number (its sign, its digits, its
// decimal point and the digits after it, a time's colons, the infinite value's
// "Infinity") with the Latin unit written right after it ("45.0 km/h", "25.5 °C", "80 %"),
// read off the layout that the text item itself drew (Text, TextInput and the controls'
// labels and fields): its line's glyphs from left to right, each read back as the
// character its face draws with it. A number reads as written when its characters stand
// in that line in the written order, as in English, also in a right-to-left layout:
// "-5" drawn "5-", or "12.5 km/h" drawn "km/h 12.5", does not. A cut text's number is
// what is left of it before the ellipsis.

#include <vector>

#include <QGlyphRun>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>

struct DrawnNumber {
  QQuickItem* item;
  QString written;    // as the text holds it (blanks left out)
  QString drawnLine;  // its line's characters from left to right as drawn (blanks left out)
  bool asWritten() const;
};

// Every number of every visible text item under root (root included), in tree order.
std::vector<DrawnNumber> drawnNumbers(QQuickItem* root);

// One line per number under root not drawn as written:
// `<objectName or class> "<text>": "-5" not in its line as drawn "5-"`.
QStringList numbersNotDrawnAsWritten(QQuickItem* root);

// The glyph runs a text item (Text, TextInput, a control's label or field) drew its text
// with, each in its face; none for a rich or styled text.
QList<QGlyphRun> drawnGlyphRuns(QQuickItem* text);

// How many of a text item's Arabic letters are drawn apart: in the form a letter takes
// alone although a neighbour joins it, as a face without Arabic shaping draws them.
int arabicLettersDrawnApart(QQuickItem* text);
