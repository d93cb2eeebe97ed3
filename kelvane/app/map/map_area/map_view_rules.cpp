/*
 * Decides what the map allows, what it shows and what a tap does, and computes the places and
 * boxes that go with it. The functions keep no state; the caller applies what they return. A tap
 * on a fence polygon runs through a chain: squared screen distances to the edges, the edges
 * ordered by them, then the first edge whose split passes a crossing test on the geographic
 * points. In the tap decisions the order of the checks is itself the rule, since the first match
 * returns.
 */
#include "kelvane/app/map/map_area/map_view_rules.h"

#include <algorithm>
#include <limits>

#include "geo/src/geo_geometry.h"

namespace maparea {

bool followingOnlineAircraft(bool followDrone, bool online, bool hasAircraftPosition) {
  return followDrone && online && hasAircraftPosition;
}

MapCanvas::Gestures mapInteractionFlags(bool interactive, bool handleDragging, bool followingOnline) {
  if (!interactive || handleDragging) return MapCanvas::NoGesture;
  // Drag and pinch-move are left out because they would pull the camera off the aircraft it
  // follows.
  if (followingOnline) return MapCanvas::Gestures(MapCanvas::PinchZoom | MapCanvas::ScrollWheelZoom);
  return MapCanvas::Gestures(MapCanvas::Drag | MapCanvas::PinchMove | MapCanvas::PinchZoom | MapCanvas::DoubleTapZoom |
                             MapCanvas::DoubleTapDragZoom | MapCanvas::ScrollWheelZoom);
}

MapTapAction dispatchMapTap(const MapTapContext& c) {
  // Both conditions are needed: with the panel open but no tool drawing, the tap falls through to
  // the rules below.
  if (c.geoFencePanelOpen && c.drawing != GeoFenceDrawing::idle) return MapTapAction::geoFence;
  if (c.terrainSelectionExists) return MapTapAction::terrainCorner;
  if (c.gotoModeActive) return MapTapAction::gotoTarget;
  return MapTapAction::sectorPick;
}

bool sectorContains(const TerrainSector& s, LatLng p) {
  return s.southLat <= p.latitude && p.latitude <= s.northLat && s.westLon <= p.longitude && p.longitude <= s.eastLon;
}

// The result points into the caller's vector, so it must not be kept once that vector changes or
// is destroyed.
const TerrainSector* sectorAt(const std::vector<TerrainSector>& sectors, LatLng position) {
  for (const TerrainSector& s : sectors) {
    if (sectorContains(s, position)) return &s;
  }
  return nullptr;
}

std::optional<QString> pickedSectorId(const std::vector<TerrainSector>& sectors, LatLng position,
                                      bool terrainPanelOpen) {
  const TerrainSector* hit = sectorAt(sectors, position);
  if (hit && terrainPanelOpen) return hit->id;
  return std::nullopt;
}

GotoTapStep decideGotoTap(bool tapInStoredSector, bool armed, bool onGround) {
  if (!tapInStoredSector) return GotoTapStep::refuseNoTerrain;
  if (!armed) return GotoTapStep::refuseNotArmed;
  if (onGround) return GotoTapStep::confirmOnGround;
  return GotoTapStep::send;
}

// A first tap, with radius 0 and nothing pending, sets the centre. The next one measures the
// radius from that pending centre and clears it. Later taps find a radius and nothing pending, so
// they resize about the existing centre. A tap 4 m away gives the minimum of 10 m.
CircleTapOutcome circleTap(LatLng centre, double radiusMeters, std::optional<LatLng> pendingCentre, LatLng tap) {
  CircleTapOutcome out;
  if (radiusMeters > 0 && !pendingCentre) {
    out.newRadiusMeters = std::max(kMinCircleRadiusMeters, GeoGeometry::haversineDistanceMeters(centre, tap));
  } else if (!pendingCentre) {
    out.newCentre = tap;
  } else {
    out.newRadiusMeters = std::max(kMinCircleRadiusMeters, GeoGeometry::haversineDistanceMeters(*pendingCentre, tap));
    out.clearPendingCentre = true;
  }
  return out;
}

double distanceToSegmentSquared(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  ScreenPoint c = a;
  if (len2 != 0) {
    // t is the position of p's projection along a-b. For a (0, 0) and b (10, 0), p (5, 4) has t =
    // 0.5 and gives 16; p (13, 4) has t = 1.3, is measured to b and gives 25.
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    if (t >= 1) c = b;
    else if (t > 0) c = {a.x + t * dx, a.y + t * dy};
  }
  return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
}

std::vector<size_t> polygonEdgesByDistance(ScreenPoint tap, const std::vector<ScreenPoint>& points) {
  const size_t n = points.size();
  if (n < 3) return {};
  std::vector<double> distance(n);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) {
    distance[i] = distanceToSegmentSquared(tap, points[i], points[(i + 1) % n]);
    order[i] = i;
  }
  const size_t closing = n - 1;
  // For the ring (0, 0), (10, 0), (10, 10) and a tap at (13, 14), edges 1 and 2 both measure 25
  // and edge 0 measures 205. Edge 2 closes the ring and wins the tie, so the order is 2, 1, 0 and
  // the tap is appended at index 3. The stable sort keeps other ties in index order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (distance[a] != distance[b]) return distance[a] < distance[b];
    return a == closing && b != closing;
  });
  return order;
}

