#pragma once
// The warning band of a geo-fence: the strip, as wide as the warning distance, along the
// fence's boundary on the side the aircraft keeps away from (outside a restricted zone,
// inside an allowed one), and its hatching at 45 degrees every 20 m.
//
// Pure functions. Positions are degrees (latitude first), distances metres. Rings are
// closed implicitly; a closing duplicate of the first point is dropped before any step.
// Plane work is done in the equirectangular projection about the points' mean, the
// longitudes taken near the first point's, so a fence across ±180° gets the band it would
// get anywhere else.

#include <optional>
#include <utility>
#include <vector>

#include "kelvane/geofence/geo_fence.h"
#include "geo/src/geo_geometry.h"
#include "geo/src/lat_lng.h"

namespace fenceband {

// Band rings use 72 points per circle (the fence itself is drawn with 36).
inline constexpr int kBandCircleSides = 72;
inline constexpr double kHatchSpacingMeters = 20;
inline constexpr double kHatchMinLengthMeters = 0.5;

// A stretch of a hatch line, in metres along it; start below end.
struct Interval {
  double start = 0;
  double end = 0;
  bool operator==(const Interval&) const = default;
};

// Exactly two positions.
using HatchSegment = std::vector<LatLng>;

// The ring offset by the distance: away from its interior for a positive distance, into
// it for a negative one. Plain miter corners, no length limit, self-crossings kept; one
// point per vertex whose two edges both have a length. Empty for fewer than 3 points, a
// distance of 0 or an area below 1e-6 m².
std::vector<LatLng> bufferPolygonMeters(const std::vector<LatLng>& points, double distanceMeters);

// The south-west and north-east corners of a box holding every point that
// bufferPolygonMeters gives for the same arguments (longitudes as its points' are), found
// without making the ring: each corner lies within its miter reach of its vertex. None
// when it gives no ring.
std::optional<std::pair<LatLng, LatLng>> bufferBoundsMeters(const std::vector<LatLng>& points, double distanceMeters);

// The outer ring and the hole of the fence's band. An allowed zone too narrow for a hole
// has none, and its band is the whole zone: a circle no wider than twice its band, and a
// polygon whose inward offset folds over (turns inside out or leaves the zone).
std::vector<LatLng> warningOuterPoints(const GeoFence& fence, double distanceMeters);
std::vector<LatLng> warningInnerPoints(const GeoFence& fence, double distanceMeters);

// The band's hatch segments: line by line in ascending offset, along each line in
// ascending position.
std::vector<HatchSegment> warningHatches(const GeoFence& fence, double distanceMeters);

// Hatch segments of the outer ring minus the hole (both in the projection's plane) along
// lines at the angle (radians from east) every 20 m; pieces below 0.5 m are dropped.
std::vector<HatchSegment> hatchSegmentsForRing(const std::vector<GeoXY>& hole, const std::vector<GeoXY>& outer,
                                               const GeoLocalProjection& projection, double angleRad);

// Where the line {p : normal·p = offset} lies inside the ring, as positions direction·p.
std::vector<Interval> linePolygonIntervals(GeoXY direction, GeoXY normal, const std::vector<GeoXY>& ring,
                                           double offset);

// The intervals minus the holes.
std::vector<Interval> subtractIntervals(const std::vector<Interval>& intervals, std::vector<Interval> holes);

}  // namespace fenceband
