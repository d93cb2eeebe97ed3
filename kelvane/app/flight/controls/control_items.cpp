/*
 * Mouse, touch and wheel events become camera, tracking, stick and button actions here, and the
 * attitude is painted as a horizon line. The event handlers pass positions on to shared helpers,
 * so mouse and touch largely run through the same state. On the video a press opens a gesture,
 * small moves are held back until they count as a drag, and the end of the gesture decides whether
 * it was a tap. The stick and button areas remember which pointer pressed them and match later
 * events against it. A lost grab clears that memory too, centring the stick but activating no
 * button.
 */
#include "kelvane/app/flight/controls/control_items.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QStyleHints>

#include "kelvane/app/flight/controls/touch_press_log.h"
#include "kelvane/manual_controls/camera_control_actor.h"

namespace fc = flightcontrols;

// --- VideoGestureArea --------------------------------------------------------------------------

VideoGestureArea::VideoGestureArea(QQuickItem* parent) : QQuickItem(parent) {
  // Any button can drag, which is why mouseReleaseEvent waits until none is held before it ends
  // the gesture.
  setAcceptedMouseButtons(Qt::AllButtons);
  setAcceptTouchEvents(true);
  setCursor(Qt::ArrowCursor);
}

void VideoGestureArea::setControls(FlightControls* controls) {
  if (_controls == controls) return;
  _controls = controls;
  emit controlsChanged();
}

void VideoGestureArea::setDragging(bool on) {
  if (on == _dragging) return;
  _dragging = on;
  setCursor(on ? Qt::ClosedHandCursor : Qt::ArrowCursor);
  emit draggingChanged();
}

// _startPoint stays fixed for the whole gesture, as the drag threshold is measured from it and a
// tap acts on it; _lastFocal moves on with each update.
void VideoGestureArea::scaleStart(QPointF focal) {
  _gesture = true;
  setDragging(false);
  _lastScale = 1.0;
  _startPoint = focal;
  _lastFocal = focal;
}

// Works on the step since the previous update. _lastFocal advances even while the threshold is not
// reached, so the camera does not jump when the drag begins: from x = 100 over 103 to 130, with
// only the last update crossing the threshold, the camera gets 27 px, not 30.
void VideoGestureArea::scaleUpdate(QPointF focal, double scale, int pointerCount) {
  const QPointF movement = focal - _lastFocal;
  _lastFocal = focal;
  if (!_dragging) {
    const QPointF delta = focal - _startPoint;
    if (fc::gestureBecomesDrag(delta.x(), delta.y(), scale)) setDragging(true);
    if (!_dragging) return;  // the movement below the threshold is not applied
  }
  CameraControlActor* camera = _controls ? _controls->cameraControl() : nullptr;
  const double vw = width(), vh = height();
  // Written as !(vw > 0) so that a NaN size is turned away along with zero and negative ones.
  if (!camera || !camera->isRunning() || !(vw > 0) || !(vh > 0)) return;
  if (pointerCount < 2) {
    const fc::CameraTurn turn = fc::dragCameraTurn(
        movement.x(), movement.y(), vw, vh, _controls->pictureSize(), camera->degPerPx(),
        CameraControlActor::fovZoom(camera->hfovDeg(), camera->zoom()),
        CameraControlActor::fovZoom(camera->vfovDeg(), camera->zoom()));
    camera->changeYaw(turn.yawDeg);
    camera->changePitch(turn.pitchDeg);
  } else {
    // zoomBy takes a factor relative to the last update, while scale counts from the start of the
    // gesture. Scales of 1.2 and then 1.5 give factors of 1.2 and 1.25, whose product is again
    // 1.5.
    const double r = scale / _lastScale;
    if (r > 0) camera->zoomBy(r);
  }
  _lastScale = scale;
}

