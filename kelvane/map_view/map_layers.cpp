#include "kelvane/map_view/map_layers.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSGSimpleTextureNode>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include "kelvane/map_view/map_canvas.h"

namespace mapview {

namespace {

static_assert(sizeof(ColoredVertex) == sizeof(QSGGeometry::ColoredPoint2D));

// The software renderer draws no custom geometry: there the triangles are painted into
// an image of the layer's size and shown as a texture.
QSGNode* paintedTrianglesNode(QSGNode* old, const std::vector<ColoredVertex>& vertices, QQuickItem* item) {
  const QSize size = item->size().toSize();
  if (size.isEmpty()) {
    delete old;
    return nullptr;
  }
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
      const ColoredVertex& v = vertices[i];
      painter.setBrush(QColor::fromRgba(qUnpremultiply(qRgba(v.r, v.g, v.b, v.a))));
      const QPointF triangle[3] = {{vertices[i].x, vertices[i].y},
                                   {vertices[i + 1].x, vertices[i + 1].y},
                                   {vertices[i + 2].x, vertices[i + 2].y}};
      painter.drawPolygon(triangle, 3);
    }
  }
  auto* node = static_cast<QSGSimpleTextureNode*>(old);
  if (!node) {
    node = new QSGSimpleTextureNode;
    node->setOwnsTexture(true);
  }
  node->setTexture(item->window()->createTextureFromImage(image));
  node->setRect(QRectF(QPointF(0, 0), QSizeF(size)));
  return node;
}

// One node of coloured triangles; null when there is nothing to draw.
QSGNode* trianglesNode(QSGNode* old, const std::vector<ColoredVertex>& vertices, QQuickItem* item) {
  if (vertices.empty()) {
    delete old;
    return nullptr;
  }
  if (item->window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
    return paintedTrianglesNode(old, vertices, item);
  }
  auto* node = static_cast<QSGGeometryNode*>(old);
  if (!node) {
    node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
  }
  QSGGeometry* geometry = node->geometry();
  geometry->allocate(static_cast<int>(vertices.size()));
  std::memcpy(geometry->vertexDataAsColoredPoint2D(), vertices.data(), vertices.size() * sizeof(ColoredVertex));
  node->markDirty(QSGNode::DirtyGeometry);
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
  QObject::disconnect(_cameraConnection);
  _canvas = qobject_cast<MapCanvas*>(value.item);
  if (_canvas) {
    _cameraConnection = connect(_canvas, &MapCanvas::cameraChanged, this, [this] { cameraChanged(); });
    cameraChanged();
  }
}

// --- Polygons -------------------------------------------------------------------------

MapPolygonLayer::MapPolygonLayer(QQuickItem* parent) : MapLayer(parent) { setFlag(ItemHasContents, true); }

void MapPolygonLayer::setPolygons(std::vector<PolygonShape> polygons) {
  _polygons.clear();
  _polygons.reserve(polygons.size());
  for (auto& shape : polygons) _polygons.push_back(preparePolygon(std::move(shape)));
  update();
}

QSGNode* MapPolygonLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  _vertices.clear();
  if (canvas()) {
    for (const auto& polygon : _polygons) appendPolygon(polygon, canvas()->camera(), _vertices);
  }
  return trianglesNode(old, _vertices, this);
}

// --- Polylines ------------------------------------------------------------------------

MapPolylineLayer::MapPolylineLayer(QQuickItem* parent) : MapLayer(parent) { setFlag(ItemHasContents, true); }

void MapPolylineLayer::setPolylines(std::vector<PolylineShape> polylines) {
  _polylines = std::move(polylines);
  update();
}

QSGNode* MapPolylineLayer::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  _vertices.clear();
  if (canvas()) {
    for (const auto& line : _polylines) appendPolyline(line, canvas()->camera(), _vertices);
  }
  return trianglesNode(old, _vertices, this);
}

// --- Markers --------------------------------------------------------------------------

MapMarkerLayer::MapMarkerLayer(QQuickItem* parent) : MapLayer(parent) {}

MapMarkerLayer::~MapMarkerLayer() {
  // The items are not ours: leave them without a parent item rather than deleted.
  for (auto& placed : _markers) {
    if (placed.item && placed.item->parentItem() == this) placed.item->setParentItem(nullptr);
  }
}

void MapMarkerLayer::setMarkers(std::vector<MapMarker> markers) {
  // The new set is in place before any item is touched: hiding or re-parenting an item
  // runs QML handlers, which may set the markers again.
  std::vector<Placed> previous;
  previous.swap(_markers);
  for (auto& m : markers) {
    if (!m.item) continue;
    QPointer<QQuickItem> item(m.item);
    _markers.push_back({std::move(m), item});
  }
  for (const Placed& placed : previous) {
    QQuickItem* item = placed.item;
    if (!item || item->parentItem() != this) continue;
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
    item->setVisible(canvas() != nullptr);
    if (!canvas()) continue;
    const MapMarker& m = placed.marker;
    const ScreenPoint at = canvas()->toScreen(m.position);
    item->setSize(m.sizePx);
    item->setPosition({at.x - m.anchor.x() * m.sizePx.width(), at.y - m.anchor.y() * m.sizePx.height()});
  }
}

}  // namespace mapview