int nearestPolygonInsertIndex(ScreenPoint tap, const std::vector<ScreenPoint>& points) {
  if (points.size() < 3) return int(points.size());
  return int(polygonEdgesByDistance(tap, points).front() + 1);
}

std::optional<int> polygonInsertIndex(ScreenPoint tap, const std::vector<ScreenPoint>& screen, LatLng position,
                                      const std::vector<LatLng>& points) {
  // Edge numbers from the screen points index the geographic points too, so lists of different
  // length cannot be matched and the point goes at the end, without a crossing test.
  if (points.size() < 3 || screen.size() != points.size()) return int(points.size());
  for (size_t edge : polygonEdgesByDistance(tap, screen)) {
    if (!GeoGeometry::insertionCrossesRing(points, edge + 1, position)) return int(edge + 1);
  }
  return std::nullopt;
}

LatLng cornerLatLng(const TerrainBounds& b, CornerType corner) {
  switch (corner) {
    case CornerType::sw: return {b.south, b.west};
    case CornerType::se: return {b.south, b.east};
    case CornerType::ne: return {b.north, b.east};
    case CornerType::nw: return {b.north, b.west};
  }
  return {};
}

TerrainBounds applyCornerDrag(const TerrainBounds& bounds, CornerType corner, LatLng moved) {
  TerrainBounds b = bounds;
  // Each corner owns one latitude and one longitude edge. Dragging ne is neither south nor west,
  // so north and east are replaced in the copy.
  const bool south = corner == CornerType::sw || corner == CornerType::se;
  const bool west = corner == CornerType::sw || corner == CornerType::nw;
  (south ? b.south : b.north) = moved.latitude;
  (west ? b.west : b.east) = moved.longitude;
  return b;
}

MapLayerPresence mapLayerPresence(const MapLayerInputs& in) {
  MapLayerPresence p;
  p.sectors = in.anySector;
  // The single marker and the four handles exclude each other: the second corner swaps one for the
  // other. A second corner without a first shows neither.
  p.selectionFirstCorner = in.selectionFirstCorner && !in.selectionSecondCorner;
  p.selectionHandles = in.selectionFirstCorner && in.selectionSecondCorner;
  p.selectionRectangle = in.selectionFirstCorner && in.selectionSecondCorner;
  p.gotoOverlay = in.gotoTarget && in.aircraftPosition;
  p.homeOverlay = in.homePoint;
  p.aircraftMarker = in.aircraftPosition;
  return p;
}

LatLngBounds sectorBounds(const TerrainSector& s) { return {{s.southLat, s.westLon}, {s.northLat, s.eastLon}}; }

std::optional<LatLngBounds> boundsOfPoints(const std::vector<LatLng>& points) {
  if (points.empty()) return std::nullopt;
  // Longitudes near the first point's, so that a fence across ±180° gets its own few
  // kilometres and not the world between its longitudes; the camera's fit takes an east
  // edge below the west edge as a box across the line.
  const double reference = points.front().longitude;
  double west = reference, east = reference;
  double south = points.front().latitude, north = south;
  for (const LatLng& p : points) {
    const double lon = GeoGeometry::longitudeNear(p.longitude, reference);
    west = std::min(west, lon);
    east = std::max(east, lon);
    south = std::min(south, p.latitude);
    north = std::max(north, p.latitude);
  }
  // Undoes the shift past ±180°. Points at 179.99 and -179.98 give west 179.99 and east 180.02,
  // which goes back to -179.98. A single point gives a box of no size.
  auto wrapped = [](double lon) { return lon < -180 || lon > 180 ? GeoGeometry::normalizeLongitude(lon) : lon; };
  return LatLngBounds{{south, wrapped(west)}, {north, wrapped(east)}};
}

}  // namespace maparea

namespace maparea {
LatLng circleRadiusHandlePoint(LatLng centre, double radiusMeters) {
  // The bearing is passed in radians, clockwise from north, so 90 degrees is due east.
  return GeoGeometry::destinationPoint(centre, 90.0 * kDegToRad, radiusMeters);
}
}  // namespace maparea