// _dragging has to be read before it is cleared below, since it tells a tap from a drag.
// _mouseSeen is never set back, so after the first mouse press this tap branch stays closed and
// mousePress and mouseRelease decide about tracking.
void VideoGestureArea::scaleEnd() {
  if (!_gesture) return;
  _gesture = false;
  if (!_mouseSeen && !_dragging && _controls) {
    // A tap: stop tracking while the aircraft tracks, else track what lies under it.
    if (_controls->isTracking()) _controls->track(-1, -1);
    else trackAt(_startPoint);
  }
  setDragging(false);
  _lastScale = 1.0;
}

// For cancelled and lost grabs. With _gesture cleared, a scaleEnd that still follows returns at
// once and cannot turn the broken-off gesture into a tap.
void VideoGestureArea::endWithoutTap() {
  _gesture = false;
  _pointerCount = 0;
  setDragging(false);
  _lastScale = 1.0;
}

// Remembers one unpaired press. The press that completes a double-click clears the record, so a
// third quick press starts a new pair, and mouseRelease, which needs the record, does not stop the
// tracking this press has just asked for.
void VideoGestureArea::mousePress(QPointF position) {
  if (!_mouseSeen) {
    _mouseSeen = true;
    emit mouseSeenChanged();
  }
  const TimePoint now = _controls && _controls->clock() ? _controls->clock()->now() : Clock::system().now();
  if (_lastPressTime && _lastPressPosition) {
    const QPointF d = position - *_lastPressPosition;
    if (fc::isDoubleClick((now - *_lastPressTime).count(), d.x(), d.y())) {
      trackAt(position);
      _lastPressTime.reset();
      _lastPressPosition.reset();
      return;
    }
  }
  _lastPressTime = now;
  _lastPressPosition = position;
}

// A click without a drag stops tracking. Clearing the record keeps the next press from pairing
// with this one, so a quick double-click on a tracked target stops tracking and does not pick a
// new one.
void VideoGestureArea::mouseRelease() {
  if (!_dragging && _lastPressPosition && _controls && _controls->isTracking()) {
    _controls->track(-1, -1);
    _lastPressTime.reset();
    _lastPressPosition.reset();
  }
}

void VideoGestureArea::wheel(double dy) {
  CameraControlActor* camera = _controls ? _controls->cameraControl() : nullptr;
  if (camera && camera->isRunning()) camera->axisZoom(fc::wheelAxisZoom(dy));
}

// When the point maps to no picture pixel nothing is sent, and whatever is being tracked stays as
// it is.
void VideoGestureArea::trackAt(QPointF point) {
  if (!_controls) return;
  const std::optional<fc::TrackingPixel> pixel =
      fc::trackingPixel(point.x(), point.y(), width(), height(), _controls->pictureSize());
  if (pixel) _controls->track(pixel->x, pixel->y);
}

void VideoGestureArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  mousePress(event->position());
  // A second button pressed during a drag keeps the running gesture and its start point.
  if (!_gesture) scaleStart(event->position());
}

void VideoGestureArea::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // The fixed scale of 1 and single pointer keep a mouse drag in the turning branch of
  // scaleUpdate; it never zooms.
  if (_gesture) scaleUpdate(event->position(), 1.0, 1);
}

void VideoGestureArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->buttons() != Qt::NoButton) return;  // another button is still held
  // The release is seen before the gesture ends: dragging still tells whether it moved.
  mouseRelease();
  scaleEnd();
}

void VideoGestureArea::mouseUngrabEvent() { endWithoutTap(); }

