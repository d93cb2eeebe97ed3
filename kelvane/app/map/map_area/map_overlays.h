#pragma once
// The aircraft marker's motion rules and the home and GoTo overlays, as pure functions;
// and the base-map switch's sizes.
//
// Two distances on purpose: the overlays' labels use the position type's great-circle
// distance (latLngDistanceMeters: 6 378 137 m, rounded to whole metres, the figure the
// heading strip and the GoTo's path check read too), while the fence tools use the geo
// helpers' haversine on the mean radius (6 371 000 m, not rounded). They differ by about
// 0.1 %, so a label and a fence radius of the same two points need not agree.

#include <chrono>
#include <optional>

#include <QString>

#include "geo/src/lat_lng.h"

namespace maparea {

// The fence tools' distance: the geo helpers' haversine on 6 371 000 m.
double geoDistanceMeters(LatLng a, LatLng b);

// "850 m" below 1000 m (rounded), else "1.25 km".
QString formatDistance(double meters);
// "120 m GND": the altitude rounded to whole metres, in the station's language.
QString gotoAltitudeText(double altitudeMeters);

// Halfway between, in degrees: the longitudes averaged the short way round, so a label
// between two points either side of ±180° sits between them.
LatLng pointBetween(LatLng a, LatLng b);

struct HomeOverlay {
  bool present = false;    // the home marker
  bool line = false;       // the dashed line from the aircraft
  bool distanceLabel = false;
  QString distanceText;
  LatLng labelAt;
};
inline constexpr double kHomeLabelMinMeters = 1000;
HomeOverlay homeOverlay(std::optional<LatLng> aircraft, std::optional<LatLng> home);

struct GotoOverlay {
  bool present = false;  // line and target marker
  bool labels = false;
  QString altitudeText;
  QString distanceText;
  LatLng distanceLabelAt;
};
inline constexpr double kGotoLabelMinMeters = 5;
GotoOverlay gotoOverlay(std::optional<LatLng> aircraft, std::optional<LatLng> target, double targetAltitudeM);

// --- The marker's motion ---------------------------------------------------------------------

inline constexpr double kSamePositionMeters = 0.05;
inline constexpr double kSameHeadingDeg = 0.1;
// a exists and lies less than 5 cm from b (equirectangular distance).
bool sameLatLng(const std::optional<LatLng>& a, LatLng b);
// The headings differ by less than 0.1 degrees, the short way round.
bool sameHeading(double aDeg, double bDeg);

struct LatLngTween {
  LatLng begin;
  LatLng end;
  // Linear in latitude and in longitude separately, the longitude the short way round
  // (across ±180° when that is shorter); t clamped to [0, 1]; end itself at 1.
  LatLng at(double t) const;
};

// 3 on the inset map, 4 on the main map: a move takes about 100 ms on both.
int droneAnimationSteps(bool preview);
// round(100 ms / steps), at least 1 ms.
std::chrono::milliseconds droneStepDuration(int steps);

// --- Base-map switch --------------------------------------------------------------------------

struct TileLayerSwitchMetrics {
  double scale = 1;
  bool showLabels = true;
  double height = 44;
  double padding = 3;
  double gap = 3;
  double outerRadius = 10;
  double segmentRadius = 7;
  double segmentPadding = 10;
  double iconSize = 18;
  double labelSize = 13;
  double borderWidth = 1.2;
  double segmentMinWidth = 0;
  double labelGap = 6;

  static TileLayerSwitchMetrics fromWindowSize(double width, double height);
};

}  // namespace maparea
