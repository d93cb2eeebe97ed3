/*
 * Connects shape sets and marker items to the canvas's camera. Polygon and polyline layers only
 * store a set and ask for a redraw; the scene graph then calls updatePaintNode(), where setNode()
 * has the set fill a reused buffer for the current camera and hands that to a painted or a
 * triangle node. The marker layer draws nothing itself: it sets the size and position of its items
 * whenever the camera, its geometry or the marker set changes. Calls into marker items can run
 * handlers that come back into the layer, which decides the order of steps there.
 */
#include "kelvane/map_view/map_layers.h"

#include <algorithm>
#include <cstring>

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include "kelvane/map_view/map_canvas.h"
#include "kelvane/map_view/painted_shapes_node.h"

namespace mapview {

namespace {

// trianglesNode() copies the vertices as raw bytes. This checks the size only; the order of the
// fields has to match as well.
static_assert(sizeof(ColoredVertex) == sizeof(QSGGeometry::ColoredPoint2D));

// The item must be in a window, as it is while the scene graph asks for its node.
bool software(const QQuickItem* item) {
  return item->window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
}

// The software renderer draws no custom geometry: there the layer's pieces are painted
// by a render node; null when there is nothing to draw.
QSGNode* paintedNode(QSGNode* old, PaintedFrame& frame, QQuickItem* item) {
  if (frame.empty()) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<PaintedShapesNode*>(old);
  if (!node) node = new PaintedShapesNode(item->window());
  // setFrame() swaps rather than copies, so frame comes back holding the node's previous pieces;
  // setNode() clears it before the next fill.
  node->setFrame(frame);
  return node;
}

// One node of coloured triangles; null when there is nothing to draw.
QSGNode* trianglesNode(QSGNode* old, const std::vector<ColoredVertex>& vertices) {
  if (vertices.empty()) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<QSGGeometryNode*>(old);
  if (!node) {
    node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    // With this flag and OwnsMaterial the node deletes both objects itself, so deleting old above
    // is enough.
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
  }
  QSGGeometry* geometry = node->geometry();
  geometry->allocate(static_cast<int>(vertices.size()));
  std::memcpy(geometry->vertexDataAsColoredPoint2D(), vertices.data(), vertices.size() * sizeof(ColoredVertex));
  // The scene graph does not notice writes to the vertex memory; without this mark it could go on
  // drawing the old triangles.
  node->markDirty(QSGNode::DirtyGeometry);
  return node;
}

// The frame of a set on the item's canvas, as the item's scene graph draws it. A frame
// that left entries unmade asks for the next one (from the event loop's thread: this runs
// on the scene graph's).
template <typename Set>
QSGNode* setNode(QSGNode* old, const Set& set, MapLayer* item, std::vector<ColoredVertex>& vertices,
                 PaintedFrame& painted, bool& complete) {
  // May be null when the layer is on no canvas. The buffers then stay empty, the old node is
  // deleted and the frame counts as complete.
  MapCanvas* canvas = item->canvas();
  auto mayMake = [canvas] { return canvas->mayMakeShapes(); };
  complete = true;
  QSGNode* node = nullptr;
  if (software(item)) {
    painted.clear();
    if (canvas) complete = set.appendFrame(canvas->camera(), painted, mayMake);
    node = paintedNode(old, painted, item);
  } else {
    vertices.clear();
    if (canvas) complete = set.appendFrame(canvas->camera(), vertices, mayMake);
    node = trianglesNode(old, vertices);
  }
  // The item is the call's context, so the queued update is dropped if the item is destroyed
  // first. This repeats frame by frame until appendFrame() reports a complete one.
  if (!complete) QMetaObject::invokeMethod(item, [item] { item->update(); }, Qt::QueuedConnection);
  return node;
}

}  // namespace

MapLayer::MapLayer(QQuickItem* parent) : QQuickItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptTouchEvents(false);
}

void MapLayer::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemParentHasChanged) return;
  // Done before looking at the new parent, so that a canvas the layer has left no longer drives
  // it, whatever the new parent is.
  QObject::disconnect(_cameraConnection);
  _canvas = qobject_cast<MapCanvas*>(value.item);
  if (_canvas) {
    _cameraConnection = connect(_canvas, &MapCanvas::cameraChanged, this, [this] { cameraChanged(); });
    // The new canvas may not move for a while, so the layer takes up its camera at once.
    cameraChanged();
  }
}

// --- Polygons -------------------------------------------------------------------------

MapPolygonLayer::MapPolygonLayer(QQuickItem* parent)
    : MapLayer(parent), _polygons(std::make_shared<PolygonSet>()) {
  // Qt Quick calls updatePaintNode() only for items with this flag; the marker layer does without
  // it.
  setFlag(ItemHasContents, true);
}

void MapPolygonLayer::setPolygons(std::vector<PolygonShape> polygons) {
  auto set = std::make_shared<PolygonSet>();
  set->add(std::move(polygons));
  setPolygonSet(std::move(set));
}

void MapPolygonLayer::setPolygonSet(std::shared_ptr<const PolygonSet> polygons) {
  // Null becomes an empty set, so _polygons can be dereferenced without a check in
  // updatePaintNode() and polygons().
  _polygons = polygons ? std::move(polygons) : std::make_shared<PolygonSet>();
  update();
}

