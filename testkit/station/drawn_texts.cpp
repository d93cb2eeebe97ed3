/*
 * Walks a tree of Qt Quick items and reports the characters their fonts cannot draw. collect()
 * visits the items, gets each text as shown and passes it with the item's font to
 * charactersWithoutGlyph(), which lays out each distinct character on its own.
 */
#include "testkit/station/drawn_texts.h"

#include <QGlyphRun>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace {

// Also the object replacement character, which stands for an image of a styled text.
bool drawsNothing(char32_t c) {
  if (c == QChar::ObjectReplacementCharacter) return true;
  const QChar::Category category = QChar::category(c);
  return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph;
}

bool hasGlyph(char32_t c, const QFont& font) {
  // Laid out alone, so a glyph index of 0 can only come from this character. fromUcs4 makes a
  // surrogate pair of a code point above U+FFFF.
  QTextLayout layout(QString::fromUcs4(&c, 1), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.isEmpty()) return false;
  for (const QGlyphRun& run : runs)
    for (quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return false;
  return true;
}

// The text an item shows, without the markup of a styled or rich text.
QString shownText(const QQuickItem* item) {
  const QString text = item->property("text").toString();
  const QVariant format = item->property("textFormat");
  // Text.PlainText 0, RichText 1, AutoText 2 (markup only when it looks like it),
  // MarkdownText 3, StyledText 4; text inputs have no format.
  const int kind = format.isValid() ? format.toInt() : 0;
  // For AutoText, "a < b" stays as it is, while "<b>Hi</b>" is read as HTML and gives "Hi".
  // Markdown is not converted, so its marks are checked as plain characters.
  const bool markup = kind == 1 || kind == 4 || (kind == 2 && Qt::mightBeRichText(text));
  return markup ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

bool isTextItem(const QQuickItem* item) {
  return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

void collect(QQuickItem* item, QStringList& out) {
  // Returns before the children are visited, because a hidden or fully transparent item hides its
  // whole subtree.
  if (!item->isVisible() || item->opacity() <= 0) return;
  if (isTextItem(item)) {
    const QString text = shownText(item);
    const QString missing = charactersWithoutGlyph(text, item->property("font").value<QFont>());
    if (!missing.isEmpty()) {
      QStringList codes;
      // At least four hex digits: é gives U+00E9, while a longer code such as U+1F600 keeps its
      // five.
      for (char32_t c : missing.toUcs4()) codes << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
      const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                         : item->objectName();
      // All three values go into one arg() call, so a "%1" inside the item's text is not taken for
      // a placeholder.
      out << QStringLiteral("%1: \"%2\" lacks %3").arg(name, text, codes.join(u' '));
    }
  }
  for (QQuickItem* child : item->childItems()) collect(child, out);
}

}  // namespace

QString charactersWithoutGlyph(const QString& text, const QFont& font) {
  QString out;
  QSet<char32_t> seen;
  // Goes by code points rather than QChars, so a surrogate pair is tested as one character and not
  // as two halves.
  for (char32_t c : text.toUcs4()) {
    if (drawsNothing(c) || seen.contains(c)) continue;
    seen.insert(c);
    if (!hasGlyph(c, font)) out += QString::fromUcs4(&c, 1);
  }
  return out;
}

QStringList textsWithoutGlyphs(QQuickItem* root) {
  QStringList out;
  if (root) collect(root, out);
  return out;
}
