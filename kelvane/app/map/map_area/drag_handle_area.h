#pragma once
// DragHandleArea: the pointer side of a handle on the map (FenceDragHandle.qml lays out
// its look). A press of the left button, or a touch, anywhere on the item holds it until
// the release: `held` is true from the press until the release or until the press is
// taken away (the map's gestures stay off meanwhile); no item under the handle takes the
// press over.
//
// Tap or drag: the pointer counts as dragged once it has gone the platform's start-drag
// distance (QStyleHints::startDragDistance) or farther from the press point along x or y;
// from then on every move reports moved(dx, dy), the scene pixels since the last report
// (the first one since the press). A release before that is a tap: tapped() follows the
// end of `held`. A press taken away (by the window, or the item hidden or disabled) ends
// `held` without a tap. A press that goes past the distance and comes back is a drag.
//
// Touches reach the item as the mouse events the window makes of them. Event loop only;
// a handler may hide or move the item, never delete it during a signal.

#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace maparea {

class DragHandleArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool held READ held NOTIFY heldChanged)

 public:
  explicit DragHandleArea(QQuickItem* parent = nullptr);

  bool held() const { return _held; }

 signals:
  void heldChanged();
  void moved(double dx, double dy);
  void tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;

 private:
  // Ends the hold; returns whether it was a tap (held and never dragged).
  bool endHold();

  bool _held = false;
  bool _dragging = false;
  // The press point, then the point of the last report; scene coordinates.
  QPointF _last;
};

}  // namespace maparea
