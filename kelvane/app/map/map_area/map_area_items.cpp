/*
 * Draws the aircraft arrow, passes the drags and taps of fence handles on to the map state, and
 * flips the base-map set. The arrow's corners are worked out afresh from the item's size at each
 * paint. A handle layer changes no geometry itself: its kind decides which method of the state a
 * handle index leads to, and without a state its reports have no effect.
 */
#include "kelvane/app/map/map_area/map_area_items.h"

#include <QPainter>
#include <QPainterPath>

#include "kelvane/app/map/map_area/map_area_inputs.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "kelvane/app/map/map_area/map_view_state.h"

// Generated with the module's type registrations.
void qml_register_types_Kelvane_Map();

namespace maparea {

void registerMapAreaQmlTypes() {
  mapview::registerMapViewQmlTypes();
  mappanels::registerMapPanelsQmlTypes();
  // A function-local static is initialised once, so the generated registration runs on the first
  // call only.
  static const bool registered = (qml_register_types_Kelvane_Map(), true);
  (void)registered;
}

void MapTileLayerProvider::selectOtherLayer() {
  setLayer(value() == MapTileLayerType::satellite ? MapTileLayerType::openStreetMap : MapTileLayerType::satellite);
}

std::array<QPointF, 4> droneArrowPoints(double w, double h) {
  std::array<QPointF, 4> p{QPointF(w / 2, 5), QPointF(w / 2 - 12, h), QPointF(w / 2, h - 6), QPointF(w / 2 + 12, h)};
  // Shoelace sums: area gathers twice the signed area, so dividing by 3 * area gives the
  // centroid's height whichever way round the corners run. With h = 40 the corner heights 5, 40,
  // 34 and 40 give 26.33, and every corner shifts by -6.33.
  double area = 0, cy = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const QPointF& a = p[i];
    const QPointF& b = p[(i + 1) % p.size()];
    const double cross = a.x() * b.y() - b.x() * a.y();
    area += cross;
    cy += (a.y() + b.y()) * cross;
  }
  cy /= 3 * area;
  const double shift = h / 2 - cy;
  for (QPointF& q : p) q.ry() += shift;
  return p;
}

DroneMarkerPainter::DroneMarkerPainter(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void DroneMarkerPainter::paint(QPainter* painter) {
  // Made once, shared by every arrow.
  static const QBrush fill(QColor::fromRgba(0xFF0066FF));
  static const QPen stroke(QBrush(Qt::white), 2);
  const auto points = droneArrowPoints(width(), height());
  QPainterPath path;
  path.moveTo(points[0]);
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  path.closeSubpath();
  painter->setRenderHint(QPainter::Antialiasing);
  // The fill goes first, so the inner half of the 2 px outline covers its edge.
  painter->fillPath(path, fill);
  painter->strokePath(path, stroke);
}

GeoFenceHandleLayer::GeoFenceHandleLayer(QQuickItem* parent) : mapview::MapMarkerLayer(parent) {}

void GeoFenceHandleLayer::setMapState(MapViewState* state) {
  if (_state == state) return;
  _state = state;
  emit mapStateChanged();
}

void GeoFenceHandleLayer::setKind(Kind kind) {
  if (_kind == kind) return;
  _kind = kind;
  emit kindChanged();
}

void GeoFenceHandleLayer::dragging(bool on) {
  // The QPointer turns null when the state is destroyed, so a late report from a handle does
  // nothing.
  if (_state) _state->setVertexDragging(on);
}

void GeoFenceHandleLayer::moved(int handle, double dx, double dy) {
  if (!_state) return;
  switch (_kind) {
    case EditingVertices: return _state->handlePolygonVertexDrag(handle, dx, dy);
    case CirclePendingCenter: return _state->handleCirclePendingCenterDrag(dx, dy);
    case CircleEditingMarkers:
      if (handle == 0) return _state->handleCircleCenterDrag(dx, dy);
      return _state->handleCircleRadiusDrag(dx, dy);
  }
}

void GeoFenceHandleLayer::tapped(int handle) {
  if (_kind != EditingVertices || !_state || !_state->area()) return;
  if (mappanels::FenceLayerSource* fences = _state->area()->fenceLayers()) fences->removeVertex(handle);
}

}  // namespace maparea
