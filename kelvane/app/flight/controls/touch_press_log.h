#pragma once
// TouchPressLog: the touch presses a window took, for telling the second tap of a double
// tap. A window system pairs a mouse's two quick presses into a double-click, and the
// press areas drop the second one of a pair begun elsewhere (the button that replaced
// the one first pressed); touch has no such pairing, so the log keeps the window's last
// two touch presses (their time, place, and the area that took each) and
// pairedElsewhere() says whether the press just delivered follows one that some other
// item took, within the double-click time and the double-tap distance of the platform.
//
// One log per window, a child of it, made by the first press area that enters the
// window; it watches the window's touch events as an event filter, before the window
// hands them to its items, and consumes none. Event loop only.

#include <optional>

#include <QObject>
#include <QPointF>
#include <QPointer>

class QWindow;

class TouchPressLog : public QObject {
  Q_OBJECT

 public:
  // The window's log, made on first use.
  static TouchPressLog* of(QWindow* window);

  // Whether the touch press at scenePosition, at the event time timestampMs, which this
  // log has just seen, is the second of a double tap whose first press `area` did not take.
  bool pairedElsewhere(const QObject* area, QPointF scenePosition, quint64 timestampMs) const;
  // The press just seen is the area's.
  void takenBy(QObject* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TouchPressLog(QWindow* window);

  struct Press {
    quint64 timestampMs = 0;
    QPointF scenePosition;
    QPointer<QObject> takenBy;
  };
  std::optional<Press> _previous;
  std::optional<Press> _latest;
};
