#pragma once
// Reading the rendered station window as the pilot sees it: a grab of the window, the
// rectangle an item covers in that picture, and how far the luminance inside a rectangle
// spreads (text that can be read differs from its fill; white on white spreads by 0).

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>

// The window's picture after the frames pending have been drawn.
QImage grabbed(QQuickWindow* window);

// The item's rectangle in the picture's pixels (the window's device pixel ratio applied).
QRect pictureRect(const QQuickItem* item, const QImage& picture);

// Relative luminance of a colour, 0 (black) to 255 (white).
double luminanceOf(QColor colour);

// The difference between the brightest and the darkest pixel inside the rectangle
// (clipped to the picture); 0 for an empty rectangle.
double luminanceSpread(const QImage& picture, const QRect& rect);

// The mean luminance inside the rectangle (clipped to the picture).
double meanLuminance(const QImage& picture, const QRect& rect);

// The contrast ratio of two colours as the web's accessibility guidelines define it:
// (L1 + 0.05) / (L2 + 0.05) of their linear relative luminances, 1 (the same) to 21.
double contrastRatio(QColor a, QColor b);

// How a text reads in the picture: the contrast ratio between the rectangle's most
// common colour (the fill under the text) and the pixel that differs most from it (the
// text's own colour where a stroke covers a whole pixel). 1 for an empty rectangle.
double textContrast(const QImage& picture, const QRect& rect);

// Where a text item (Text, TextInput, TextEdit, a control's label) paints its text, in
// scene coordinates: its content's size placed by its paddings and its effective
// alignment, inside the item. Empty for an item that shows no text.
QRectF paintedTextRect(const QQuickItem* text);
