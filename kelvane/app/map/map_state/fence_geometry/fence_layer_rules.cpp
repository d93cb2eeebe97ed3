/*
 * Decides what the map shows for the geo-fences and builds the shapes: fills, warning bands,
 * hatching, and the lines, handles and labels of the fence being drawn. The flight's inputs are
 * first reduced by loadedFenceState and effectiveWarningDistanceMeters; their results go, with the
 * edited fence's id and a zone type, into the list functions, which choose fences and call the
 * builders for one fence. Band geometry comes from fenceband. fenceBox and bandBox bound the same
 * shapes without building them, so a change to a shape's extent must be made there too. Nothing is
 * stored here: loaded state and distance should come from the same inputs.
 */
#include "kelvane/app/map/map_state/fence_geometry/fence_layer_rules.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>

#include "common/text/decimal_text.h"
#include "kelvane/app/map/map_state/fence_geometry/fence_band.h"
#include "geo/src/geo_geometry.h"

namespace fencelayers {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr double kHandleOpacity = 0.95;

bool isEdited(const GeoFence& fence, std::optional<int64_t> editedId) { return editedId && *editedId == fence.id(); }

// The fences of the type that have a band to show.
std::vector<const GeoFence*> bandFences(const std::vector<GeoFence>& fences, std::optional<int64_t> editedId,
                                        const LoadedFenceState& loaded, ZoneType type, double d) {
  // Holds pointers into the caller's vector, in its order; they last only as long as that vector
  // stays unchanged.
  std::vector<const GeoFence*> out;
  for (const GeoFence& f : fences) {
    if (f.type() == type && showsBand(f, editedId, loaded, d)) out.push_back(&f);
  }
  return out;
}

// The box of a latitude/longitude box given by its corners, longitudes unwrapped.
mapview::WorldBox boxOf(LatLng southWest, LatLng northEast) {
  mapview::WorldBox box;
  box.add(mapview::project({northEast.latitude, southWest.longitude}, 0));
  box.add(mapview::project({southWest.latitude, northEast.longitude}, 0));
  return box;
}

// The box of points whose longitudes run as worldPoints takes them, each within half a
// world of the one before: the plain extremes unless they are more than half a world
// apart (a ring across the antimeridian).
mapview::WorldBox pointsBox(const std::vector<LatLng>& points) {
  if (points.empty()) return {};
  LatLng lo = points.front(), hi = points.front();
  for (const LatLng& p : points) {
    lo = {std::min(lo.latitude, p.latitude), std::min(lo.longitude, p.longitude)};
    hi = {std::max(hi.latitude, p.latitude), std::max(hi.longitude, p.longitude)};
  }
  // Longitudes 179 and -179 differ by 358, so the plain extremes would span nearly the whole
  // world. The second pass starts at 179 and steps by 2 to 181, which gives a box 2 degrees wide.
  if (hi.longitude - lo.longitude > 180) {
    double previous = points.front().longitude;
    lo.longitude = hi.longitude = previous;
    for (const LatLng& p : points) {
      // The remainder is the shortest way round, between -180 and 180, so the running longitude
      // may leave the usual range but does not jump.
      previous += std::remainder(p.longitude - previous, 360.0);
      lo.longitude = std::min(lo.longitude, previous);
      hi.longitude = std::max(hi.longitude, previous);
    }
  }
  return boxOf(lo, hi);
}

// The box of a circle's ring (its points lie on the circle, whose box this is), longitudes
// about the centre's as the ring's first point has it.
mapview::WorldBox circleBox(LatLng centre, double radiusMeters) {
  // Written as a negation so that NaN is refused as well.
  if (!(radiusMeters > 0)) return {};
  constexpr double kDeg = 180 / std::numbers::pi;
  const double delta = radiusMeters / kEarthRadiusMeters;
  const double lat = centre.latitude;
  const double lng = GeoGeometry::normalizeLongitude(centre.longitude);
  const double margin = 1e-9;  // degrees: the ring's rounding
  // Stands when the circle reaches a pole: it then meets all the meridians, and the arcsine below
  // would have no valid argument or the wrong meaning.
  double halfLng = 180;
  const double cosLat = std::cos(lat / kDeg);
  // The meridians touching the circle meet it nearer the pole than its centre, so the half width
  // is not simply the radius divided by the cosine. At latitude 60 a radius of 1 degree gives
  // asin(0.01745 / 0.5), just over 2 degrees.
  if (delta < std::numbers::pi / 2 && std::sin(delta) < cosLat) halfLng = std::asin(std::sin(delta) / cosLat) * kDeg;
  return boxOf({std::max(-90.0, lat - delta * kDeg - margin), lng - halfLng - margin},
               {std::min(90.0, lat + delta * kDeg + margin), lng + halfLng + margin});
}

mapview::LineStyle dotted(double widthPx) { return mapview::LineStyle::dotted(1.5 * widthPx); }

}  // namespace

