#pragma once
// The flight-screen map's decisions, as pure functions: which gestures it allows, when it
// follows the aircraft, what a tap does, which sector a tap picks, how a GoTo tap goes on,
// where a fence vertex is inserted, how a selection corner drag changes the rectangle,
// which layers are present and which box a camera fit uses. MapViewState applies them.

#include <optional>
#include <vector>

#include "kelvane/map_view/map_camera.h"
#include "kelvane/map_view/map_canvas.h"
#include "kelvane/terrain/models/terrain_sector.h"
#include "geo/src/lat_lng.h"
#include "kelvane/terrain/terrain_types.h"

namespace maparea {

using mapview::LatLngBounds;
using mapview::MapCanvas;
using mapview::ScreenPoint;

// --- Gestures and following -----------------------------------------------------------

// Following an online aircraft: following is on, the aircraft is online (an unknown
// online state counts as offline) and an aircraft position exists.
bool followingOnlineAircraft(bool followDrone, bool online, bool hasAircraftPosition);

// No gesture on the inset map or while a handle is dragged; only pinch and wheel zoom
// while following an online aircraft (the camera stays on it); otherwise drag, pinch,
// double-tap and wheel zooms. Never fling nor rotation (the canvas has neither).
MapCanvas::Gestures mapInteractionFlags(bool interactive, bool handleDragging, bool followingOnline);

// --- Taps -------------------------------------------------------------------------------

enum class GeoFenceDrawing { idle, polygon, circle };

struct MapTapContext {
  bool geoFencePanelOpen = false;
  GeoFenceDrawing drawing = GeoFenceDrawing::idle;
  bool terrainSelectionExists = false;  // from the moment one is started, corners or not
  bool gotoModeActive = false;
};

enum class MapTapAction { geoFence, terrainCorner, gotoTarget, sectorPick };

// The first rule that applies, in this order: drawing a fence with its panel open, a
// terrain selection in progress, GoTo mode, else the sector pick.
MapTapAction dispatchMapTap(const MapTapContext& context);

// Edges included.
bool sectorContains(const TerrainSector& sector, LatLng position);
// The first sector in list order that contains the position, or null.
const TerrainSector* sectorAt(const std::vector<TerrainSector>& sectors, LatLng position);
// The selected sector id after a sector pick: the picked sector's id while the terrain
// panel is open; none otherwise (a pick with the panel closed, or a miss, clears it).
std::optional<QString> pickedSectorId(const std::vector<TerrainSector>& sectors, LatLng position,
                                      bool terrainPanelOpen);

// What a GoTo tap does, by the first check that fails.
enum class GotoTapStep { refuseNoTerrain, refuseNotArmed, confirmOnGround, send };
GotoTapStep decideGotoTap(bool tapInStoredSector, bool armed, bool onGround);

// The circle tool's tap: the radius (at least 10 m) from the centre, or a new pending
// centre, by the rules of the circle tool.
inline constexpr double kMinCircleRadiusMeters = 10;
struct CircleTapOutcome {
  std::optional<LatLng> newCentre;       // becomes the pending centre and the circle's centre
  std::optional<double> newRadiusMeters;
  bool clearPendingCentre = false;
};
CircleTapOutcome circleTap(LatLng centre, double radiusMeters, std::optional<LatLng> pendingCentre, LatLng tap);

// Squared distance in pixels from p to the segment a-b (to a when a == b). Beyond either
// end it is the distance to that end itself, so the two edges meeting at a vertex are
// equally near, to the bit, to a point beyond it.
double distanceToSegmentSquared(ScreenPoint p, ScreenPoint a, ScreenPoint b);
// The edges of a ring of n >= 3 screen points in the order a tap tries them (edge i joins
// point i and point (i + 1) mod n): the nearest first; on equal distances the closing
// edge, from the last point back to the first, then the lower index. Points are tapped
// in order round the area, so a tap beyond the last point, as near to the edge that
// leads to it as to the closing edge, belongs after it. Empty for fewer than 3 points.
std::vector<size_t> polygonEdgesByDistance(ScreenPoint tap, const std::vector<ScreenPoint>& points);
// Where a tap goes in a ring of screen points: after the first point of the nearest edge
// (the closing edge appends it); with fewer than 3 points, at the end.
int nearestPolygonInsertIndex(ScreenPoint tap, const std::vector<ScreenPoint>& points);
// Where a tap goes into a fence's points (`screen` the same points on the screen): after
// the first point of the nearest edge whose split keeps the ring from crossing itself;
// none when every split would make it cross. With fewer than 3 points, at the end.
std::optional<int> polygonInsertIndex(ScreenPoint tap, const std::vector<ScreenPoint>& screen, LatLng position,
                                      const std::vector<LatLng>& points);

// --- Terrain selection corners ------------------------------------------------------------

// In the order of the handles.
enum class CornerType { sw, se, ne, nw };
inline constexpr CornerType kCornerOrder[] = {CornerType::sw, CornerType::se, CornerType::ne, CornerType::nw};

LatLng cornerLatLng(const TerrainBounds& bounds, CornerType corner);
// The dragged corner moved to the position: it replaces its two edges; the other two stay.
// Not reordered: a corner dragged across the opposite edge turns the rectangle over.
TerrainBounds applyCornerDrag(const TerrainBounds& bounds, CornerType corner, LatLng moved);

// --- Layers and fits ------------------------------------------------------------------------

struct MapLayerInputs {
  bool anySector = false;
  bool selectionFirstCorner = false;
  bool selectionSecondCorner = false;
  bool gotoTarget = false;
  bool homePoint = false;
  bool aircraftPosition = false;
};

struct MapLayerPresence {
  bool sectors = false;           // the stored sectors' rectangles
  bool selectionFirstCorner = false;  // the single first-corner marker
  bool selectionHandles = false;  // the four draggable corners
  bool selectionRectangle = false;  // the rectangle and its size labels
  bool gotoOverlay = false;
  bool homeOverlay = false;
  bool aircraftMarker = false;
  bool operator==(const MapLayerPresence&) const = default;
};
MapLayerPresence mapLayerPresence(const MapLayerInputs& in);

inline constexpr double kSectorFitPaddingPx = 32;
inline constexpr double kFenceFitPaddingPx = 48;
LatLngBounds sectorBounds(const TerrainSector& sector);
// The box of the points, their longitudes taken near the first one's (a west edge above
// the east edge: a box across ±180°); none for no points (the fly-to request then stays).
std::optional<LatLngBounds> boundsOfPoints(const std::vector<LatLng>& points);

// Where the map opens without an aircraft position.
inline constexpr LatLng kDefaultMapCentre{25.2048, 55.2708};
inline constexpr double kInitialZoom = 17;

}  // namespace maparea

namespace maparea {
// The circle's radius handle: due east of the centre at the radius.
LatLng circleRadiusHandlePoint(LatLng centre, double radiusMeters);
}  // namespace maparea
