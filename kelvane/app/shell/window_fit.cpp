/*
 * Works out where a window goes by bounding its preferred size to a screen's available area and
 * then shifting the framed rectangle onto it. The opening functions run this calculation without a
 * frame, before the window exists. WindowScreenFit repeats it on a live window with the reported
 * frame margins, whenever the screen or its area changes.
 */
#include "kelvane/app/shell/window_fit.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

QRect fittedWindowGeometry(QSize preferred, const QRect& available, const QRect& current, const QMargins& frame) {
  if (available.isEmpty()) return current;
  const int frameWidth = frame.left() + frame.right();
  const int frameHeight = frame.top() + frame.bottom();
  // Preferred 1280 x 800 on an 800 x 600 area with a frame of 1 left, 1 right, 30 top and 1 bottom
  // gives 798 x 569. The lower bound of 1 keeps the size positive when the frame takes up the
  // whole area.
  const QSize size(std::max(1, std::min(preferred.width(), available.width() - frameWidth)),
                   std::max(1, std::min(preferred.height(), available.height() - frameHeight)));
  QRect outer(current.topLeft() - QPoint(frame.left(), frame.top()), size + QSize(frameWidth, frameHeight));
  // The outer rectangle is no larger than the area: these moves leave it wholly on it.
  if (outer.right() > available.right()) outer.moveRight(available.right());
  if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
  if (outer.left() < available.left()) outer.moveLeft(available.left());
  if (outer.top() < available.top()) outer.moveTop(available.top());
  return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
}

QRect openingWindowGeometry(QSize preferred, QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QRect(QPoint(0, 0), preferred);
  return fittedWindowGeometry(preferred, screen->availableGeometry(), QRect(screen->geometry().topLeft(), preferred));
}

QVariantMap openingWindowProperties(QSize preferred) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect opening = openingWindowGeometry(preferred, screen);
  QVariantMap properties{{QStringLiteral("width"), opening.width()}, {QStringLiteral("height"), opening.height()}};
  // With a 30 pixel panel along the top, the opening corner is (0, 30) instead of (0, 0), so both
  // x and y are set.
  if (screen && opening.topLeft() != screen->geometry().topLeft()) {
    properties.insert(QStringLiteral("x"), opening.x());
    properties.insert(QStringLiteral("y"), opening.y());
  }
  return properties;
}

WindowScreenFit::WindowScreenFit(QWindow& window, QSize preferred, QObject* parent)
    : QObject(parent), _window(&window), _preferred(preferred) {
  connect(&window, &QWindow::screenChanged, this, [this](QScreen* screen) {
    follow(screen);
    fit();
  });
  follow(window.screen());
  // The frame that a platform reports once the window exists counts from the start.
  fit();
}

void WindowScreenFit::follow(QScreen* screen) {
  // Dropping the old connection keeps a screen the window has left from triggering fits.
  disconnect(_available);
  if (screen) _available = connect(screen, &QScreen::availableGeometryChanged, this, &WindowScreenFit::fit);
}

void WindowScreenFit::fit() {
  if (!_window || !_window->screen()) return;
  const QRect current = _window->geometry();
  const QRect fitted =
      fittedWindowGeometry(_preferred, _window->screen()->availableGeometry(), current, _window->frameMargins());
  // A fit triggered again by its own move finds nothing to change and ends here.
  if (fitted != current) _window->setGeometry(fitted);
}
