#pragma once
// The map's layers. A layer is an item on a MapCanvas that fills it and draws in screen
// pixels from the canvas's camera; it is redrawn when the camera moves and rebuilt when
// its own data is set. Layers take no input. The canvas stacks them in child order.
//
// Polygon and polyline layers draw their shapes (a ShapeSet, which may be shared with
// other layers and made as frames first meet its entries) as one scene-graph node: on a
// GPU scene graph one geometry node of coloured triangles (a polygon is triangulated
// once, at its first such frame), on Qt Quick's software renderer one render node that
// paints the frame's pieces straight into the window, within the area the scene graph
// repaints, with nothing in between of the window's size. A frame that left entries in
// view unmade (their making is bounded per frame: MapCanvas::mayMakeShapes) asks for the
// next frame, which makes more. A marker layer places given items (any QML item) at fixed
// pixel sizes, anchored at a position; the items keep their own input handling.

#include <vector>

#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "kelvane/map_view/map_frame.h"
#include "kelvane/map_view/shape_set.h"

namespace mapview {

class MapCanvas;

class MapLayer : public QQuickItem {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit MapLayer(QQuickItem* parent = nullptr);

  // The canvas this layer is on, or null.
  MapCanvas* canvas() const { return _canvas; }

 protected:
  // Runs after every camera change while on a canvas. Redraws by default.
  virtual void cameraChanged() { update(); }
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QPointer<MapCanvas> _canvas;
  QMetaObject::Connection _cameraConnection;
};

class MapPolygonLayer : public mapview::MapLayer {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MapPolygonLayer(QQuickItem* parent = nullptr);

  // The shapes, made now (one entry).
  void setPolygons(std::vector<PolygonShape> polygons);
  // A set, perhaps shared and not yet made; null draws nothing.
  void setPolygonSet(std::shared_ptr<const PolygonSet> polygons);
  const PolygonSet& polygons() const { return *_polygons; }
  // The last frame drew every entry in view.
  bool frameComplete() const { return _frameComplete; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  std::shared_ptr<const PolygonSet> _polygons;
  std::vector<ColoredVertex> _vertices;  // reused between frames
  PaintedFrame _painted;
  bool _frameComplete = true;
};

class MapPolylineLayer : public mapview::MapLayer {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MapPolylineLayer(QQuickItem* parent = nullptr);

  // The lines, made now (one entry).
  void setPolylines(std::vector<PolylineShape> polylines);
  // A set, perhaps shared and not yet made; null draws nothing.
  void setPolylineSet(std::shared_ptr<const PolylineSet> polylines);
  const PolylineSet& polylines() const { return *_polylines; }
  bool frameComplete() const { return _frameComplete; }

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  std::shared_ptr<const PolylineSet> _polylines;
  std::vector<ColoredVertex> _vertices;
  PaintedFrame _painted;
  bool _frameComplete = true;
};

// One marker: an item drawn at sizePx with the point anchor (fractions of its size; 0.5,
// 0.5 is its centre, 0.5, 1 its bottom middle) on the position.
struct MapMarker {
  LatLng position;
  QQuickItem* item = nullptr;
  QSizeF sizePx;
  QPointF anchor{0.5, 0.5};
};

class MapMarkerLayer : public mapview::MapLayer {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MapMarkerLayer(QQuickItem* parent = nullptr);
  ~MapMarkerLayer() override;

  // The layer becomes the items' parent item (not their owner). Items of the previous set
  // that are not in the new one are hidden and unparented; the items that stay are only
  // moved, so that a pointer held by one (a drag handle) keeps its grab. Safe to call
  // again from a handler that hiding or placing an item runs: the last set wins.
  void setMarkers(std::vector<MapMarker> markers);
  size_t markerCount() const { return _markers.size(); }

  // The same for QML: the whole set at once, each entry a map {item, latitude, longitude,
  // width, height, anchorX (0.5 if absent), anchorY (0.5 if absent)}.
  Q_INVOKABLE void setMarkerList(const QVariantList& markers);
  // Adds one marker; clearMarkers() removes them all.
  Q_INVOKABLE void addMarker(QQuickItem* item, double latitude, double longitude, double widthPx, double heightPx,
                             double anchorX = 0.5, double anchorY = 0.5);
  Q_INVOKABLE void clearMarkers();

 protected:
  void cameraChanged() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void place();

  struct Placed {
    MapMarker marker;
    QPointer<QQuickItem> item;
  };
  std::vector<Placed> _markers;
};

}  // namespace mapview
