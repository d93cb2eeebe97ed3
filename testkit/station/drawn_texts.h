#pragma once
// What the pilot can read of a rendered screen: the texts of its visible text items
// (Text, TextInput, TextEdit and their subclasses, the controls' labels and placeholders
// included), and the characters among them that no font of this machine can draw, which
// Qt draws as the missing-glyph box.
//
// A character counts as drawn when the text layout of the item's own font, with Qt's
// font fallback, gives it a real glyph (not glyph 0). Line breaks, format marks, other
// control characters and the images of a styled text are no glyphs and are skipped.

#include <QFont>
#include <QQuickItem>
#include <QString>
#include <QStringList>

// The characters of text that the font and its fallbacks cannot draw, in order, each once.
QString charactersWithoutGlyph(const QString& text, const QFont& font);

// One line per visible text item under root (root included) with a character that cannot
// be drawn: "<objectName or class>: "<text>" lacks U+XXXX ...". Empty when every text draws.
QStringList textsWithoutGlyphs(QQuickItem* root);
