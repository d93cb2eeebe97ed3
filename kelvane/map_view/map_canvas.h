#pragma once
// MapCanvas: the station's tiled map view, a Qt Quick item (QML: Kelvane.MapView 1.0).
//
// Camera: a MapCamera (spherical Mercator, 256 px tiles, no rotation) sized to the item.
// move(), fit(), toScreen() and toLatLng() work on it; every change emits cameraChanged()
// and mapEvent(source), the source saying what moved it (a call, a drag, the wheel...),
// so that a screen can react to one kind, e.g. recentre after a wheel zoom. The zoom
// limits are the camera's (0 to 22) until minZoom and maxZoom are set.
//
// Layers: the MapLayer items among the canvas's children, bottom to top in their stacking
// order (QML child order, or addLayer() in C++). Each fills the canvas and is redrawn when
// the camera or its own data changes. Where no layer draws, the canvas shows its
// background colour (0xFFE0E0E0 unless set).
//
// Gestures: the enabled set is a flag set; whatever is not in it does nothing. There is
// no fling and no rotation. A press released without moving past the drag distance is a
// tap: tapped(latitude, longitude) is emitted when taps are enabled, whatever the
// gestures. Mouse, touch and wheel events of the item itself are used; layer items take
// no input, so marker items that want input (drag handles) take it before the canvas.
// With touch, a second tap within the platform's double-click time and distance of the
// first is the double tap. While a double-tap gesture is enabled a tap is held for the
// double-click time (on the injected clock) and emitted only when no second tap follows:
// a double tap zooms and is never also a tap. Without those gestures a tap is emitted at
// its release. A pinch with pinch move follows the fingers' centre and zooms
// about it; without pinch move it zooms about the centre where the fingers came down.
//
// Everything runs on the GUI thread; the scene graph reads the layers while that thread
// is blocked for the frame.

#include <optional>

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "common/time/monotonic_clock.h"
#include "kelvane/map_view/map_camera.h"