// Reduces the points to a centroid and a span, their mean distance from it. Fingers at x = 100 and
// 300 give centroid 200 and span 100; spread to 50 and 350 the span is 150, a scale of 1.5.
void VideoGestureArea::touchEvent(QTouchEvent* event) {
  event->accept();
  if (event->type() == QEvent::TouchCancel) {
    endWithoutTap();
    return;
  }
  QPointF centroid;
  int count = 0;
  for (const QEventPoint& p : event->points()) {
    // A lifted point is still listed in the event that reports its release, and must not pull on
    // the centroid or the count.
    if (p.state() == QEventPoint::Released) continue;
    centroid += p.position();
    ++count;
  }
  if (count == 0) {
    _pointerCount = 0;
    scaleEnd();
    return;
  }
  centroid /= count;
  double span = 0;
  for (const QEventPoint& p : event->points()) {
    if (p.state() == QEventPoint::Released) continue;
    span += std::hypot(p.position().x() - centroid.x(), p.position().y() - centroid.y());
  }
  span /= count;
  if (!_gesture) {
    scaleStart(centroid);
    _pointerCount = count;
    _baseSpan = span;
    return;
  }
  if (count != _pointerCount) {
    // A pointer came or went: the scale goes on from where it was, the focal point from
    // the new centroid.
    _pointerCount = count;
    // Chosen so that span / _baseSpan equals _lastScale right now. At scale 1.5 with a new span of
    // 90 the base becomes 60; a later span of 120 gives scale 2, so no zoom jump comes from the
    // change of fingers.
    _baseSpan = span > 0 ? span / _lastScale : 0;
    _lastFocal = centroid;
    return;
  }
  // One finger has no span, so its scale is held at 1.
  const double scale = count >= 2 && _baseSpan > 0 ? span / _baseSpan : 1.0;
  scaleUpdate(centroid, scale, count);
}

void VideoGestureArea::touchUngrabEvent() { endWithoutTap(); }

void VideoGestureArea::wheelEvent(QWheelEvent* event) {
  event->accept();
  wheel(fc::wheelScrollDy(event->pixelDelta().y(), event->angleDelta().y(),
                          QGuiApplication::styleHints()->wheelScrollLines()));
}

// --- JoystickArea ------------------------------------------------------------------------------

JoystickArea::JoystickArea(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
}

// The release belongs here because the itemChange override is no longer reached once the base
// destructor runs. let() is avoided as it would also emit heldChanged from an item being
// destroyed.
JoystickArea::~JoystickArea() {
  // Destroyed mid-drag (a pushed page destroys the screen): the stick is centred at once.
  if (held() && _stick) _stick->release();
}

void JoystickArea::setStick(StickControl* stick) {
  if (_stick == stick) return;
  // This has to come before the assignment so that the release reaches the old stick. It also
  // drops the holding pointers, so the new stick moves only after a fresh press.
  let();  // the old stick must not keep the values of a drag it no longer sees
  _stick = stick;
  emit stickChanged();
}

// heldChanged follows the mouse and touch holds combined: if the mouse presses and then a finger,
// only the first emits, and later only the lift of the last one does.
void JoystickArea::press(bool mouse, std::optional<int> touchId) {
  const bool was = held();
  if (mouse) _mouseHeld = true;
  if (touchId) _touchId = touchId;
  if (!was && held()) emit heldChanged();
}

void JoystickArea::lift(bool mouse) {
  const bool was = held();
  if (mouse) _mouseHeld = false;
  else _touchId.reset();
  if (!was) return;
  // The lifted pointer's offset must not stay: the knob goes to the centre, and a pointer
  // still holding the stick moves it again with its next move.
  if (_stick) _stick->release();
  if (!held()) emit heldChanged();
}

// Clears both holds before releasing, so later move, release or ungrab events of those pointers
// fail their checks and do nothing.
void JoystickArea::let() {
  const bool was = held();
  _mouseHeld = false;
  _touchId.reset();
  if (!was) return;
  if (_stick) _stick->release();
  emit heldChanged();
}

void JoystickArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  press(true, std::nullopt);  // nothing is sent on the press: the knob jumps with the first move
}

void JoystickArea::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (_mouseHeld && _stick) _stick->move(event->position().x(), event->position().y());
}

void JoystickArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (_mouseHeld) lift(true);
}

void JoystickArea::mouseUngrabEvent() {
  // An ungrab that follows a handled release finds _mouseHeld already false, so the stick is not
  // released twice.
  if (_mouseHeld) lift(true);
}

