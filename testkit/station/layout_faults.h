#pragma once
// What a pilot would see wrong in the layout of a rendered screen: a text, icon or
// control drawn over another, a text cut short (elided or out of lines), a text that
// wraps out of the row that holds it, a control's text that reads below 4.5:1 on what it
// is drawn on. Used over the pages and over the flight screen's panels, in every language.

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <vector>

// A part of a screen that the pilot reads or presses: a text as painted, an icon, a control.
struct LayoutPart {
  QQuickItem* item;
  QRectF at;  // in the scene, clipped to what shows
  bool control;
};

// The visible parts under root, each clipped by the items that clip it (a page's
// column, the lists); parts scrolled out of view are left out. What a control holds is
// the control's own.
std::vector<LayoutPart> visibleParts(QQuickItem* root, QRectF clip);

// A short name of the item for the test's message: its object name or type, and its text.
QString partName(const QQuickItem* item);

// Where a text item draws the character at the index, in x from the start of its line:
// its text laid out in its font, in the direction its text takes (the first strong
// letter's), as the item lays it out. -1 where the index draws no glyph.
double drawnGlyphX(const QQuickItem* text, int index);

// Every fault of the parts under root in the picture (root's window grabbed after its
// pending frames): parts over one another, texts cut short or out of their rows, and
// controls' texts below 4.5:1.
QStringList layoutFaults(QQuickItem* root, const QImage& picture);