namespace mapview {

class MapLayer;

// Registers the QML module Kelvane.MapView (MapCanvas and the layers) with the QML type
// system; the library is static, so a program that loads QML using it calls this once
// before. Repeated calls do nothing.
void registerMapViewQmlTypes();

inline constexpr QRgb kMapBackground = 0xFFE0E0E0;
// Zoom levels per wheel notch (120 units of angle delta).
inline constexpr double kWheelZoomPerNotch = 0.5;
// Zoom levels per 100 px of vertical drag after a double tap (down zooms in).
inline constexpr double kDoubleTapDragZoomPer100Px = 1.0;
// The time a frame spends making new shapes of the layers before it leaves the rest to
// the next frames.
inline constexpr qint64 kShapeMakingPerFrameMs = 10;

class MapCanvas : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double latitude READ latitude NOTIFY cameraChanged)
  Q_PROPERTY(double longitude READ longitude NOTIFY cameraChanged)
  Q_PROPERTY(double zoom READ zoom NOTIFY cameraChanged)
  Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY zoomLimitsChanged)
  Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY zoomLimitsChanged)
  Q_PROPERTY(Gestures gestures READ gestures WRITE setGestures NOTIFY gesturesChanged)
  Q_PROPERTY(bool tapEnabled READ tapEnabled WRITE setTapEnabled NOTIFY tapEnabledChanged)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)

 public:
  enum Gesture {
    NoGesture = 0,
    Drag = 0x01,
    PinchMove = 0x02,
    PinchZoom = 0x04,
    DoubleTapZoom = 0x08,
    DoubleTapDragZoom = 0x10,
    ScrollWheelZoom = 0x20,
    AllGestures = 0x3F,
  };
  Q_DECLARE_FLAGS(Gestures, Gesture)
  Q_FLAG(Gestures)

  // What moved the camera.
  enum class MapEventSource { MoveCall, FitCall, Drag, Pinch, DoubleTapZoom, DoubleTapDragZoom, ScrollWheel };
  Q_ENUM(MapEventSource)

  explicit MapCanvas(QQuickItem* parent = nullptr);
  ~MapCanvas() override;

  // The clock of the held tap; the system clock unless set. It must outlive the canvas.
  void setClock(Clock& clock);
  // A tap is held, waiting to see whether a second one makes it a double tap.
  bool tapPending() const { return _pendingTap.has_value(); }

  const MapCamera& camera() const { return _camera; }
  double latitude() const { return _camera.centre().latitude; }
  double longitude() const { return _camera.centre().longitude; }
  double zoom() const { return _camera.zoom(); }
  double minZoom() const { return _camera.limits().minZoom; }
  double maxZoom() const { return _camera.limits().maxZoom; }
  void setMinZoom(double zoom);
  void setMaxZoom(double zoom);
  Gestures gestures() const { return _gestures; }
  // Ends a gesture in progress that the new set no longer allows.
  void setGestures(Gestures gestures);
  bool tapEnabled() const { return _tapEnabled; }
  void setTapEnabled(bool enabled);
  QColor backgroundColor() const { return _background; }
  void setBackgroundColor(const QColor& color);

  // Camera operations; the zoom is kept inside the limits.
  void move(LatLng centre, double zoom, MapEventSource source = MapEventSource::MoveCall);
  void fit(const LatLngBounds& bounds, double paddingPx);
  ScreenPoint toScreen(const LatLng& position) const { return _camera.toScreen(position); }
  LatLng toLatLng(const ScreenPoint& screen) const { return _camera.toLatLng(screen); }

  // The same for QML, in degrees and item pixels.
  Q_INVOKABLE void moveTo(double latitude, double longitude, double zoom);
  Q_INVOKABLE void fitBounds(double south, double west, double north, double east, double paddingPx);
  Q_INVOKABLE QPointF screenPointOf(double latitude, double longitude) const;

  // Whether a layer may make one more of its shapes (ShapeSet) in the frame being built:
  // the first always, more while the frame's making has taken less than
  // kShapeMakingPerFrameMs, so that a frame meeting thousands of new shapes stays short
  // and the next frames make the rest. The scene graph's thread, while it synchronises.
  bool mayMakeShapes();

  // Puts a layer on top of the others. The canvas becomes its parent item, and its owner
  // when it has none.
  void addLayer(MapLayer* layer);
  // The layers, bottom to top.
  QList<MapLayer*> layers() const;

 signals:
  void cameraChanged();
  void mapEvent(mapview::MapCanvas::MapEventSource source);
  void tapped(double latitude, double longitude);
  void zoomLimitsChanged();
  void gesturesChanged();
  void tapEnabledChanged();
  void backgroundColorChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void touchEvent(QTouchEvent* event) override;
  void touchUngrabEvent() override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void layOutLayer(QQuickItem* item);
  void pointerPress(QPointF pos);
  void pointerMove(QPointF pos);
  void pointerRelease(QPointF pos);
  void pointerDoubleTap(QPointF pos);
  void resetPointer();
  bool holdsTaps() const { return _gestures & (DoubleTapZoom | DoubleTapDragZoom); }
  void tapAt(QPointF pos);
  void emitPendingTap();
  void dropPendingTap();

  Clock* _clock;
  MapCamera _camera;
  // A tap waiting for the double-click time to pass without a second tap.
  std::optional<LatLng> _pendingTap;
  Timer _pendingTapTimer;
  Gestures _gestures = AllGestures;
  bool _tapEnabled = true;
  QColor _background = QColor::fromRgba(kMapBackground);
  // This frame's making of shapes: started, and since when.
  bool _makingStarted = false;
  QElapsedTimer _making;
  QMetaObject::Connection _syncConnection;

  // The one-pointer gesture in progress.
  struct Pointer {
    bool down = false;
    bool moved = false;       // past the drag distance: no longer a tap
    bool doubleTap = false;   // the second press of a double tap
    QPointF pressPos;
    QPointF lastPos;
    double doubleTapStartZoom = 0;
  } _pointer;
  // The last one-finger touch tap, which a second one close by in time and place makes a
  // double tap (touch has no double-click event of its own). Times are the events' own.
  struct TouchTap {
    bool valid = false;
    QPointF pos;
    quint64 timestampMs = 0;
  } _lastTouchTap;
  // The two-finger gesture in progress.
  struct Pinch {
    bool active = false;
    QPointF startCentre;
    QPointF lastCentre;
    double startDistance = 0;
    double startZoom = 0;
  } _pinch;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MapCanvas::Gestures)

}  // namespace mapview