void JoystickArea::touchEvent(QTouchEvent* event) {
  event->accept();
  if (event->type() == QEvent::TouchCancel) {
    if (_touchId) lift(false);
    return;
  }
  for (const QEventPoint& p : event->points()) {
    // Only a point that goes down here is adopted, and only while no other touch holds the stick;
    // further fingers are skipped by the id check below.
    if (!_touchId && p.state() == QEventPoint::Pressed) {
      press(false, p.id());
      continue;
    }
    if (!_touchId || p.id() != *_touchId) continue;
    if (p.state() == QEventPoint::Released) {
      lift(false);
    } else if (p.state() == QEventPoint::Updated && _stick) {
      _stick->move(p.position().x(), p.position().y());
    }
  }
}

void JoystickArea::touchUngrabEvent() {
  if (_touchId) lift(false);
}

void JoystickArea::itemChange(ItemChange change, const ItemChangeData& value) {
  // Out of the window no release can reach the area any more, and Qt sends it no ungrab.
  const bool gone = (change == ItemSceneChange && value.window == nullptr) ||
                    (change == ItemVisibleHasChanged && !value.boolValue) ||
                    (change == ItemEnabledHasChanged && !value.boolValue);
  if (gone) let();
  QQuickItem::itemChange(change, value);
}

// --- PressArea ---------------------------------------------------------------------------------

PressArea::PressArea(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
}

void PressArea::setPressed(bool on) {
  if (on == _pressed) return;
  _pressed = on;
  emit pressedChanged();
}

// _pointer and _pressed are separate on purpose: the first says who owns the press, the second
// whether it can still activate.
void PressArea::begin(Pointer pointer, int touchId) {
  _pointer = pointer;
  _touchId = touchId;
  setPressed(true);
}

void PressArea::moved(QPointF position) {
  // Off the area the press is cancelled for good; coming back does not revive it.
  if (!contains(position)) setPressed(false);
}

// The tap is judged before end(), which clears _pressed. The signal comes last because its handler
// may remove this item, so no member may be touched after it.
void PressArea::released(QPointF position) {
  const bool tap = _pressed && contains(position);
  end();
  if (tap) emit activated();
}

void PressArea::end() {
  _pointer = Pointer::none;
  _touchId = -1;
  setPressed(false);
}

void PressArea::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Both times are kept even if a touch owns the area, since mouseDoubleClickEvent needs the press
  // before the latest one.
  _previousMousePressMs = _mousePressMs;
  _mousePressMs = event->timestamp();
  if (_pointer == Pointer::none) begin(Pointer::mouse, -1);
}

void PressArea::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // The double-click comes with its second press, which the window system paired with a
  // press at most the double-click interval before: unless that one was on this area too,
  // the gesture began elsewhere (on the button this one replaced).
  const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  // The double-click arrives after its own press, so _previousMousePressMs is the candidate for
  // the first press. With an interval of 400 ms and a double-click at 1250, an earlier press here
  // at 1000 pairs, while one at 200 or none at all ends the press, and its release activates
  // nothing. The >= test keeps the unsigned subtraction from wrapping round.
  const bool pairedHere = _previousMousePressMs && event->timestamp() >= *_previousMousePressMs &&
                          event->timestamp() - *_previousMousePressMs <= interval;
  if (_pointer == Pointer::mouse && !pairedHere) end();
}

void PressArea::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (_pointer == Pointer::mouse) moved(event->position());
}

void PressArea::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (_pointer == Pointer::mouse) released(event->position());
}

void PressArea::mouseUngrabEvent() {
  if (_pointer == Pointer::mouse) end();
}

