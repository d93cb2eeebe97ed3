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
