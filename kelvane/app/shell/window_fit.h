#pragma once
// The station's windows on the screen they open on.
//
// A window opens at its preferred size (the station window 1280 x 800) or at the size of
// the screen's available area (the screen less the desktop's panels), whichever is
// smaller in each direction, and lies wholly on that area: a small screen (800 x 600, a
// 1024 x 600 netbook panel) shows the whole window, the telemetry box and the camera
// buttons at its edges included. When that area changes (a new resolution, a panel
// added) or the window moves to another screen, the window is fitted again the same way,
// so that it grows back to its preferred size on a screen that has room for it.
//
// The window's frame (title bar and borders, where a window manager draws them) counts
// as part of the window once the platform reports it.

#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariantMap>

class QScreen;
class QWindow;

// The window's client geometry: its preferred size bounded by the available area less the
// frame, placed where it is (current, the client geometry) when its frame lies wholly on
// the area there, else moved onto the area by the least distance. An empty available area
// (a platform that reports none) leaves the current geometry as it is.
QRect fittedWindowGeometry(QSize preferred, const QRect& available, const QRect& current, const QMargins& frame = {});

// The initial geometry of a window of that preferred size on the screen (none: the
// primary screen), placed at the window system's default position, the screen's origin.
QRect openingWindowGeometry(QSize preferred, QScreen* screen = nullptr);

// The initial properties of a QML window that open it so on the primary screen: its
// `width` and `height`, and its `x` and `y` only where the default position would not lie
// on the area (elsewhere a window manager places the window as it places any other).
// Given to the engine before the window's file loads, so that the window's first frame
// already has that size.
QVariantMap openingWindowProperties(QSize preferred);

// Fits the window to its screen at once (its frame now known) and at every change of the
// screen (see above).
// GUI thread; the window must outlive this object or be destroyed first (the fit then
// does nothing).
class WindowScreenFit : public QObject {
  Q_OBJECT

 public:
  WindowScreenFit(QWindow& window, QSize preferred, QObject* parent = nullptr);

  // Fits the window to its screen now.
  void fit();

 private:
  void follow(QScreen* screen);

  QPointer<QWindow> _window;
  QSize _preferred;
  QMetaObject::Connection _available;
};