void PressArea::touchEvent(QTouchEvent* event) {
  event->accept();
  if (event->type() == QEvent::TouchCancel) {
    if (_pointer == Pointer::touch) end();
    return;
  }
  TouchPressLog* log = TouchPressLog::of(window());
  for (const QEventPoint& p : event->points()) {
    if (_pointer == Pointer::none && p.state() == QEventPoint::Pressed) {
      // The second tap of a double tap begun elsewhere (on the button this one replaced)
      // presses nothing; the point stays this area's, so it reaches nothing else either.
      if (log && log->pairedElsewhere(this, p.scenePosition(), event->timestamp())) continue;
      if (log) log->takenBy(this);
      begin(Pointer::touch, p.id());
      continue;
    }
    if (_pointer != Pointer::touch || p.id() != _touchId) continue;
    if (p.state() == QEventPoint::Released) {
      released(p.position());
      return;  // activated may have removed this item
    }
    if (p.state() == QEventPoint::Updated) moved(p.position());
  }
}

void PressArea::touchUngrabEvent() {
  if (_pointer == Pointer::touch) end();
}

void PressArea::itemChange(ItemChange change, const ItemChangeData& value) {
  // The window's log exists before the first tap any area of it can be given.
  if (change == ItemSceneChange && value.window) TouchPressLog::of(value.window);
  QQuickItem::itemChange(change, value);
}

// --- ArtificialHorizon ---------------------------------------------------------------------------

ArtificialHorizon::ArtificialHorizon(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// attitudeChanged reports every new value, even one too small to cause a repaint.
void ArtificialHorizon::setPitchDeg(double deg) {
  if (deg == _pitchDeg) return;
  _pitchDeg = deg;
  emit attitudeChanged();
  redrawIfMoved();
}

void ArtificialHorizon::setRollDeg(double deg) {
  if (deg == _rollDeg) return;
  _rollDeg = deg;
  emit attitudeChanged();
  redrawIfMoved();
}

void ArtificialHorizon::redrawIfMoved() {
  if (fc::horizonMovePx(_drawnPitchDeg, _drawnRollDeg, _pitchDeg, _rollDeg) < fc::kHorizonMinimumMovePx) return;
  _drawnPitchDeg = _pitchDeg;
  _drawnRollDeg = _rollDeg;
  update();
}

// Uses the drawn attitude rather than the latest one, so a repaint for another reason, such as a
// resize, still shows what redrawIfMoved compares against.
void ArtificialHorizon::paint(QPainter* painter) {
  ++_paints;
  painter->setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2, height() / 2);
  const double y = fc::horizonLineOffset(_drawnPitchDeg);
  const double half = fc::kHorizonHalfLength;
  const double tick = fc::kHorizonTick;

  painter->save();
  // Moving the origin first makes the rotation turn about the item's centre. QPainter rotates
  // clockwise for positive angles, so a positive roll tilts the line anticlockwise, and the pitch
  // offset y then shifts it along the tilted axis.
  painter->translate(centre);
  painter->rotate(-_drawnRollDeg);
  painter->setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
  painter->drawLine(QPointF(-half, y), QPointF(half, y));
  painter->drawLine(QPointF(-half, y), QPointF(-half, y + tick));
  painter->drawLine(QPointF(half, y), QPointF(half, y + tick));
  // Drops the rotation, so the crosshair below stays level whatever the roll.
  painter->restore();

  const QColor orange(0xFF, 0x6B, 0x00);
  painter->setPen(QPen(orange, 2, Qt::SolidLine, Qt::FlatCap));
  painter->setBrush(orange);
  painter->drawEllipse(centre, 2, 2);
  painter->setBrush(Qt::NoBrush);
  const double cx = centre.x(), cy = centre.y();
  painter->drawLine(QPointF(cx - 20, cy), QPointF(cx - 5, cy));
  painter->drawLine(QPointF(cx + 5, cy), QPointF(cx + 20, cy));
  painter->drawLine(QPointF(cx - 20, cy), QPointF(cx - 20, cy - tick));
  painter->drawLine(QPointF(cx + 20, cy), QPointF(cx + 20, cy - tick));
}
