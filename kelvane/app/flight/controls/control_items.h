#pragma once
// The flight controls' Qt Quick items of Kelvane.FlightControls: the video view's pointer
// input and horizon, the stick's drag area and the buttons' press area.
//
// VideoGestureArea turns the pilot's input on the live video into gimbal commands through
// the flight controls (set `controls`): a one-pointer scale gesture (touch or mouse drag)
// turns the camera, a pinch or the wheel zooms, and a touch tap or a mouse double-click
// picks the picture pixel for the aircraft to track (a mouse click or a touch tap stops
// tracking while the aircraft tracks). Its state (dragging, mouse seen, the last scale,
// the start point, the last unused mouse press) lives as long as the item: a new view
// starts afresh. Taps and gestures do nothing while the camera-control actor is stopped
// or no aircraft is active. The double-click's time comes from the controls' clock.
//
// ArtificialHorizon paints the horizon line (2 px per degree of pitch, rotated by −roll)
// and the orange centre crosshair in a 300 × 200 box centred on the item; an attitude
// change too small to move the line by a twentieth of a pixel is not repainted.
//
// JoystickArea feeds one StickControl (set `stick`) from the pointers that pressed on it:
// the mouse and one touch point (each area takes its own, so both sticks move at once).
// A move of a holding pointer sends the knob offset. When a holding pointer lets go
// (release, cancel, lost grab) the stick is centred and (0, 0) sent at once, also while
// the other still holds it (that one moves it again with its next move); the stick being
// replaced, the area leaving the window (a pushed page takes the screen out at once, its
// items are deleted only later), being hidden or disabled, and its destruction mid-drag
// centre it too.
//
// PressArea is the press of a button, by the mouse or by one touch point: `pressed` while
// the pointer that went down on it stays on it, and `activated` when that pointer is
// released on it (pressed is cleared first). Once that pointer leaves the area, loses its
// grab to another recogniser or is cancelled, the press is over: nothing fires, also when
// the pointer comes back before its release. Other pointers are ignored meanwhile.
// A button may replace another in the same place (F takes ARM's once the aircraft is
// armed): a press that began on the one never acts on the other. A pointer already down
// when the area appears has its grab elsewhere and reaches the area not at all; the second
// press of a mouse double-click whose first press was not on this area (the window system
// reports the pair as one gesture) does nothing either, nor the second tap of a touch
// double tap whose first tap was not (TouchPressLog pairs the window's touch presses as
// the window system pairs the mouse's).
//
// The software scene graph's video picture is VideoFramePicture (video_frame_picture.h).
//
// Event loop only.

#include <optional>

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/flight/controls/flight_controls.h"
#include "common/time/monotonic_clock.h"

class VideoGestureArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(FlightControls* controls READ controls WRITE setControls NOTIFY controlsChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
  Q_PROPERTY(bool mouseSeen READ mouseSeen NOTIFY mouseSeenChanged)

 public:
  explicit VideoGestureArea(QQuickItem* parent = nullptr);

  FlightControls* controls() const { return _controls; }
  void setControls(FlightControls* controls);
  bool dragging() const { return _dragging; }
  bool mouseSeen() const { return _mouseSeen; }

  // The scale gesture (the Qt events below feed these; tests may too).
  void scaleStart(QPointF focal);
  void scaleUpdate(QPointF focal, double scale, int pointerCount);
  void scaleEnd();
  void mousePress(QPointF position);
  void mouseRelease();
  void wheel(double dy);

 signals:
  void controlsChanged();
  void draggingChanged();
  void mouseSeenChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void touchEvent(QTouchEvent* event) override;
  void touchUngrabEvent() override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void setDragging(bool on);
  void trackAt(QPointF point);
  void endWithoutTap();

  QPointer<FlightControls> _controls;
  bool _dragging = false;
  bool _mouseSeen = false;
  bool _gesture = false;  // a scale gesture runs
  double _lastScale = 1.0;
  QPointF _startPoint;
  QPointF _lastFocal;
  std::optional<TimePoint> _lastPressTime;
  std::optional<QPointF> _lastPressPosition;
  // Touch: the pointer count and the span the scale is measured against.
  int _pointerCount = 0;
  double _baseSpan = 0;
};

class JoystickArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(StickControl* stick READ stick WRITE setStick NOTIFY stickChanged)
  Q_PROPERTY(bool held READ held NOTIFY heldChanged)

 public:
  explicit JoystickArea(QQuickItem* parent = nullptr);
  ~JoystickArea() override;

  StickControl* stick() const { return _stick; }
  void setStick(StickControl* stick);
  bool held() const { return _mouseHeld || _touchId.has_value(); }

 signals:
  void stickChanged();
  void heldChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void touchEvent(QTouchEvent* event) override;
  void touchUngrabEvent() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void press(bool mouse, std::optional<int> touchId);
  // The mouse (or the touch point) lets go.
  void lift(bool mouse);
  // Every pointer lets go.
  void let();

  QPointer<StickControl> _stick;
  bool _mouseHeld = false;
  std::optional<int> _touchId;  // the touch point that holds the stick
};

class PressArea : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)

 public:
  explicit PressArea(QQuickItem* parent = nullptr);
  bool pressed() const { return _pressed; }

 signals:
  void activated();
  void pressedChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void touchEvent(QTouchEvent* event) override;
  void touchUngrabEvent() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  enum class Pointer { none, mouse, touch };
  void begin(Pointer pointer, int touchId);
  void moved(QPointF position);
  void released(QPointF position);
  void end();
  void setPressed(bool on);

  Pointer _pointer = Pointer::none;  // the pointer of the running press
  int _touchId = -1;
  bool _pressed = false;
  // The window system's times of the last two mouse presses that reached this area.
  std::optional<quint64> _previousMousePressMs;
  std::optional<quint64> _mousePressMs;
};

class ArtificialHorizon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double pitchDeg READ pitchDeg WRITE setPitchDeg NOTIFY attitudeChanged)
  Q_PROPERTY(double rollDeg READ rollDeg WRITE setRollDeg NOTIFY attitudeChanged)

 public:
  explicit ArtificialHorizon(QQuickItem* parent = nullptr);
  double pitchDeg() const { return _pitchDeg; }
  double rollDeg() const { return _rollDeg; }
  void setPitchDeg(double deg);
  void setRollDeg(double deg);
  void paint(QPainter* painter) override;
  // The attitude the horizon is drawn at, and how often it was painted.
  double drawnPitchDeg() const { return _drawnPitchDeg; }
  double drawnRollDeg() const { return _drawnRollDeg; }
  int paints() const { return _paints; }

 signals:
  void attitudeChanged();

 private:
  // Repaints at the present attitude when that moves the line by enough to see
  // (kHorizonMinimumMovePx); else the horizon keeps the attitude it last drew.
  void redrawIfMoved();

  double _pitchDeg = 0;
  double _rollDeg = 0;
  double _drawnPitchDeg = 0;
  double _drawnRollDeg = 0;
  int _paints = 0;
};