// Replaces the alpha byte and does not multiply it, so any opacity the colour had is lost. White
// at 0.8 becomes 0xCCFFFFFF, as 0.8 * 255 = 204.
uint32_t withOpacity(uint32_t argb, double opacity) {
  const double o = std::clamp(opacity, 0.0, 1.0);
  return (uint32_t(std::lround(o * 255)) << 24) | (argb & 0x00FFFFFF);
}

LoadedFenceState loadedFenceState(const FenceApplyInputs& in) {
  LoadedFenceState out;
  // Loaded fences matter only when all four conditions hold. Otherwise loadedIds stays empty,
  // which means "not known" and not "none loaded": test applies before reading it.
  out.applies = in.geofenceEnabled && in.online && in.activeFlight.has_value() && in.armed;
  if (out.applies) out.loadedIds.insert(in.activeFlight->loadedFenceIds.begin(), in.activeFlight->loadedFenceIds.end());
  return out;
}

double effectiveWarningDistanceMeters(const FenceApplyInputs& in) {
  // applies implies that there is an active flight, so this test must come first for the accesses
  // after it to be valid. A flight with no loaded fences, or without a distance of its own, falls
  // through to the rules' distance.
  if (loadedFenceState(in).applies && !in.activeFlight->loadedFenceIds.empty() &&
      in.activeFlight->loadedWarningDistanceMeters) {
    return *in.activeFlight->loadedWarningDistanceMeters;
  }
  return in.rulesWarningDistanceMeters;
}

bool isFenceUnloaded(const GeoFence& fence, const LoadedFenceState& loaded) {
  // While the loaded state does not apply, no fence counts as unloaded, and fences keep their zone
  // colours.
  return loaded.applies && loaded.loadedIds.count(fence.id()) == 0;
}

mapview::PolygonShape savedFencePolygon(const GeoFence& f, bool unloaded) {
  mapview::PolygonShape shape;
  std::vector<LatLng> points = f.renderPoints();
  // A shape without points stands for "nothing to draw".
  if (points.size() < 3) return shape;
  shape.points = std::move(points);
  shape.borderWidthPx = kSavedBorderPx;
  if (unloaded) {
    shape.fillArgb = withOpacity(kGrey, 0.6);
    shape.borderArgb = withOpacity(kWhite, 0.8);
  } else {
    shape.fillArgb = zoneColor(f.type(), f.fillOpacity());
    shape.borderArgb = zoneBorderColor(f.type());
  }
  return shape;
}

bool showsBand(const GeoFence& f, std::optional<int64_t> editedId, const LoadedFenceState& loaded, double d) {
  // The edited fence has no band while it is being changed, and neither has a fence that is not
  // loaded, though savedFencePolygon still draws that one in grey.
  if (d <= 0 || isEdited(f, editedId) || !f.hasGeometry()) return false;
  return !(loaded.applies && isFenceUnloaded(f, loaded));
}

