#include "kelvane/app/map/map_area/drag_handle_area.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>

namespace maparea {

DragHandleArea::DragHandleArea(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  // Touches come as the window's mouse events, as they do to a MouseArea.
  setAcceptTouchEvents(false);
}

void DragHandleArea::mousePressEvent(QMouseEvent* event) {
  _last = event->scenePosition();
  _dragging = false;
  setKeepMouseGrab(true);
  event->accept();
  if (!_held) {
    _held = true;
    emit heldChanged();
  }
}

void DragHandleArea::mouseMoveEvent(QMouseEvent* event) {
  if (!_held) return;
  const QPointF now = event->scenePosition();
  const QPointF step = now - _last;
  if (!_dragging) {
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    if (qAbs(step.x()) < distance && qAbs(step.y()) < distance) return;
    _dragging = true;
  }
  _last = now;
  emit moved(step.x(), step.y());
}

void DragHandleArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!_held) return;
  QPointer<DragHandleArea> self(this);
  const bool tap = endHold();
  if (tap && self) emit tapped();
}

void DragHandleArea::mouseUngrabEvent() {
  // After a release the hold has already ended; otherwise the press was taken away.
  if (_held) endHold();
}

bool DragHandleArea::endHold() {
  const bool tap = !_dragging;
  _held = false;
  _dragging = false;
  setKeepMouseGrab(false);
  emit heldChanged();
  return tap;
}

}  // namespace maparea
