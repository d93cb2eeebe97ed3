// MapViewState: the map's taps and the handles' drags.
#include "kelvane/app/map/map_area/map_view_state.h"

namespace maparea {

namespace {

// A missing holder counts as idle. The switch has no default, so a compiler that checks enum
// switches can point out a newly added mode.
GeoFenceDrawing drawingOf(const GeoFenceDrawingModeProvider* mode) {
  if (!mode) return GeoFenceDrawing::idle;
  switch (mode->value()) {
    case GeoFenceDrawingMode::drawingPolygon: return GeoFenceDrawing::polygon;
    case GeoFenceDrawingMode::drawingCircle: return GeoFenceDrawing::circle;
    case GeoFenceDrawingMode::idle: break;
  }
  return GeoFenceDrawing::idle;
}

}  // namespace

void MapViewState::handleMapTap(double latitude, double longitude) {
  const MapAreaHolders& h = in();
  const LatLng tap{latitude, longitude};
  // The tap's meaning is chosen from this snapshot alone, and a missing holder reads as false. The
  // interactive flag is not tested here: rewire() connects the canvas's taps just for an
  // interactive map.
  MapTapContext context;
  context.geoFencePanelOpen = h.geoFencePanelOpen && h.geoFencePanelOpen->isOpen();
  context.drawing = drawingOf(h.geoFenceDrawingMode);
  context.terrainSelectionExists = h.terrainSelection && h.terrainSelection->value().has_value();
  context.gotoModeActive = h.gotoModeActive && h.gotoModeActive->value();
  switch (dispatchMapTap(context)) {
    case MapTapAction::geoFence: return geoFenceTap(tap);
    case MapTapAction::terrainCorner: return cornerTap(tap);
    case MapTapAction::gotoTarget: return gotoTap(tap);
    case MapTapAction::sectorPick:
      if (h.terrainSelectedSectorId) {
        h.terrainSelectedSectorId->notifier().set(
            pickedSectorId(sectors(), tap, h.terrainPanelOpen && h.terrainPanelOpen->isOpen()));
      }
      return;
  }
}

void MapViewState::geoFenceTap(LatLng tap) {
  const MapAreaHolders& h = in();
  if (!h.geoFenceEditing || !h.geoFenceEditing->value()) return;
  GeoFenceEditingNotifier& editing = h.geoFenceEditing->notifier();
  const GeoFence& fence = *h.geoFenceEditing->value();
  if (drawingOf(h.geoFenceDrawingMode) == GeoFenceDrawing::circle) {
    const GeoFenceCircle* circle = fence.circle();
    if (!circle) return;
    const std::optional<LatLng> pending = h.circleDrawingCenter ? h.circleDrawingCenter->value() : std::nullopt;
    // The outcome is worked out before any notifier is called, because circle points into the
    // fence the holder keeps and an edit may replace it.
    const CircleTapOutcome out = circleTap(circle->center(), circle->radiusMeters(), pending, tap);
    if (out.newCentre) {
      // The pending centre and the fence's own centre are set to the same point, as in
      // handleCirclePendingCenterDrag(), so the two agree.
      if (h.circleDrawingCenter) h.circleDrawingCenter->notifier().set(*out.newCentre);
      editing.setCircleCenter(*out.newCentre);
    }
    if (out.newRadiusMeters) editing.setCircleRadius(*out.newRadiusMeters);
    if (out.clearPendingCentre && h.circleDrawingCenter) h.circleDrawingCenter->notifier().clear();
    return;
  }
  const GeoFencePolygon* polygon = fence.polygon();
  if (!polygon) return;
  // With two points the tap is appended as the third; from three points on, the place in the ring
  // has to be searched. That search needs screen positions, so without a canvas the tap is
  // appended too.
  if (polygon->points().size() < 3 || !_canvas) {
    editing.appendPolygonPoint(tap);
    return;
  }
  // Keeps the order and length of the polygon's points, so an index found on screen is also an
  // index into the fence.
  std::vector<ScreenPoint> screen;
  for (const LatLng& p : polygon->points()) screen.push_back(_canvas->toScreen(p));
  // A fence that crosses itself has no inside the aircraft could keep to: a tap that
  // would make one changes nothing, and the pilot is told why.
  const std::optional<int> at = polygonInsertIndex(_canvas->toScreen(tap), screen, tap, polygon->points());
  if (!at) {
    if (h.reporter) h.reporter->reportUserErrorStr(tr("This point would make the geofence cross itself"));
    return;
  }
  editing.insertPolygonPoint(*at, tap);
}

void MapViewState::cornerTap(LatLng tap) {
  TerrainSelectionProvider* selection = in().terrainSelection;
  if (!selection || !selection->value()) return;
  const TerrainSelection& s = *selection->value();
  // Fills the first empty corner, one per tap; once both are set a tap changes nothing here. A tap
  // does not start a selection, it needs one that already exists.
  if (!s.firstCorner) {
    selection->notifier().setFirstCorner(tap);
  } else if (!s.secondCorner) {
    selection->notifier().setSecondCorner(tap);
  }
}

void MapViewState::gotoTap(LatLng tap) {
  const MapAreaHolders& h = in();
  // A missing armed status reads as not armed, and a missing ground status as not on the ground.
  const GotoTapStep step =
      decideGotoTap(sectorAt(sectors(), tap) != nullptr, h.vehicleArmedStatus && h.vehicleArmedStatus->value(),
                    h.vehicleOnGroundStatus && h.vehicleOnGroundStatus->value());
  switch (step) {
    case GotoTapStep::refuseNoTerrain:
      if (h.reporter) h.reporter->reportUserErrorStr(tr("Goto failed: Terrain not loaded for this area"));
      return;
    case GotoTapStep::refuseNotArmed:
      if (h.reporter) h.reporter->reportUserErrorStr(tr("Goto failed: Drone is not armed"));
      return;
    case GotoTapStep::confirmOnGround:
      // Stored before the signal, so a handler that answers at once finds it. A second tap before
      // the answer replaces the first target.
      _pendingGoto = PendingGoto{tap, tr("GoTo target violates geofence rules")};
      emit gotoConfirmationRequested();
      return;
    case GotoTapStep::send:
      if (h.gotoCommand) h.gotoCommand->execute(tap.latitude, tap.longitude, tr("GoTo target violates geofence rules"));
      return;
  }
}

void MapViewState::answerGotoConfirmation(bool proceed) {
  // Taken out and emptied in one step whatever the answer, so a second answer finds nothing to
  // send. The command is looked up now and not at the tap, so an area released in between sends
  // nothing.
  const std::optional<PendingGoto> pending = std::exchange(_pendingGoto, std::nullopt);
  if (!pending || !proceed || !in().gotoCommand) return;
  in().gotoCommand->execute(pending->target.latitude, pending->target.longitude, pending->violationText);
}

// --- Drags ------------------------------------------------------------------------------------

std::optional<LatLng> MapViewState::shifted(LatLng position, double dx, double dy) const {
  if (!_canvas) return std::nullopt;
  // Goes through the screen because drags are measured in pixels: a point drawn at (300, 200) and
  // moved by (12, -5) becomes the position under (312, 195).
  const ScreenPoint p = _canvas->toScreen(position);
  return _canvas->toLatLng({p.x + dx, p.y + dy});
}

void MapViewState::setCornerDragging(bool dragging) {
  if (dragging == _cornerDragging) return;
  _cornerDragging = dragging;
  // Renews the canvas's gestures, which take the drag flags into account; setVertexDragging() does
  // the same for its own flag.
  rebuild();
}

void MapViewState::setVertexDragging(bool dragging) {
  if (dragging == _vertexDragging) return;
  _vertexDragging = dragging;
  rebuild();
}

void MapViewState::applyCornerDrag(int corner, double dx, double dy) {
  TerrainSelectionProvider* selection = in().terrainSelection;
  if (!selection || !selection->value() || corner < 0 || corner > 3) return;
  const std::optional<TerrainBounds> bounds = selection->value()->bounds();
  if (!bounds) return;
  const CornerType type = kCornerOrder[corner];
  // Starts from the stored corner on every call, so dx and dy must be the movement since the last
  // call and not since the press: two calls of 5 pixels add up to 10. The other drag handlers work
  // the same way.
  const std::optional<LatLng> moved = shifted(cornerLatLng(*bounds, type), dx, dy);
  if (!moved) return;
  // The namespace is spelled out because this method has the same name and would hide the free
  // function.
  const TerrainBounds b = maparea::applyCornerDrag(*bounds, type, *moved);
  selection->notifier().setBounds(b.south, b.west, b.north, b.east);
}

void MapViewState::handlePolygonVertexDrag(int index, double dx, double dy) {
  GeoFenceEditingProvider* editing = in().geoFenceEditing;
  if (!editing || !editing->value()) return;
  const GeoFencePolygon* polygon = editing->value()->polygon();
  // The index comes from a handle and may be out of range: with four points, 3 is the last one
  // accepted.
  if (!polygon || index < 0 || size_t(index) >= polygon->points().size()) return;
  if (auto p = shifted(polygon->points()[size_t(index)], dx, dy)) editing->notifier().updatePolygonPoint(index, *p);
}

void MapViewState::handleCircleCenterDrag(double dx, double dy) {
  GeoFenceEditingProvider* editing = in().geoFenceEditing;
  if (!editing || !editing->value()) return;
  const GeoFenceCircle* circle = editing->value()->circle();
  if (!circle) return;
  if (auto p = shifted(circle->center(), dx, dy)) editing->notifier().setCircleCenter(*p);
}

void MapViewState::handleCircleRadiusDrag(double dx, double dy) {
  GeoFenceEditingProvider* editing = in().geoFenceEditing;
  if (!editing || !editing->value()) return;
  const GeoFenceCircle* circle = editing->value()->circle();
  if (!circle) return;
  // The handle's place is derived from the centre and radius, moved, and measured back to the
  // centre. Only the distance is kept, not the direction, and a handle dropped on the centre gives
  // 0, which the lower limit raises to kMinCircleRadiusMeters.
  const auto p = shifted(circleRadiusHandlePoint(circle->center(), circle->radiusMeters()), dx, dy);
  if (!p) return;
  editing->notifier().setCircleRadius(std::max(kMinCircleRadiusMeters, geoDistanceMeters(circle->center(), *p)));
}

void MapViewState::handleCirclePendingCenterDrag(double dx, double dy) {
  const MapAreaHolders& h = in();
  if (!h.circleDrawingCenter || !h.circleDrawingCenter->value()) return;
  const auto p = shifted(*h.circleDrawingCenter->value(), dx, dy);
  if (!p) return;
  // p is a copy made before this call, so the fence below gets the same point even though the
  // holder has changed.
  h.circleDrawingCenter->notifier().set(*p);
  if (h.geoFenceEditing) h.geoFenceEditing->notifier().setCircleCenter(*p);
}

}  // namespace maparea