mapview::PolygonShape warningBandPolygon(const GeoFence& f, double d) {
  mapview::PolygonShape shape;
  std::vector<LatLng> outer = fenceband::warningOuterPoints(f, d);
  if (outer.size() < 3) return shape;
  shape.points = std::move(outer);
  std::vector<LatLng> inner = fenceband::warningInnerPoints(f, d);
  // For a restricted zone the hole is the fence itself, for an allowed one the fence moved inward.
  // Without a hole the fill covers the whole outer ring.
  if (inner.size() >= 3) shape.holes.push_back(std::move(inner));
  shape.fillArgb = withOpacity(kGrey, 0.28);
  shape.borderArgb = withOpacity(kWhite, 0.65);
  shape.borderWidthPx = kBandBorderPx;
  return shape;
}

std::vector<mapview::PolylineShape> fenceHatchLines(const GeoFence& f, double d) {
  std::vector<mapview::PolylineShape> out;
  // The segments are moved out of the temporary list, hence the non-const reference; the list
  // lives until the loop ends.
  for (fenceband::HatchSegment& segment : fenceband::warningHatches(f, d)) {
    out.push_back({std::move(segment), withOpacity(kWhite, 0.9), kHatchWidthPx, mapview::LineStyle::solid()});
  }
  return out;
}

mapview::WorldBox fenceBox(const GeoFence& f) {
  if (const GeoFenceCircle* c = f.circle()) return circleBox(c->center(), c->radiusMeters());
  // A fence without a circle must have a polygon here, as the pointer is not tested; bandBox
  // checks hasGeometry before it calls.
  if (f.polygon()->points().size() < 3) return {};
  return pointsBox(f.polygon()->points());
}

mapview::WorldBox bandBox(const GeoFence& f, double d) {
  if (!(d > 0) || !f.hasGeometry()) return {};
  const bool restricted = f.type() == ZoneType::restricted;
  // A restricted circle's band reaches d beyond the fence, an allowed one's ends at the fence:
  // with a radius of 100 and d = 30 the box is that of 130 m or of 100 m.
  if (const GeoFenceCircle* c = f.circle()) return circleBox(c->center(), c->radiusMeters() + (restricted ? d : 0));
  // The band lies inside the zone, so the fence's own box holds it.
  if (!restricted) return fenceBox(f);
  const auto bounds = fenceband::bufferBoundsMeters(f.polygon()->points(), d);
  // No bounds means that the offset ring is empty too, and warningBandPolygon then gives no points
  // either.
  return bounds ? boxOf(bounds->first, bounds->second) : mapview::WorldBox{};
}

std::vector<mapview::PolygonShape> savedFencePolygons(const std::vector<GeoFence>& fences,
                                                      std::optional<int64_t> editedId,
                                                      const LoadedFenceState& loaded, ZoneType type) {
  std::vector<mapview::PolygonShape> out;
  for (const GeoFence& f : fences) {
    // The edited fence is left to editedFencePolygons; drawn here too, it would show twice, once
    // in its saved form.
    if (f.type() != type || isEdited(f, editedId)) continue;
    // Each fence that passes the test adds one entry, even when its shape has no points, so a
    // reader must accept empty shapes.
    out.push_back(savedFencePolygon(f, isFenceUnloaded(f, loaded)));
  }
  return out;
}

std::vector<mapview::PolygonShape> warningBandPolygons(const std::vector<GeoFence>& fences,
                                                       std::optional<int64_t> editedId,
                                                       const LoadedFenceState& loaded, ZoneType type,
                                                       double d) {
  std::vector<mapview::PolygonShape> out;
  for (const GeoFence* f : bandFences(fences, editedId, loaded, type, d)) out.push_back(warningBandPolygon(*f, d));
  return out;
}

std::vector<mapview::PolylineShape> warningHatchLines(const std::vector<GeoFence>& fences,
                                                      std::optional<int64_t> editedId,
                                                      const LoadedFenceState& loaded, ZoneType type,
                                                      double d) {
  std::vector<mapview::PolylineShape> out;
  for (const GeoFence* f : bandFences(fences, editedId, loaded, type, d)) {
    // The hatch lines of all chosen fences end up in one flat list, fence after fence; nothing in
    // it tells which fence a line belongs to.
    for (mapview::PolylineShape& line : fenceHatchLines(*f, d)) out.push_back(std::move(line));
  }
  return out;
}

