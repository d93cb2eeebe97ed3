/*
 * Keeps a two-step history per window: the event filter shifts each new touch press into the
 * latest slot, takenBy() then stamps it with its area, and pairedElsewhere() compares the press
 * being delivered against the slot before it.
 */
#include "kelvane/app/flight/controls/touch_press_log.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWindow>

TouchPressLog::TouchPressLog(QWindow* window) : QObject(window) { window->installEventFilter(this); }

TouchPressLog* TouchPressLog::of(QWindow* window) {
  if (!window) return nullptr;
  if (auto* log = window->findChild<TouchPressLog*>(QString(), Qt::FindDirectChildrenOnly)) return log;
  return new TouchPressLog(window);
}

bool TouchPressLog::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::TouchBegin && event->type() != QEvent::TouchUpdate) return false;
  const auto* touch = static_cast<QTouchEvent*>(event);
  for (const QEventPoint& p : touch->points()) {
    if (p.state() != QEventPoint::Pressed) continue;
    _previous = std::move(_latest);
    _latest = Press{touch->timestamp(), p.scenePosition(), nullptr};
  }
  return false;
}

bool TouchPressLog::pairedElsewhere(const QObject* area, QPointF scenePosition, quint64 timestampMs) const {
  // A press that nobody took, or whose area has been destroyed, has a null taker, which differs
  // from any real area and so still counts as taken elsewhere.
  if (!_previous || _previous->takenBy == area || timestampMs < _previous->timestampMs) return false;
  const QStyleHints* hints = QGuiApplication::styleHints();
  return timestampMs - _previous->timestampMs <= quint64(hints->mouseDoubleClickInterval()) &&
         QLineF(_previous->scenePosition, scenePosition).length() <= hints->touchDoubleTapDistance();
}

void TouchPressLog::takenBy(QObject* area) {
  if (_latest) _latest->takenBy = area;
}
