#include "testkit/station/number_texts.h"

#include <algorithm>
#include <utility>

#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtQuick/private/qquicktext_p.h>
#include <QtQuick/private/qquicktext_p_p.h>
#include <QtQuick/private/qquicktextinput_p.h>
#include <QtQuick/private/qquicktextinput_p_p.h>

#include "testkit/station/layout_faults.h"

namespace {

// A number and the Latin unit after it (one blank between them at most).
const QRegularExpression& numberPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      "[-+\\x{2212}]?(?:\\d+(?:[.,:]\\d+)*|Infinity)(?:[ \\x{00A0}]?(?:°C|°|%|[A-Za-zµ]{1,3}(?:/[A-Za-z]{1,2})?)(?![A-Za-z]))?"));
  return pattern;
}

// The layout the item drew its text with: a Text's own (its elided line's, when cut), a
// TextInput's.
const QTextLayout* drawnLayout(QQuickItem* item) {
  if (auto* text = qobject_cast<QQuickText*>(item)) {
    QQuickTextPrivate* d = QQuickTextPrivate::get(text);
    if (d->richText || d->styledText) return nullptr;  // laid out by a document
    return d->elideLayout && d->truncated ? d->elideLayout : &d->layout;
  }
  if (auto* input = qobject_cast<QQuickTextInput*>(item)) return &QQuickTextInputPrivate::get(input)->m_textLayout;
  return nullptr;
}

// A line as drawn: its glyphs from left to right, each read back as the character of the
// line that its face draws with that glyph (U+FFFD for one no character of the line
// gives: a joined letter, a ligature); blanks left out.
QString drawnLine(const QTextLine& line, const QString& text) {
  const QString lineText = text.mid(line.textStart(), line.textLength());
  std::vector<std::pair<double, QChar>> glyphs;
  for (const QGlyphRun& run : line.glyphRuns()) {
    const QRawFont font = run.rawFont();
    QHash<quint32, QChar> characterOf;
    for (const QChar c : lineText) {
      const QList<quint32> indexes = font.glyphIndexesForString(QString(c));
      if (indexes.size() == 1 && indexes.first() != 0) characterOf.insert(indexes.first(), c);
    }
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
      const QChar c = characterOf.value(indexes[i], QChar(0xFFFD));
      if (!c.isSpace()) glyphs.emplace_back(positions[i].x(), c);
    }
  }
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QString drawn;
  for (const auto& g : glyphs) drawn += g.second;
  return drawn;
}

void collect(QQuickItem* item, std::vector<DrawnNumber>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  if (const QTextLayout* layout = drawnLayout(item)) {
    const QString text = layout->text();
    for (int l = 0; l < layout->lineCount(); ++l) {
      const QTextLine line = layout->lineAt(l);
      const QString lineText = text.mid(line.textStart(), line.textLength());
      QString drawn;
      for (auto it = numberPattern().globalMatch(lineText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (drawn.isNull()) drawn = drawnLine(line, text);
        QString written = m.captured();
        written.remove(QRegularExpression(QStringLiteral("\\s")));
        out.push_back({item, written, drawn});
      }
    }
  }
  for (QQuickItem* child : item->childItems()) collect(child, out);
}

}  // namespace

bool DrawnNumber::asWritten() const {
  // The written characters in their order; a word's letters may be drawn as fewer glyphs
  // of a ligature ("fi" of "Infinity"), read back as U+FFFD.
  QString pattern;
  static const QRegularExpression letters(QStringLiteral("\\p{L}+"));
  qsizetype at = 0;
  for (auto it = letters.globalMatch(written); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString word = QRegularExpression::escape(m.captured());
    pattern += QRegularExpression::escape(written.mid(at, m.capturedStart() - at)) +
               QStringLiteral("(?:%1|[%1\\x{FFFD}]{1,%2})").arg(word).arg(m.capturedLength());
    at = m.capturedEnd();
  }
  pattern += QRegularExpression::escape(written.mid(at));
  return QRegularExpression(pattern).match(drawnLine).hasMatch();
}

std::vector<DrawnNumber> drawnNumbers(QQuickItem* root) {
  std::vector<DrawnNumber> out;
  if (root) collect(root, out);
  return out;
}

QStringList numbersNotDrawnAsWritten(QQuickItem* root) {
  QStringList out;
  for (const DrawnNumber& n : drawnNumbers(root)) {
    if (!n.asWritten())
      out << QStringLiteral("%1: \"%2\" not in its line as drawn \"%3\"").arg(partName(n.item), n.written, n.drawnLine);
  }
  return out;
}

QList<QGlyphRun> drawnGlyphRuns(QQuickItem* text) {
  QList<QGlyphRun> runs;
  if (const QTextLayout* layout = text ? drawnLayout(text) : nullptr)
    for (int l = 0; l < layout->lineCount(); ++l) runs += layout->lineAt(l).glyphRuns();
  return runs;
}

int arabicLettersDrawnApart(QQuickItem* text) {
  const QTextLayout* layout = text ? drawnLayout(text) : nullptr;
  if (!layout) return 0;
  const QString s = layout->text();
  auto joinsBefore = [&](qsizetype i) {  // the letter at i joins the one before it
    qsizetype before = i - 1;
    while (before >= 0 && s.at(before).joiningType() == QChar::Joining_Transparent) --before;
    if (before < 0) return false;
    const auto a = s.at(before).joiningType(), b = s.at(i).joiningType();
    return (a == QChar::Joining_Dual || a == QChar::Joining_Causing) &&
           (b == QChar::Joining_Dual || b == QChar::Joining_Right || b == QChar::Joining_Causing);
  };
  auto next = [&](qsizetype i) {
    qsizetype after = i + 1;
    while (after < s.size() && s.at(after).joiningType() == QChar::Joining_Transparent) ++after;
    return after;
  };
  // Per letter: how often it stands alone in the text, and how often its lone form is drawn.
  QHash<QChar, int> alone;
  QList<QChar> joining;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s.at(i).script() != QChar::Script_Arabic || !s.at(i).isLetter()) continue;
    const qsizetype after = next(i);
    const bool joined = joinsBefore(i) || (after < s.size() && joinsBefore(after));
    if (joined && !joining.contains(s.at(i))) joining << s.at(i);
    if (!joined) ++alone[s.at(i)];
  }
  int apart = 0;
  for (const QChar c : joining) {
    int drawnAlone = 0;
    for (const QGlyphRun& run : drawnGlyphRuns(text)) {
      const QList<quint32> lone = run.rawFont().glyphIndexesForString(QString(c));
      if (lone.size() == 1 && lone.first() != 0) drawnAlone += int(run.glyphIndexes().count(lone.first()));
    }
    apart += std::max(0, drawnAlone - alone.value(c));
  }
  return apart;
}
