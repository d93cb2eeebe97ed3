#pragma once
// What the map's geo-fence layers draw, decided from plain values: whether the fences
// apply to the flight in progress (and which of them the aircraft was given), the
// warning distance the bands use, the saved zones, their bands and hatching, the fence
// being edited and the drawing aids (outline, edge lengths, handles, circle radius).
//
// Grey tells the pilot the aircraft flies without that fence: it was not among the
// fences uploaded when the flight started. Pure functions; no state.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvane/geofence/geo_fence.h"
#include "kelvane/map_view/map_frame.h"
#include "geo/src/lat_lng.h"

namespace fencelayers {

inline constexpr uint32_t kGrey = 0xFF9E9E9E;
inline constexpr double kSavedBorderPx = 1.5;
inline constexpr double kBandBorderPx = 1.0;
inline constexpr double kHatchWidthPx = 1.2;
inline constexpr double kEditedBorderPx = 2.0;
inline constexpr double kOutlineWidthPx = 2.0;
inline constexpr double kClosingLineWidthPx = 1.5;
inline constexpr double kRadiusLineWidthPx = 1.5;

// 0xAARRGGBB of the colour with its alpha replaced by opacity (clamped to 0..1).
uint32_t withOpacity(uint32_t argb, double opacity);

// The flight the fences are judged against.
struct FlightFenceLoad {
  std::vector<int64_t> loadedFenceIds;
  std::optional<double> loadedWarningDistanceMeters;
};

struct FenceApplyInputs {
  bool geofenceEnabled = false;      // the flight rules' switch
  bool online = false;               // the aircraft's latest online value
  bool armed = false;
  std::optional<FlightFenceLoad> activeFlight;
  double rulesWarningDistanceMeters = 0;
};

struct LoadedFenceState {
  std::set<int64_t> loadedIds;  // empty unless applies
  bool applies = false;
  bool operator==(const LoadedFenceState&) const = default;
};

// Applies while geo-fencing is on, the aircraft is online and armed and a flight is
// active; the loaded ids are then the flight's.
LoadedFenceState loadedFenceState(const FenceApplyInputs& in);
// The flight's loaded distance while the fences apply and the flight loaded some with a
// distance; otherwise the rules' distance.
double effectiveWarningDistanceMeters(const FenceApplyInputs& in);
bool isFenceUnloaded(const GeoFence& fence, const LoadedFenceState& loaded);

// One saved zone's polygon, grey when unloaded (no points for fewer than 3 render
// points: it draws nothing).
mapview::PolygonShape savedFencePolygon(const GeoFence& fence, bool unloaded);
// Whether the fence's band and hatching show: it is not the edited one, it has geometry,
// the distance is above 0 and, while the fences apply, the aircraft was given it.
bool showsBand(const GeoFence& fence, std::optional<int64_t> editedId, const LoadedFenceState& loaded,
               double distanceMeters);
// One fence's band (no points where its outer ring has fewer than 3) and hatch lines.
mapview::PolygonShape warningBandPolygon(const GeoFence& fence, double distanceMeters);
std::vector<mapview::PolylineShape> fenceHatchLines(const GeoFence& fence, double distanceMeters);

// Where a fence's layers draw, in zoom-0 world pixels (strokes aside), known without
// making any of it: the box of its render points, and of its band's outer ring, which
// holds the hatching too. Empty where they draw nothing.
mapview::WorldBox fenceBox(const GeoFence& fence);
mapview::WorldBox bandBox(const GeoFence& fence, double distanceMeters);

// Layers 1 and 6: the saved zones of one type in list order, the edited fence left out.
std::vector<mapview::PolygonShape> savedFencePolygons(const std::vector<GeoFence>& fences,
                                                      std::optional<int64_t> editedId,
                                                      const LoadedFenceState& loaded, ZoneType type);
// Layers 2 and 4: the bands of one type (none at a distance of 0 or less).
std::vector<mapview::PolygonShape> warningBandPolygons(const std::vector<GeoFence>& fences,
                                                       std::optional<int64_t> editedId,
                                                       const LoadedFenceState& loaded, ZoneType type,
                                                       double distanceMeters);
// Layers 3 and 5: the bands' hatch lines.
std::vector<mapview::PolylineShape> warningHatchLines(const std::vector<GeoFence>& fences,
                                                      std::optional<int64_t> editedId,
                                                      const LoadedFenceState& loaded, ZoneType type,
                                                      double distanceMeters);
// Layer 7: the edited fence filled in its zone colour with a white border.
std::vector<mapview::PolygonShape> editedFencePolygons(const std::optional<GeoFence>& edited);

// The drawing aids of the edited fence (layers 8 to 14).
enum class DrawingMode { idle, drawingPolygon, drawingCircle };

struct MapTextLabel {
  LatLng at;
  std::string text;
  // How far the label's centre sits below its point on the screen (negative: above).
  double offsetYPx = 0;
};

// The distance labels' size on the screen and the drag handles' diameter.
inline constexpr double kDistanceLabelWidthPx = 92, kDistanceLabelHeightPx = 26, kDragHandlePx = 30;
// The radius label sits this far above the radius line, clear of the centre and radius
// handles on it at every radius: its lower edge 4 px above the handles' tops.
inline constexpr double kRadiusLabelOffsetYPx = -(kDragHandlePx / 2 + 4 + kDistanceLabelHeightPx / 2);

struct DragHandleSpec {
  LatLng at;
  std::string label;  // "1", "2"... for vertices; "C" and "R" for the circle
  uint32_t fillArgb = 0;
};

struct FenceDrawing {
  std::vector<mapview::PolylineShape> outline;  // in-progress line, then the closing line
  std::vector<MapTextLabel> edgeLabels;
  std::vector<DragHandleSpec> vertexHandles;
  std::vector<DragHandleSpec> pendingCenter;  // at most one "C"
  std::vector<mapview::PolylineShape> radiusLine;
  std::vector<MapTextLabel> radiusLabel;
  std::vector<DragHandleSpec> circleHandles;  // "C" then "R"
  uint32_t labelBorderArgb = 0;               // the distance labels' border: zoneBorderColor
};

FenceDrawing fenceDrawing(const std::optional<GeoFence>& edited, DrawingMode mode,
                          std::optional<LatLng> pendingCenter);

// Below 1000 m the nearest whole metres ("850 m"), from 1000 m kilometres with two
// decimals ("1.50 km"); 999.6 m thus reads "1000 m".
std::string fenceDistanceText(double meters);
// The circle's east point at the radius (bearing 90°).
LatLng radiusHandlePoint(LatLng centre, double radiusMeters);

}  // namespace fencelayers
