/*
 * Turns mouse, touch and wheel input into camera changes and taps, and hosts the map's layers as
 * child items. Mouse events and single-finger touches share one path, from pointerPress through
 * pointerMove to pointerRelease, while two fingers drive a separate pinch state. A camera change
 * is announced with cameraChanged, and gestures and direct moves also send a mapEvent naming their
 * source. While double-tap gestures may follow, a tap is held on a timer and is either reported
 * late or dropped when the second tap comes.
 */
#include "kelvane/map_view/map_canvas.h"

#include <cmath>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRectangleNode>
#include <QStyleHints>

#include "kelvane/map_view/map_layers.h"

// Generated with the module's type registrations.
void qml_register_types_Kelvane_MapView();

namespace mapview {

void registerMapViewQmlTypes() {
  // The static initialiser runs once, even with several threads calling, so repeated calls
  // register nothing again.
  static const bool registered = (qml_register_types_Kelvane_MapView(), true);
  (void)registered;
}

namespace {

double dragDistance() { return QGuiApplication::styleHints()->startDragDistance(); }

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

Millis doubleTapInterval() { return Millis(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

}  // namespace

MapCanvas::MapCanvas(QQuickItem* parent)
    : QQuickItem(parent), _clock(&Clock::system()), _camera({0, 0}, ZoomLimits{}.minZoom, ZoomLimits{}) {
  // Without this flag the scene graph would not call updatePaintNode and the background would not
  // be drawn.
  setFlag(ItemHasContents, true);
  setClip(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setAcceptTouchEvents(true);
}

// The timer's callback captures this, so it goes first, while the members it uses still exist.
MapCanvas::~MapCanvas() { _pendingTapTimer.reset(); }

void MapCanvas::setClock(Clock& clock) {
  if (_clock == &clock) return;
  // Just the address is kept, so the clock must outlive its use here. A held tap waits a full
  // interval again, not the rest of the old one.
  _clock = &clock;
  // A held tap keeps its place but waits on the new clock.
  if (_pendingTap) _pendingTapTimer = _clock->singleShot(doubleTapInterval(), [this] { emitPendingTap(); });
}

void MapCanvas::setMinZoom(double zoom) {
  if (zoom == minZoom()) return;
  const double before = _camera.zoom();
  // The maximum is raised along with a larger minimum so the limits never cross: setting 25 on
  // 0..22 gives 25..25.
  _camera.setLimits({zoom, std::max(zoom, maxZoom())});
  emit zoomLimitsChanged();
  // The camera is reported only if the new limits pushed the zoom, as when zoom 3 meets a minimum
  // of 5.
  if (_camera.zoom() != before) emit cameraChanged();
}

void MapCanvas::setMaxZoom(double zoom) {
  if (zoom == maxZoom()) return;
  const double before = _camera.zoom();
  // Mirrors setMinZoom: a maximum below the current minimum pulls the minimum down with it.
  _camera.setLimits({std::min(zoom, minZoom()), zoom});
  emit zoomLimitsChanged();
  if (_camera.zoom() != before) emit cameraChanged();
}

void MapCanvas::setGestures(Gestures gestures) {
  if (gestures == _gestures) return;
  _gestures = gestures;
  // A running pinch is forgotten once neither pinch gesture is allowed, so enabling one again
  // later starts from a fresh baseline.
  if (!(_gestures & (PinchMove | PinchZoom))) _pinch = {};
  if (!holdsTaps()) {
    _pointer.doubleTap = false;
    emitPendingTap();  // no second tap can come now
  }
  emit gesturesChanged();
}

void MapCanvas::setTapEnabled(bool enabled) {
  if (enabled == _tapEnabled) return;
  _tapEnabled = enabled;
  // A held tap is thrown away unreported here, whereas losing the double-tap gestures in
  // setGestures reports it at once.
  if (!_tapEnabled) dropPendingTap();
  emit tapEnabledChanged();
}

void MapCanvas::setBackgroundColor(const QColor& color) {
  if (color == _background) return;
  _background = color;
  update();
  emit backgroundColorChanged();
}

void MapCanvas::move(LatLng centre, double zoom, MapEventSource source) {
  _camera.move(centre, zoom);
  emit cameraChanged();
  emit mapEvent(source);
}

void MapCanvas::fit(const LatLngBounds& bounds, double paddingPx) {
  _camera.fit(bounds, paddingPx);
  emit cameraChanged();
  emit mapEvent(MapEventSource::FitCall);
}

void MapCanvas::moveTo(double latitude, double longitude, double zoom) { move({latitude, longitude}, zoom); }

void MapCanvas::fitBounds(double south, double west, double north, double east, double paddingPx) {
  fit({{south, west}, {north, east}}, paddingPx);
}

QPointF MapCanvas::screenPointOf(double latitude, double longitude) const {
  const ScreenPoint p = _camera.toScreen({latitude, longitude});
  return {p.x, p.y};
}

void MapCanvas::addLayer(MapLayer* layer) {
  if (!layer) return;
  // A layer that already has a QObject parent keeps that owner; otherwise the canvas takes it and
  // deletes it.
  if (!layer->parent()) layer->setParent(this);
  layer->setParentItem(this);
  const auto children = childItems();
  // stackAfter works among siblings, so it has to follow setParentItem. Adding a layer that is
  // already a child brings it to the top.
  if (!children.isEmpty() && children.last() != layer) layer->stackAfter(children.last());
}

QList<MapLayer*> MapCanvas::layers() const {
  QList<MapLayer*> out;
  // Child order is stacking order, so the list runs from the bottom layer to the top one.
  for (QQuickItem* child : childItems()) {
    if (auto* layer = qobject_cast<MapLayer*>(child)) out.push_back(layer);
  }
  return out;
}

void MapCanvas::layOutLayer(QQuickItem* item) {
  if (!qobject_cast<MapLayer*>(item)) return;
  item->setPosition({0, 0});
  item->setSize(size());
}

QSGNode* MapCanvas::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The cast holds because this method returns no other node type. The node is made on the first
  // call, or after the scene graph dropped it, and reused otherwise.
  auto* node = static_cast<QSGRectangleNode*>(old);
  if (!node) node = window()->createRectangleNode();
  node->setRect(boundingRect());
  node->setColor(_background);
  return node;
}

void MapCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // The camera works in the item's own coordinates, so moving the canvas without resizing it
  // changes nothing.
  if (newGeometry.size() == oldGeometry.size()) return;
  _camera.setViewport({newGeometry.width(), newGeometry.height()});
  for (QQuickItem* child : childItems()) layOutLayer(child);
  update();
  emit cameraChanged();
}

void MapCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Covers layers declared as children as well as those passed to addLayer, so both fill the
  // canvas from the start.
  if (change == ItemChildAddedChange) layOutLayer(value.item);
  if (change == ItemSceneChange) {
    // The old window's frames must no longer reset the flag once the canvas has left it; the new
    // window is null when it leaves without joining another.
    QObject::disconnect(_syncConnection);
    // Each frame's making starts afresh; on the thread that synchronises, as the layers'.
    if (value.window) {
      // The GUI thread is blocked while this signal is sent, so the plain bool needs no lock. A
      // queued call would reach it too late for the frame being made.
      _syncConnection = connect(
          value.window, &QQuickWindow::beforeSynchronizing, this, [this] { _makingStarted = false; },
          Qt::DirectConnection);
    }
  }
}

// Shares one time budget per frame among the callers. The first always gets true and starts the
// clock, so work advances even if a single shape takes longer than the budget. Time is checked
// before a shape is made, so a frame can overrun by the last one.
bool MapCanvas::mayMakeShapes() {
  if (!_makingStarted) {
    _makingStarted = true;
    _making.start();
    return true;
  }
  return _making.elapsed() < kShapeMakingPerFrameMs;
}

// --- Pointer gestures ---------------------------------------------------------------

void MapCanvas::resetPointer() { _pointer = {}; }

void MapCanvas::pointerPress(QPointF pos) {
  // The double-tap mark survives the reset, so a press arriving after it does not turn the gesture
  // back into a plain one.
  const bool doubleTap = _pointer.doubleTap;
  _pointer = {};
  _pointer.down = true;
  _pointer.doubleTap = doubleTap;
  _pointer.pressPos = _pointer.lastPos = pos;
  _pointer.doubleTapStartZoom = _camera.zoom();
}

void MapCanvas::pointerDoubleTap(QPointF pos) {
  if (!holdsTaps()) return;
  dropPendingTap();  // the first tap of the two was the start of this gesture
  // Works whether or not the second press was delivered first: if the pointer is already down, its
  // press position is kept.
  if (!_pointer.down) pointerPress(pos);
  _pointer.doubleTap = true;
  _pointer.doubleTapStartZoom = _camera.zoom();
}

void MapCanvas::pointerMove(QPointF pos) {
  if (!_pointer.down) return;
  // Small jitter leaves lastPos at the press, so the first move that counts pans the whole
  // distance from there. Once moved is set the threshold no longer applies, even back near the
  // start.
  if (!_pointer.moved && distance(pos, _pointer.pressPos) < dragDistance()) return;
  _pointer.moved = true;
  if (_pointer.doubleTap) {
    if (_gestures & DoubleTapDragZoom) {
      // Measured from the press and added to the starting zoom, not accumulated, so dragging back
      // restores the zoom. 50 px down adds half of kDoubleTapDragZoomPer100Px.
      const double dz = (pos.y() - _pointer.pressPos.y()) / 100.0 * kDoubleTapDragZoomPer100Px;
      const ScreenPoint focus{_pointer.pressPos.x(), _pointer.pressPos.y()};
      _camera.zoomAround(_pointer.doubleTapStartZoom + dz, focus);
      emit cameraChanged();
      emit mapEvent(MapEventSource::DoubleTapDragZoom);
    }
  } else if (_gestures & Drag) {
    _camera.panBy(pos.x() - _pointer.lastPos.x(), pos.y() - _pointer.lastPos.y());
    emit cameraChanged();
    emit mapEvent(MapEventSource::Drag);
  }
  _pointer.lastPos = pos;
}

void MapCanvas::pointerRelease(QPointF pos) {
  if (!_pointer.down) return;
  // The state is copied and cleared before any signal goes out, so a slot that calls back in finds
  // no gesture in progress.
  const Pointer was = _pointer;
  resetPointer();
  // A drag ends without a tap, even when the gesture it belonged to is switched off.
  if (was.moved) return;
  if (was.doubleTap) {
    if (_gestures & DoubleTapZoom) {
      _camera.zoomAround(_camera.zoom() + 1, {pos.x(), pos.y()});
      emit cameraChanged();
      emit mapEvent(MapEventSource::DoubleTapZoom);
    }
    return;
  }
  tapAt(pos);
}

void MapCanvas::tapAt(QPointF pos) {
  emitPendingTap();  // an earlier tap that no second one followed comes first
  if (!_tapEnabled) return;
  // The position is fixed now, so a tap reported later still names the place touched even if the
  // camera has moved meanwhile.
  const LatLng at = _camera.toLatLng({pos.x(), pos.y()});
  if (!holdsTaps()) {
    emit tapped(at.latitude, at.longitude);
    return;
  }
  _pendingTap = at;
  _pendingTapTimer = _clock->singleShot(doubleTapInterval(), [this] { emitPendingTap(); });
}

void MapCanvas::emitPendingTap() {
  if (!_pendingTap) return;
  const LatLng at = *_pendingTap;
  // Cleared before the signal, so a slot that leads back here cannot report the same tap twice.
  dropPendingTap();
  emit tapped(at.latitude, at.longitude);
}

void MapCanvas::dropPendingTap() {
  _pendingTap.reset();
  if (_pendingTapTimer) _pendingTapTimer->cancel();
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
  pointerPress(event->position());
  // Accepting the press makes this item the mouse grabber, which brings it the moves and the
  // release.
  event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
  pointerMove(event->position());
  event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
  pointerRelease(event->position());
  event->accept();
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  pointerDoubleTap(event->position());
  event->accept();
}

// Losing the grab abandons the gesture without reporting a tap.
void MapCanvas::mouseUngrabEvent() { resetPointer(); }

void MapCanvas::touchEvent(QTouchEvent* event) {
  const auto& points = event->points();
  if (points.size() >= 2 && (_gestures & (PinchMove | PinchZoom))) {
    resetPointer();  // a second finger ends any one-finger gesture, and the tap
    _lastTouchTap = {};
    const QPointF a = points[0].position();
    const QPointF b = points[1].position();
    const QPointF centre = (a + b) / 2;
    const double d = distance(a, b);
    if (!_pinch.active) {
      // The first two-finger event only records the baseline; the camera starts to follow from the
      // next one.
      _pinch = {true, centre, centre, d, _camera.zoom()};
    } else {
      const bool moves = _gestures & PinchMove;
      if (moves) _camera.panBy(centre.x() - _pinch.lastCentre.x(), centre.y() - _pinch.lastCentre.y());
      // Fingers going from 100 to 200 px apart add one zoom level, and to 50 px take one away. A
      // zero distance would make the logarithm infinite or undefined, so it is skipped.
      if ((_gestures & PinchZoom) && _pinch.startDistance > 0 && d > 0) {
        // With panning on, the zoom centres on the fingers where they are now; with it off, on
        // where the pinch began, so the map does not slide.
        const QPointF focus = moves ? centre : _pinch.startCentre;
        _camera.zoomAround(_pinch.startZoom + std::log2(d / _pinch.startDistance), {focus.x(), focus.y()});
      }
      _pinch.lastCentre = centre;
      emit cameraChanged();
      emit mapEvent(MapEventSource::Pinch);
    }
  } else if (points.size() == 1 && !_pinch.active) {
    // A finger left over from a pinch does not get here while _pinch is active, so it cannot start
    // a drag or a tap.
    const QEventPoint& p = points[0];
    switch (p.state()) {
      case QEventPoint::Pressed: {
        const QStyleHints* hints = QGuiApplication::styleHints();
        // Time runs from the first tap's release to this press: with a 400 ms interval, 350 ms
        // counts as a double tap and 450 does not. The two must also be close together.
        const bool second = _lastTouchTap.valid &&
                            event->timestamp() - _lastTouchTap.timestampMs <=
                                static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
                            distance(p.position(), _lastTouchTap.pos) <= hints->mouseDoubleClickDistance();
        _lastTouchTap = {};
        pointerPress(p.position());
        if (second) pointerDoubleTap(p.position());
        break;
      }
      case QEventPoint::Updated: pointerMove(p.position()); break;
      case QEventPoint::Released:
        // A plain tap may be the first of a double tap.
        if (_pointer.down && !_pointer.moved && !_pointer.doubleTap) {
          // Recorded before pointerRelease, which clears the state tested here.
          _lastTouchTap = {true, p.position(), event->timestamp()};
        }
        pointerRelease(p.position());
        break;
      default: break;
    }
  }
  if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
    _pinch = {};
    // A cancelled touch ends with no tap, unlike a release, which the switch above has already
    // handled.
    if (event->type() == QEvent::TouchCancel) resetPointer();
  }
  event->accept();
}

// Also called when the last finger lifts: the last tap stays, for a double tap.
void MapCanvas::touchUngrabEvent() {
  _pinch = {};
  resetPointer();
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
  if (!(_gestures & ScrollWheelZoom) || event->angleDelta().y() == 0) {
    // An ignored event goes on to the items underneath, so the wheel can still scroll something
    // else.
    event->ignore();
    return;
  }
  // 120 units are one notch of a common wheel; a finer device sending 60 zooms by half a notch.
  const double dz = event->angleDelta().y() / 120.0 * kWheelZoomPerNotch;
  _camera.zoomAround(_camera.zoom() + dz, {event->position().x(), event->position().y()});
  emit cameraChanged();
  emit mapEvent(MapEventSource::ScrollWheel);
  event->accept();
}

}  // namespace mapview
