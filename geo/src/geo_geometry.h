#pragma once
// Small spherical and planar computations for geo-fences and the map. Every routine is
// a pure function of its arguments. Positions are in degrees, latitude first; the earth
// is the sphere of radius 6 371 000 m.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "geo/src/lat_lng.h"

inline constexpr double kEarthRadiusMeters = 6.371e6;
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;

// A wrong argument of a routine: a programming error, thrown. what() is
// "Invalid argument(s) (name): message", or "Invalid argument(s): message" without name.
class GeoArgumentError : public std::invalid_argument {
 public:
  GeoArgumentError(std::string name, std::string message);
  const std::string& name() const { return _name; }
  const std::string& message() const { return _message; }

 private:
  std::string _name;
  std::string _message;
};

// A vector in metres of a local projection: x east, y north.
class GeoXY {
 public:
  constexpr GeoXY(double x, double y) : _x(x), _y(y) {}
  constexpr double x() const { return _x; }
  constexpr double y() const { return _y; }
  constexpr GeoXY operator+(const GeoXY& o) const { return {_x + o._x, _y + o._y}; }
  constexpr GeoXY operator-(const GeoXY& o) const { return {_x - o._x, _y - o._y}; }
  constexpr GeoXY operator*(double k) const { return {_x * k, _y * k}; }
  constexpr double dot(const GeoXY& o) const { return _x * o._x + _y * o._y; }
  bool operator==(const GeoXY&) const = default;

 private:
  double _x;
  double _y;
};

// Equirectangular projection about an origin.
class GeoLocalProjection {
 public:
  static GeoLocalProjection fromOrigin(LatLng origin);
  // About the points' mean (GeoGeometry::meanLatLng), so that a ring across ±180° is
  // projected about a point of its own and not about the far side of the earth. Throws
  // GeoArgumentError ("points", "must not be empty") for an empty list.
  static GeoLocalProjection fromLatLngs(const std::vector<LatLng>& points);

  // The east offset is taken the short way round (longitude difference in (-180°, 180°]).
  GeoXY toXY(LatLng p) const;
  // No longitude normalisation.
  LatLng toLatLng(GeoXY v) const;

  double originLatRad() const { return _lat0; }
  double originLonRad() const { return _lon0; }
  double cosOriginLat() const { return _cosLat0; }

 private:
  GeoLocalProjection(double lat0, double lon0, double cosLat0) : _lat0(lat0), _lon0(lon0), _cosLat0(cosLat0) {}
  double _lat0;
  double _lon0;
  double _cosLat0;
};

// Static routines only. A "ring" is a list of positions whose last vertex connects back
// to the first (the closing vertex is not repeated). The planar tests (point in polygon,
// orientation, segments) work with x = longitude and y = latitude in degrees, each
// longitude difference taken the short way round (into (-180°, 180°]): an edge or a
// segment is the one shorter than half a turn in longitude, so rings and segments may lie
// across the ±180° meridian.
class GeoGeometry {
 public:
  GeoGeometry() = delete;

  static double haversineDistanceMeters(LatLng a, LatLng b);
  // Equirectangular; the longitude difference is used as is (no wrap at ±180°).
  static double fastDistanceMeters(LatLng a, LatLng b);
  // Bearing in radians clockwise from north; the longitude comes back normalised.
  static LatLng destinationPoint(LatLng start, double bearingRad, double distanceMeters);
  // Into -180..180; 180 stays 180 and -180 stays -180.
  static double normalizeLongitude(double lonDeg);
  // toDeg - fromDeg wrapped into (-180, 180]: the eastward difference the short way round
  // (exactly the plain difference when that is already in the range).
  static double longitudeDeltaDeg(double fromDeg, double toDeg);
  // lonDeg moved by whole turns to lie within half a turn of referenceDeg (lonDeg -
  // referenceDeg in (-180, 180]); lonDeg itself, to the bit, when it already does. Every
  // routine that averages, bounds or projects a ring's longitudes takes them through this
  // about one of the ring's points, so a ring across ±180° stays a few kilometres wide.
  static double longitudeNear(double lonDeg, double referenceDeg);
  // The mean latitude and the mean longitude of the points, each longitude taken near the
  // first point's (longitudeNear); the mean longitude is brought into -180..180. Exactly
  // the plain arithmetic mean for points that lie within half a turn of the first one.
  // Throws GeoArgumentError ("points", "must not be empty") for an empty list.
  static LatLng meanLatLng(const std::vector<LatLng>& points);
  // None when a value is missing, not finite or out of range (bounds included).
  static std::optional<LatLng> validLatLngFromDegrees(std::optional<double> lat, std::optional<double> lon);
  // True inside or on the boundary; false for fewer than 3 vertices. A ring whose edges
  // run once round the earth in longitude encloses a pole: the pole on the side of the
  // ring's mean latitude (fences are smaller than a hemisphere).
  static bool pointInPolygon(LatLng p, const std::vector<LatLng>& ring);
  // 0 collinear, 1 counter-clockwise, 2 clockwise.
  static int orientation(LatLng p, LatLng q, LatLng r);
  static bool pointOnSegment(LatLng p, LatLng a, LatLng b);
  // True when the segments meet or touch.
  static bool segmentsIntersect(LatLng p1, LatLng p2, LatLng q1, LatLng q2);
  static bool polygonEdgesIntersect(const std::vector<LatLng>& a, const std::vector<LatLng>& b);
  // Whether the ring is not a simple polygon: two of its edges cross or touch, other than
  // neighbours at the vertex they share, or two neighbours fold back over each other (a
  // ring of three points in a line). Repeated consecutive vertices count as one, so a
  // zero-length edge is no crossing. False for fewer than 3 distinct vertices.
  static bool ringCrossesItself(const std::vector<LatLng>& ring);
  // Whether putting p into the ring before index `at` (between the vertices at - 1 and
  // at, cyclically; at = size appends) gives it an edge that crosses or touches another,
  // or folds back over a neighbour: the two new edges are tested against the rest, so a
  // ring that already crosses itself elsewhere does not refuse every insertion. False
  // for a ring of fewer than 3 vertices; true for p on one of the two vertices it joins,
  // which would add no corner, only an edge of no length.
  static bool insertionCrossesRing(const std::vector<LatLng>& ring, size_t at, LatLng p);
  // Whether the ring's edges, each taken the short way round in longitude, go once round
  // the earth: the ring encloses a pole.
  static bool ringEnclosesPole(const std::vector<LatLng>& ring);
  static double distanceFromPointToSegmentXY(GeoXY p, GeoXY a, GeoXY b);
  // Crossing of the two infinite lines a1-a2 and b1-b2; none when (nearly) parallel.
  static std::optional<GeoXY> lineIntersection(GeoXY a1, GeoXY a2, GeoXY b1, GeoXY b2);
  // Positive for a counter-clockwise ring; 0 for an empty list.
  static double signedArea(const std::vector<GeoXY>& ring);
  static std::vector<LatLng> withoutClosingDuplicate(const std::vector<LatLng>& points);
};
