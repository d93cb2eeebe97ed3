/*
 * Turns positions, headings and window sizes into what the map shows: overlay labels, the aircraft
 * marker's in-between positions and the base-map switch's sizes. The functions work from their
 * arguments, except that the altitude text also goes through the application's translator. The
 * overlay builders fill their result in stages and return early when a position is absent, so a
 * caller must check the flags before using texts or label positions.
 */
#include "kelvane/app/map/map_area/map_overlays.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>

#include "geo/src/geo_geometry.h"

namespace maparea {

double geoDistanceMeters(LatLng a, LatLng b) { return GeoGeometry::haversineDistanceMeters(a, b); }

QString formatDistance(double meters) {
  if (meters < 1000) return QStringLiteral("%1 m").arg(qint64(std::llround(meters)));
  return QStringLiteral("%1 km").arg(meters / 1000.0, 0, 'f', 2);
}

QString gotoAltitudeText(double altitudeMeters) {
  return QCoreApplication::translate("MapOverlays", "%1 m GND").arg(qint64(std::llround(altitudeMeters)));
}

LatLng pointBetween(LatLng a, LatLng b) { return GeoGeometry::meanLatLng({a, b}); }

HomeOverlay homeOverlay(std::optional<LatLng> aircraft, std::optional<LatLng> home) {
  HomeOverlay out;
  if (!home) return out;
  out.present = true;
  if (!aircraft) return out;
  out.line = true;
  const double d = latLngDistanceMeters(*aircraft, *home);
  // The comparison is strict: 1000 m shows no label and 1001 m shows "1.00 km", so this label is
  // in kilometres.
  if (d > kHomeLabelMinMeters) {
    out.distanceLabel = true;
    out.distanceText = formatDistance(d);
    out.labelAt = pointBetween(*aircraft, *home);
  }
  return out;
}

GotoOverlay gotoOverlay(std::optional<LatLng> aircraft, std::optional<LatLng> target, double targetAltitudeM) {
  GotoOverlay out;
  if (!aircraft || !target) return out;
  out.present = true;
  const double d = latLngDistanceMeters(*aircraft, *target);
  if (d > kGotoLabelMinMeters) {
    out.labels = true;
    out.altitudeText = gotoAltitudeText(targetAltitudeM);
    out.distanceText = formatDistance(d);
    out.distanceLabelAt = pointBetween(*aircraft, *target);
  }
  return out;
}

bool sameLatLng(const std::optional<LatLng>& a, LatLng b) {
  return a && GeoGeometry::fastDistanceMeters(*a, b) < kSamePositionMeters;
}

bool sameHeading(double aDeg, double bDeg) {
  // Equal headings land on 180. For 359.96 and 0.02 the sum 539.94 leaves 179.94, which is 0.06
  // from 180 and so the same. fmod keeps the dividend's sign, hence the correction of a negative
  // remainder.
  double m = std::fmod(aDeg - bDeg + 180.0, 360.0);
  if (m < 0) m += 360.0;
  return std::abs(m - 180.0) < kSameHeadingDeg;
}

LatLng LatLngTween::at(double t) const {
  t = std::clamp(t, 0.0, 1.0);
  if (t == 1) return end;
  // The short way round: an aircraft crossing ±180° glides over the line, not across the
  // world and back (nor the camera that follows it).
  const double endLon = GeoGeometry::longitudeNear(end.longitude, begin.longitude);
  // From 179.9 to -179.9 the end becomes 180.1; at t = 0.75 this gives 180.05, which wraps to
  // -179.95.
  double lon = begin.longitude + (endLon - begin.longitude) * t;
  if (lon < -180 || lon > 180) lon = GeoGeometry::normalizeLongitude(lon);
  return {begin.latitude + (end.latitude - begin.latitude) * t, lon};
}

int droneAnimationSteps(bool preview) { return preview ? 3 : 4; }

std::chrono::milliseconds droneStepDuration(int steps) {
  // Zero or a negative count is taken as one step of 100 ms; 3 steps give 33 ms each and 4 give
  // 25.
  const int s = std::max(1, steps);
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(100.0 / s)));
}

TileLayerSwitchMetrics TileLayerSwitchMetrics::fromWindowSize(double w, double h) {
  TileLayerSwitchMetrics m;
  m.scale = std::clamp(std::min(w / 900.0, h / 520.0), 0.72, 1.0);
  const double s = m.scale;
  const bool roomy = w >= 700 && h >= 420;
  m.showLabels = roomy;
  m.height = roomy ? std::clamp(44 * s, 36.0, 44.0) : std::clamp(38 * s, 34.0, 38.0);
  m.padding = std::clamp(3 * s, 2.0, 3.0);
  m.gap = m.padding;
  m.outerRadius = std::clamp(10 * s, 7.0, 10.0);
  m.segmentRadius = std::clamp(7 * s, 5.0, 7.0);
  m.segmentPadding = roomy ? std::clamp(10 * s, 7.0, 10.0) : std::clamp(8 * s, 6.0, 8.0);
  m.iconSize = std::clamp(18 * s, 15.0, 18.0);
  m.labelSize = std::clamp(13 * s, 11.0, 13.0);
  m.borderWidth = std::clamp(1.2 * s, 1.0, 1.2);
  // Without labels a segment is at least as wide as the height left inside the padding, so both
  // must be set before this. At 600 x 400 the scale is 0.72, the height 34 and the padding 2.16,
  // which gives 29.68.
  m.segmentMinWidth = roomy ? 0 : m.height - 2 * m.padding;
  m.labelGap = 6 * s;
  return m;
}

}  // namespace maparea