QSGNode* MapPolygonLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  return setNode(old, *_polygons, this, _vertices, _painted, _frameComplete);
}

// --- Polylines ------------------------------------------------------------------------

MapPolylineLayer::MapPolylineLayer(QQuickItem* parent)
    : MapLayer(parent), _polylines(std::make_shared<PolylineSet>()) {
  setFlag(ItemHasContents, true);
}

void MapPolylineLayer::setPolylines(std::vector<PolylineShape> polylines) {
  auto set = std::make_shared<PolylineSet>();
  set->add(std::move(polylines));
  setPolylineSet(std::move(set));
}

void MapPolylineLayer::setPolylineSet(std::shared_ptr<const PolylineSet> polylines) {
  // As for polygons, the pointer is never left null.
  _polylines = polylines ? std::move(polylines) : std::make_shared<PolylineSet>();
  update();
}

QSGNode* MapPolylineLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  return setNode(old, *_polylines, this, _vertices, _painted, _frameComplete);
}

// --- Markers --------------------------------------------------------------------------

MapMarkerLayer::MapMarkerLayer(QQuickItem* parent) : MapLayer(parent) {}

MapMarkerLayer::~MapMarkerLayer() {
  // The items are not ours: leave them without a parent item rather than deleted.
  for (auto& placed : _markers) {
    // The pointer is null once an item is destroyed, and an item that has since moved to another
    // parent is left alone.
    if (placed.item && placed.item->parentItem() == this) placed.item->setParentItem(nullptr);
  }
}

void MapMarkerLayer::setMarkers(std::vector<MapMarker> markers) {
  // The new set is in place before any item is touched: hiding or re-parenting an item
  // runs QML handlers, which may set the markers again.
  std::vector<Placed> previous;
  previous.swap(_markers);
  for (auto& m : markers) {
    // Entries without an item are dropped, so markerCount() can be smaller than the list passed
    // in.
    if (!m.item) continue;
    QPointer<QQuickItem> item(m.item);
    _markers.push_back({std::move(m), item});
  }
  for (const Placed& placed : previous) {
    QQuickItem* item = placed.item;
    if (!item || item->parentItem() != this) continue;
    // Looks in _markers, not in the argument, so a set put in place by a handler during this loop
    // decides. Going from A, B to B, C hides and unparents A, leaves B attached, and place()
    // attaches C.
    const bool kept = std::any_of(_markers.begin(), _markers.end(), [&](const Placed& p) { return p.item == item; });
    if (kept) continue;
    item->setVisible(false);
    item->setParentItem(nullptr);
  }
  place();
}

void MapMarkerLayer::setMarkerList(const QVariantList& list) {
  std::vector<MapMarker> markers;
  markers.reserve(static_cast<size_t>(list.size()));
  for (const QVariant& entry : list) {
    const QVariantMap m = entry.toMap();
    auto* item = qobject_cast<QQuickItem*>(m.value(QStringLiteral("item")).value<QObject*>());
    if (!item) continue;
    // Missing coordinates or sizes read as 0; only the anchors have another default.
    markers.push_back({{m.value(QStringLiteral("latitude")).toDouble(), m.value(QStringLiteral("longitude")).toDouble()},
                       item,
                       {m.value(QStringLiteral("width")).toDouble(), m.value(QStringLiteral("height")).toDouble()},
                       {m.value(QStringLiteral("anchorX"), 0.5).toDouble(), m.value(QStringLiteral("anchorY"), 0.5).toDouble()}});
  }
  setMarkers(std::move(markers));
}

void MapMarkerLayer::addMarker(QQuickItem* item, double latitude, double longitude, double widthPx, double heightPx,
                               double anchorX, double anchorY) {
  if (!item) return;
  _markers.push_back({MapMarker{{latitude, longitude}, item, {widthPx, heightPx}, {anchorX, anchorY}}, item});
  // Places the whole set again, so adding 100 markers singly makes 5050 placements; setMarkers()
  // makes one pass.
  place();
}

void MapMarkerLayer::clearMarkers() { setMarkers({}); }

void MapMarkerLayer::cameraChanged() { place(); }

void MapMarkerLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  MapLayer::geometryChange(newGeometry, oldGeometry);
  place();
}

void MapMarkerLayer::place() {
  // By index, each entry copied: a handler run by an item's change may replace the set.
  for (size_t i = 0; i < _markers.size(); ++i) {
    const Placed placed = _markers[i];
    QQuickItem* item = placed.item;
    if (!item) continue;
    if (item->parentItem() != this) item->setParentItem(this);
    // Runs on every camera change, so a visibility set on the item from elsewhere does not last.
    item->setVisible(canvas() != nullptr);
    if (!canvas()) continue;
    const MapMarker& m = placed.marker;
    const ScreenPoint at = canvas()->toScreen(m.position);
    item->setSize(m.sizePx);
    // Moves the top left corner so that the anchor lands on the position: 20 x 30 px with anchor
    // (0.5, 1) at (100, 200) goes to (90, 170).
    item->setPosition({at.x - m.anchor.x() * m.sizePx.width(), at.y - m.anchor.y() * m.sizePx.height()});
  }
}

}  // namespace mapview
