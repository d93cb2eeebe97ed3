// MapViewState: the map's taps and the handles' drags.
#include "kelvane/app/map/map_state/map_area/map_view_state.h"

namespace maparea {

namespace {

// Without a mode holder the answer is idle, so a view that was given none handles taps as if no
// fence were being drawn.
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

// Gathers the state of the panels and holders into a context and lets dispatchMapTap choose the
// one action for this tap. Each holder may be null, and a null one counts as its feature being
// off.
void MapViewState::handleMapTap(double latitude, double longitude) {
  const LatLng tap{latitude, longitude};
  MapTapContext context;
  context.geoFencePanelOpen = _fencePanel && _fencePanel->isOpen();
  context.drawing = drawingOf(_drawingMode);
  context.terrainSelectionExists = _selection && _selection->value().has_value();
  context.gotoModeActive = _gotoMode && _gotoMode->value();
  switch (dispatchMapTap(context)) {
    case MapTapAction::geoFence: return geoFenceTap(tap);
    case MapTapAction::terrainCorner: return cornerTap(tap);
    case MapTapAction::gotoTarget: return gotoTap(tap);
    case MapTapAction::sectorPick:
      if (_selectedSector) {
        _selectedSector->notifier().set(
            pickedSectorId(sectors(), tap, _terrainPanel && _terrainPanel->isOpen()));
      }
      return;
  }
}

// Needs a fence under editing, otherwise the tap is dropped. In circle mode circleTap decides what
// changes; in any other mode the tap adds a point to the fence's polygon, if it has one.
void MapViewState::geoFenceTap(LatLng tap) {
  if (!_editing || !_editing->value()) return;
  GeoFenceEditingNotifier& editing = _editing->notifier();
  const GeoFence& fence = *_editing->value();
  if (drawingOf(_drawingMode) == GeoFenceDrawing::circle) {
    const GeoFenceCircle* circle = fence.circle();
    if (!circle) return;
    const std::optional<LatLng> pending = _circleCenter ? _circleCenter->value() : std::nullopt;
    const CircleTapOutcome out = circleTap(circle->center(), circle->radiusMeters(), pending, tap);
    // A new centre goes both to the pending holder, where the next tap finds it, and to the fence
    // itself. The pending centre is cleared last, so an outcome that asks for both ends with none
    // pending.
    if (out.newCentre) {
      if (_circleCenter) _circleCenter->notifier().set(*out.newCentre);
      editing.setCircleCenter(*out.newCentre);
    }
    if (out.newRadiusMeters) editing.setCircleRadius(*out.newRadiusMeters);
    if (out.clearPendingCentre && _circleCenter) _circleCenter->notifier().clear();
    return;
  }
  const GeoFencePolygon* polygon = fence.polygon();
  if (!polygon) return;
  // With fewer than three points there is no outline to insert into, so points keep the order of
  // the taps. The fourth tap, with three points stored, is the first that can land between two
  // others. Without a canvas nothing can be projected, so the point is appended too.
  if (polygon->points().size() < 3 || !_canvas) {
    editing.appendPolygonPoint(tap);
    return;
  }
  std::vector<ScreenPoint> screen;
  for (const LatLng& p : polygon->points()) screen.push_back(_canvas->toScreen(p));
  editing.insertPolygonPoint(nearestPolygonInsertIndex(_canvas->toScreen(tap), screen), tap);
}

// The first tap sets the first corner and the next one the second. Once both are set, further taps
// change nothing.
void MapViewState::cornerTap(LatLng tap) {
  if (!_selection || !_selection->value()) return;
  const TerrainSelection& s = *_selection->value();
  if (!s.firstCorner) {
    _selection->notifier().setFirstCorner(tap);
  } else if (!s.secondCorner) {
    _selection->notifier().setSecondCorner(tap);
  }
}

void MapViewState::gotoTap(LatLng tap) {
  // A missing armed holder reads as not armed, and a missing ground holder as not on the ground.
  const GotoTapStep step = decideGotoTap(sectorAt(sectors(), tap) != nullptr, _armed && _armed->value(),
                                         _onGround && _onGround->value());
  switch (step) {
    case GotoTapStep::refuseNoTerrain:
      if (_reports) _reports->reportUserErrorStr(tr("Goto failed: Terrain not loaded for this area"));
      return;
    case GotoTapStep::refuseNotArmed:
      if (_reports) _reports->reportUserErrorStr(tr("Goto failed: Drone is not armed"));
      return;
    case GotoTapStep::confirmOnGround:
      // Stored before the signal, so a directly connected slot can already answer it. A later tap
      // that needs confirming replaces the target.
      _pendingGoto = PendingGoto{tap, tr("GoTo target violates geofence rules")};
      emit gotoConfirmationRequested();
      return;
    case GotoTapStep::send:
      if (_gotoCommand) _gotoCommand->execute(tap.latitude, tap.longitude, tr("GoTo target violates geofence rules"));
      return;
  }
}

// The pending target is taken out before any check, so a refusal clears it as well and a second
// answer sends nothing.
void MapViewState::answerGotoConfirmation(bool proceed) {
  const std::optional<PendingGoto> pending = std::exchange(_pendingGoto, std::nullopt);
  if (!pending || !proceed || !_gotoCommand) return;
  _gotoCommand->execute(pending->target.latitude, pending->target.longitude, pending->violationText);
}

// --- Drags ------------------------------------------------------------------------------------

std::optional<LatLng> MapViewState::shifted(LatLng position, double dx, double dy) const {
  // The offset is added in screen pixels: a point shown at (100, 200) and dragged by (5, -3) is
  // read back from (105, 197). Without a canvas there is no result and the callers leave their
  // values alone.
  if (!_canvas) return std::nullopt;
  const ScreenPoint p = _canvas->toScreen(position);
  return _canvas->toLatLng({p.x + dx, p.y + dy});
}

void MapViewState::setCornerDragging(bool dragging) {
  if (dragging == _cornerDragging) return;
  _cornerDragging = dragging;
  rebuild();
}

void MapViewState::setVertexDragging(bool dragging) {
  if (dragging == _vertexDragging) return;
  _vertexDragging = dragging;
  rebuild();
}

// The offset is applied to the corner's stored position and the result stored again, so dx and dy
// must be the movement since the last call, not since the drag began. The other drag handlers work
// the same way.
void MapViewState::applyCornerDrag(int corner, double dx, double dy) {
  if (!_selection || !_selection->value() || corner < 0 || corner > 3) return;
  const std::optional<TerrainBounds> bounds = _selection->value()->bounds();
  if (!bounds) return;
  const CornerType type = kCornerOrder[corner];
  const std::optional<LatLng> moved = shifted(cornerLatLng(*bounds, type), dx, dy);
  if (!moved) return;
  // The namespace is needed here: the member function of the same name would hide the free one.
  const TerrainBounds b = maparea::applyCornerDrag(*bounds, type, *moved);
  _selection->notifier().setBounds(b.south, b.west, b.north, b.east);
}

void MapViewState::handlePolygonVertexDrag(int index, double dx, double dy) {
  if (!_editing || !_editing->value()) return;
  const GeoFencePolygon* polygon = _editing->value()->polygon();
  // The index may no longer fit if the polygon has lost points, so it is checked on each call.
  if (!polygon || index < 0 || size_t(index) >= polygon->points().size()) return;
  if (auto p = shifted(polygon->points()[size_t(index)], dx, dy)) _editing->notifier().updatePolygonPoint(index, *p);
}

void MapViewState::handleCircleCenterDrag(double dx, double dy) {
  if (!_editing || !_editing->value()) return;
  const GeoFenceCircle* circle = _editing->value()->circle();
  if (!circle) return;
  if (auto p = shifted(circle->center(), dx, dy)) _editing->notifier().setCircleCenter(*p);
}

// The handle has no stored position. It is computed from centre and radius, shifted, and its
// distance from the centre becomes the new radius. A handle dragged onto the centre measures 0 m
// and gives kMinCircleRadiusMeters.
void MapViewState::handleCircleRadiusDrag(double dx, double dy) {
  if (!_editing || !_editing->value()) return;
  const GeoFenceCircle* circle = _editing->value()->circle();
  if (!circle) return;
  const auto p = shifted(circleRadiusHandlePoint(circle->center(), circle->radiusMeters()), dx, dy);
  if (!p) return;
  _editing->notifier().setCircleRadius(std::max(kMinCircleRadiusMeters, geoDistanceMeters(circle->center(), *p)));
}

// Writes the moved centre to the pending holder and to the fence, so the two stay equal while the
// radius is still to be tapped.
void MapViewState::handleCirclePendingCenterDrag(double dx, double dy) {
  if (!_circleCenter || !_circleCenter->value()) return;
  const auto p = shifted(*_circleCenter->value(), dx, dy);
  if (!p) return;
  _circleCenter->notifier().set(*p);
  if (_editing) _editing->notifier().setCircleCenter(*p);
}

}  // namespace maparea
