/*
 * Walks the item tree under a root, turns what shows into rectangles in scene coordinates, and
 * derives fault messages from them. visibleParts gathers the parts; layoutFaults then makes three
 * passes: every pair for overlap, texts for cuts and overflow, enabled controls for contrast.
 * Geometry and properties come from the live items but contrast comes from the grabbed picture, so
 * the items must not change between the grab and the call. drawnGlyphX stands apart and lays a
 * text out afresh.
 */
#include "testkit/station/layout_faults.h"

#include <QGlyphRun>
#include <QTextLayout>

#include "testkit/station/window_picture.h"

namespace {

// inherits() compares class names along the meta-object chain, so subclasses match too and no
// private Qt Quick header is needed.
bool isControl(const QQuickItem* item) {
  return item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickTextInput");
}

bool isText(const QQuickItem* item) { return item->inherits("QQuickText"); }

// The clip is passed by value: an item that clips narrows it for its own descendants, while its
// siblings keep the wider one.
void collectParts(QQuickItem* item, QRectF clip, std::vector<LayoutPart>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  if (item->clip()) clip = clip.intersected(box);
  if (clip.isEmpty()) return;
  const bool control = isControl(item);
  // Stays empty for a plain container, which adds no part itself but still has its children
  // walked.
  QRectF at;
  if (control || item->inherits("QQuickImage")) at = box;
  else if (isText(item)) at = paintedTextRect(item);
  if (!at.isEmpty()) {
    at = at.intersected(clip);
    if (!at.isEmpty()) out.push_back({item, at, control});
  }
  // Stopping here keeps a button's own label from being reported as drawn over the button.
  if (control) return;
  for (QQuickItem* child : item->childItems()) collectParts(child, clip, out);
}

// The texts a control shows (its label, its field's text or placeholder), as painted.
void controlTexts(QQuickItem* item, std::vector<QQuickItem*>& out) {
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  const bool textItem = item->inherits("QQuickText") || item->inherits("QQuickTextInput");
  // An empty field is left out, so a placeholder counts only through the text item that draws it.
  if (textItem && !item->property("text").toString().isEmpty()) out.push_back(item);
  for (QQuickItem* child : item->childItems()) controlTexts(child, out);
}

// The nearest ancestor that has a size of its own: the row a text sits in. A layout
// item (a Row, a Column) that takes its size from the text itself is looked through.
QQuickItem* rowOf(const QQuickItem* text) {
  for (QQuickItem* p = text->parentItem(); p; p = p->parentItem()) {
    if (p->width() <= 0 || p->height() <= 0) continue;
    if (p->inherits("QQuickColumn") || p->inherits("QQuickFlow")) continue;
    return p;
  }
  return nullptr;
}

}  // namespace

std::vector<LayoutPart> visibleParts(QQuickItem* root, QRectF clip) {
  std::vector<LayoutPart> out;
  if (root) collectParts(root, clip, out);
  return out;
}

QString partName(const QQuickItem* item) {
  const QString text = item->property("text").toString();
  const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
  return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.left(40));
}

QStringList layoutFaults(QQuickItem* root, const QImage& picture) {
  QStringList out;
  // The device-independent size matches scene coordinates: a 2560 x 1600 grab at ratio 2 clips to
  // 1280 x 800.
  const std::vector<LayoutPart> parts = visibleParts(root, QRectF(QPointF(0, 0), picture.deviceIndependentSize()));
  // Each pair is tested once. Shrinking one side by half a pixel lets neighbours touch: a part
  // ending at x = 100 shrinks to 99.5, so one starting at 99.7 passes and one starting at 99.4 is
  // a fault.
  for (size_t i = 0; i < parts.size(); ++i)
    for (size_t j = i + 1; j < parts.size(); ++j)
      if (parts[i].at.adjusted(0.5, 0.5, -0.5, -0.5).intersects(parts[j].at))
        out << QStringLiteral("%1 over %2").arg(partName(parts[i].item), partName(parts[j].item));
  for (const LayoutPart& p : parts) {
    if (!isText(p.item)) continue;
    if (p.item->property("truncated").toBool()) out << QStringLiteral("%1 is cut short").arg(partName(p.item));
    // Out of its row: wrapped into more lines than the row has room for, painted beyond
    // the row's top or bottom.
    if (QQuickItem* row = p.item->property("lineCount").toInt() > 1 ? rowOf(p.item) : nullptr) {
      const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
      // Measured again because p.at is already cut to the clipping items, which would hide the
      // overflow.
      const QRectF painted = paintedTextRect(p.item);
      if (painted.top() < box.top() - 0.5 || painted.bottom() > box.bottom() + 0.5)
        out << QStringLiteral("%1 runs out of its row (%2 px high in %3 px)")
                   .arg(partName(p.item))
                   .arg(painted.height(), 0, 'f', 0)
                   .arg(box.height(), 0, 'f', 0);
    }
  }
  for (const LayoutPart& p : parts) {
    if (!p.control || !p.item->isEnabled()) continue;
    // The parts stop at the control, so its texts are gathered separately here.
    std::vector<QQuickItem*> texts;
    controlTexts(p.item, texts);
    for (QQuickItem* text : texts) {
      const QRectF painted = paintedTextRect(text);
      if (!p.at.contains(painted)) continue;  // partly scrolled out of view: read when it shows
      const double contrast = textContrast(picture, painted.toAlignedRect());
      // The unrounded ratio is compared, so 4.46 is a fault although the message prints it as 4.5.
      if (contrast < 4.5)
        out << QStringLiteral("%1: %2 reads at %3:1").arg(partName(p.item), partName(text)).arg(contrast, 0, 'f', 1);
    }
  }
  return out;
}

double drawnGlyphX(const QQuickItem* text, int index) {
  const QString s = text->property("text").toString();
  QTextLayout layout(s, text->property("font").value<QFont>());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that an ordinary text stays on this one line, the only one created.
  line.setLineWidth(100000);
  layout.endLayout();
  const QList<QGlyphRun> runs = line.glyphRuns(index, 1);
  return runs.isEmpty() || runs[0].positions().isEmpty() ? -1 : runs[0].positions()[0].x();
}