std::vector<mapview::PolygonShape> editedFencePolygons(const std::optional<GeoFence>& edited) {
  if (!edited || !edited->hasGeometry()) return {};
  std::vector<LatLng> points = edited->renderPoints();
  // A polygon of one or two points has no area to fill yet; fenceDrawing shows its handles and
  // lines meanwhile.
  if (points.size() < 3) return {};
  mapview::PolygonShape shape;
  shape.points = std::move(points);
  shape.fillArgb = zoneColor(edited->type(), edited->fillOpacity());
  shape.borderArgb = kWhite;
  shape.borderWidthPx = kEditedBorderPx;
  return {shape};
}

FenceDrawing fenceDrawing(const std::optional<GeoFence>& edited, DrawingMode mode,
                          std::optional<LatLng> pendingCenter) {
  FenceDrawing out;
  // A centre can be pending before there is a fence, and its handle still needs a colour: the
  // allowed zone's is used.
  const ZoneType type = edited ? edited->type() : ZoneType::allowed;
  const uint32_t handleFill = zoneColor(type, kHandleOpacity);
  const uint32_t border = zoneBorderColor(type);
  out.labelBorderArgb = border;

  if (mode == DrawingMode::drawingPolygon && edited && edited->polygon()) {
    const std::vector<LatLng>& p = edited->polygon()->points();
    if (!p.empty()) {
      // A single point has no line to draw: its handle alone shows it.
      if (p.size() >= 2) {
        out.outline.push_back({p, border, kOutlineWidthPx, dotted(kOutlineWidthPx)});
        // The side that would close the ring, fainter than the placed ones. With two points it
        // runs back over the first line.
        out.outline.push_back({{p.back(), p.front()}, withOpacity(border, 0.4),
                               kClosingLineWidthPx, dotted(kClosingLineWidthPx)});
        // Two points have one distance between them; going round the ring would label it twice.
        // Three points give three labels, the last for the closing side from the third point to
        // the first.
        const size_t edges = p.size() >= 3 ? p.size() : 1;
        for (size_t i = 0; i < edges; ++i) {
          const LatLng a = p[i];
          const LatLng b = p[(i + 1) % p.size()];
          out.edgeLabels.push_back({GeoGeometry::meanLatLng({a, b}),
                                    fenceDistanceText(GeoGeometry::haversineDistanceMeters(a, b))});
        }
      }
      for (size_t i = 0; i < p.size(); ++i) out.vertexHandles.push_back({p[i], std::to_string(i + 1), handleFill});
    }
  }

  if (mode == DrawingMode::drawingCircle) {
    if (pendingCenter) out.pendingCenter.push_back({*pendingCenter, "C", handleFill});
    const GeoFenceCircle* c = edited ? edited->circle() : nullptr;
    // At radius 0 the line would have no length and the "R" handle would cover the "C" one, so
    // none of them is made.
    if (c && c->radiusMeters() > 0) {
      const LatLng r = radiusHandlePoint(c->center(), c->radiusMeters());
      out.radiusLine.push_back({{c->center(), r}, withOpacity(border, 0.7),
                                kRadiusLineWidthPx, mapview::LineStyle::dashed(10, 6)});
      out.radiusLabel.push_back({GeoGeometry::meanLatLng({c->center(), r}),
                                 "r = " + fenceDistanceText(c->radiusMeters()), kRadiusLabelOffsetYPx});
      out.circleHandles.push_back({c->center(), "C", handleFill});
      out.circleHandles.push_back({r, "R", handleFill});
    }
  }
  return out;
}

std::string fenceDistanceText(double meters) {
  // Whole metres below 1000, then kilometres with two decimals: 523.4 gives "523 m" and 1234 gives
  // "1.23 km".
  if (meters < 1000) return std::to_string(std::llround(meters)) + " m";
  return decimal_text::fixed(meters / 1000.0, 2) + " km";
}

LatLng radiusHandlePoint(LatLng centre, double radiusMeters) {
  // The direction from the centre is fixed, so the handle's place follows from centre and radius
  // alone and need not be stored.
  return GeoGeometry::destinationPoint(centre, std::numbers::pi / 2, radiusMeters);
}

}  // namespace fencelayers
