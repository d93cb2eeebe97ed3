#pragma once
// The map area's own Qt Quick items: the aircraft arrow and the geo-fence handle layers.

#include <array>

#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "kelvane/map_view/map_layers.h"

namespace maparea {

class MapViewState;

// Registers Kelvane.Map (and Kelvane.MapView, which it uses); once before loading QML.
void registerMapAreaQmlTypes();

// The arrow's four corners on a w x h canvas (tip, left rear, notch, right rear), shifted
// so that the arrow's centroid lies at the canvas centre and it turns about it.
std::array<QPointF, 4> droneArrowPoints(double width, double height);

// The aircraft arrow: filled blue (0xFF0066FF), outlined white 2 px; no state of its own.
// The marker item rotates it by the heading.
class DroneMarkerPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit DroneMarkerPainter(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;
};

// A geo-fence handle layer: a marker layer whose handles (placed by the fence drawing
// layers) report their drags to the map's state. Empty until those layers fill it.
class GeoFenceHandleLayer : public mapview::MapMarkerLayer {
  Q_OBJECT
  Q_MOC_INCLUDE("map_view_state.h")
  QML_ELEMENT
  Q_PROPERTY(maparea::MapViewState* mapState READ mapState WRITE setMapState NOTIFY mapStateChanged)
  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)

 public:
  enum Kind { EditingVertices, CirclePendingCenter, CircleEditingMarkers };
  Q_ENUM(Kind)

  explicit GeoFenceHandleLayer(QQuickItem* parent = nullptr);
  MapViewState* mapState() const { return _state; }
  void setMapState(MapViewState* state);
  Kind kind() const { return _kind; }
  void setKind(Kind kind);

  // The handles' callbacks: a hold starts or ends, a handle moved by (dx, dy) pixels, a
  // handle was tapped. `handle` is the vertex index (EditingVertices) or 0 centre /
  // 1 radius (CircleEditingMarkers); ignored for the pending centre. A tap on a vertex
  // handle removes that vertex from the fence being edited; a tap on a circle's handle
  // does nothing.
  Q_INVOKABLE void dragging(bool on);
  Q_INVOKABLE void moved(int handle, double dx, double dy);
  Q_INVOKABLE void tapped(int handle);

 signals:
  void mapStateChanged();
  void kindChanged();

 private:
  QPointer<MapViewState> _state;
  Kind _kind = EditingVertices;
};

}  // namespace maparea

#include "kelvane/app/map/map_area/map_overlays.h"

namespace maparea {

// The base-map switch's sizes for a window size (TileLayerSwitchMetrics), for QML.
class TileLayerSwitchLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double windowWidth MEMBER _w WRITE setWindowWidth NOTIFY changed)
  Q_PROPERTY(double windowHeight MEMBER _h WRITE setWindowHeight NOTIFY changed)
  Q_PROPERTY(double scale READ scale NOTIFY changed)
  Q_PROPERTY(bool showLabels READ showLabels NOTIFY changed)
  Q_PROPERTY(double height READ height NOTIFY changed)
  Q_PROPERTY(double padding READ padding NOTIFY changed)
  Q_PROPERTY(double gap READ gap NOTIFY changed)
  Q_PROPERTY(double outerRadius READ outerRadius NOTIFY changed)
  Q_PROPERTY(double segmentRadius READ segmentRadius NOTIFY changed)
  Q_PROPERTY(double segmentPadding READ segmentPadding NOTIFY changed)
  Q_PROPERTY(double iconSize READ iconSize NOTIFY changed)
  Q_PROPERTY(double labelSize READ labelSize NOTIFY changed)
  Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
  Q_PROPERTY(double segmentMinWidth READ segmentMinWidth NOTIFY changed)
  Q_PROPERTY(double labelGap READ labelGap NOTIFY changed)

 public:
  using QObject::QObject;
  void setWindowWidth(double w) { _w = w; update(); }
  void setWindowHeight(double h) { _h = h; update(); }
  double scale() const { return _m.scale; }
  bool showLabels() const { return _m.showLabels; }
  double height() const { return _m.height; }
  double padding() const { return _m.padding; }
  double gap() const { return _m.gap; }
  double outerRadius() const { return _m.outerRadius; }
  double segmentRadius() const { return _m.segmentRadius; }
  double segmentPadding() const { return _m.segmentPadding; }
  double iconSize() const { return _m.iconSize; }
  double labelSize() const { return _m.labelSize; }
  double borderWidth() const { return _m.borderWidth; }
  double segmentMinWidth() const { return _m.segmentMinWidth; }
  double labelGap() const { return _m.labelGap; }

 signals:
  void changed();

 private:
  void update() {
    _m = TileLayerSwitchMetrics::fromWindowSize(_w, _h);
    emit changed();
  }
  double _w = 1280;
  double _h = 800;
  TileLayerSwitchMetrics _m = TileLayerSwitchMetrics::fromWindowSize(1280, 800);
};

}  // namespace maparea
