#include "geo/src/geo_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTolerance = 1e-12;
constexpr double kHaversineDiameter = 1.2742e7;
constexpr double kPi = 3.141592653589793;

double rad(double deg) { return deg * kDegToRad; }
double deg(double rad) { return rad * kRadToDeg; }

bool within(double v, double a, double b) {
  return v >= std::min(a, b) - kTolerance && v <= std::max(a, b) + kTolerance;
}

// The plane tests with x = longitude and y = latitude, the longitudes already in one frame.
int planarOrientation(double px, double py, double qx, double qy, double rx, double ry) {
  const double v = (qx - px) * (ry - py) - (qy - py) * (rx - px);
  if (std::abs(v) < kTolerance) return 0;
  return v > 0 ? 1 : 2;
}

bool planarOnSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double c = (py - ay) * (bx - ax) - (px - ax) * (by - ay);
  if (std::abs(c) > kTolerance) return false;
  return within(px, ax, bx) && within(py, ay, by);
}

}  // namespace

GeoArgumentError::GeoArgumentError(std::string name, std::string message)
    : std::invalid_argument(name.empty() ? "Invalid argument(s): " + message
                                         : "Invalid argument(s) (" + name + "): " + message),
      _name(std::move(name)),
      _message(std::move(message)) {}

double GeoGeometry::haversineDistanceMeters(LatLng a, LatLng b) {
  const double phiA = rad(a.latitude);
  const double phiB = rad(b.latitude);
  const double dPhi = phiB - phiA;
  const double dLambda = rad(b.longitude) - rad(a.longitude);
  const double sPhi = std::sin(dPhi / 2);
  const double sLambda = std::sin(dLambda / 2);
  double h = sPhi * sPhi + std::cos(phiA) * std::cos(phiB) * sLambda * sLambda;
  h = std::clamp(h, 0.0, 1.0);
  return kHaversineDiameter * std::asin(std::sqrt(h));
}

double GeoGeometry::fastDistanceMeters(LatLng a, LatLng b) {
  const double phiA = rad(a.latitude);
  const double phiB = rad(b.latitude);
  const double x = (rad(b.longitude) - rad(a.longitude)) * std::cos((phiA + phiB) / 2);
  const double y = phiB - phiA;
  return kEarthRadiusMeters * std::sqrt(x * x + y * y);
}

LatLng GeoGeometry::destinationPoint(LatLng start, double bearingRad, double distanceMeters) {
  const double delta = distanceMeters / kEarthRadiusMeters;
  const double phi1 = rad(start.latitude);
  const double lambda1 = rad(start.longitude);
  const double phi2 =
      std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(bearingRad));
  const double lambda2 =
      lambda1 + std::atan2(std::sin(bearingRad) * std::sin(delta) * std::cos(phi1),
                           std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  return {deg(phi2), normalizeLongitude(deg(lambda2))};
}

double GeoGeometry::normalizeLongitude(double lonDeg) {
  double m = std::fmod(lonDeg + 540, 360);
  if (m < 0) m += 360;
  const double r = m - 180;
  if (r == -180 && lonDeg > 0) return 180;
  return r;
}

double GeoGeometry::longitudeDeltaDeg(double fromDeg, double toDeg) {
  const double d = toDeg - fromDeg;
  if (d > -180 && d <= 180) return d;
  double r = std::fmod(d, 360);  // (-360, 360), the sign of d
  if (r > 180) r -= 360;
  if (r <= -180) r += 360;
  return r;
}

double GeoGeometry::longitudeNear(double lonDeg, double referenceDeg) {
  const double d = lonDeg - referenceDeg;
  if (d > -180 && d <= 180) return lonDeg;
  return referenceDeg + longitudeDeltaDeg(referenceDeg, lonDeg);
}

LatLng GeoGeometry::meanLatLng(const std::vector<LatLng>& points) {
  if (points.empty()) throw GeoArgumentError("points", "must not be empty");
  const double reference = points.front().longitude;
  double lat = 0;
  double lon = 0;
  for (const LatLng& p : points) {
    lat += p.latitude;
    lon += longitudeNear(p.longitude, reference);
  }
  const double n = double(points.size());
  double meanLon = lon / n;
  if (meanLon < -180 || meanLon > 180) meanLon = normalizeLongitude(meanLon);
  return {lat / n, meanLon};
}

std::optional<LatLng> GeoGeometry::validLatLngFromDegrees(std::optional<double> lat, std::optional<double> lon) {
  if (!lat || !lon) return std::nullopt;
  if (!std::isfinite(*lat) || !std::isfinite(*lon)) return std::nullopt;
  if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return std::nullopt;
  return LatLng{*lat, *lon};
}

bool GeoGeometry::pointInPolygon(LatLng p, const std::vector<LatLng>& ring) {
  const size_t n = ring.size();
  if (n < 3) return false;
  // Parity of the edges that cross p's meridian north of p. A ray towards the pole ends,
  // where one along a parallel would run round the earth; each edge is taken the short
  // way round in longitude, so a ring may lie across ±180°.
  bool crossingsOdd = false;
  double windingDeg = 0;
  double latitudeSum = 0;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const LatLng& vi = ring[i];
    const LatLng& vj = ring[j];
    const double xj = GeoGeometry::longitudeNear(vj.longitude, p.longitude);
    const double xi = GeoGeometry::longitudeNear(vi.longitude, xj);
    windingDeg += xi - xj;
    latitudeSum += vi.latitude;
    const double c = (p.latitude - vj.latitude) * (xi - xj) - (p.longitude - xj) * (vi.latitude - vj.latitude);
    if (std::abs(c) <= kTolerance && within(p.longitude, xi, xj) && within(p.latitude, vi.latitude, vj.latitude)) {
      return true;
    }
    if ((p.longitude < xi) != (p.longitude < xj)) {
      const double y = (vj.latitude - vi.latitude) * (p.longitude - xi) / (xj - xi) + vi.latitude;
      if (p.latitude < y) crossingsOdd = !crossingsOdd;
    }
  }
  // A ring whose longitudes run once round the earth goes round a pole: the one on the
  // side of the ring's mean latitude (a fence is smaller than a hemisphere). When that is
  // the north pole, the ray ends inside the fence and the parity reads the other way.
  const bool aroundNorthPole = std::abs(windingDeg) > 180 && latitudeSum >= 0;
  return crossingsOdd != aroundNorthPole;
}

int GeoGeometry::orientation(LatLng p, LatLng q, LatLng r) {
  return planarOrientation(p.longitude, p.latitude, GeoGeometry::longitudeNear(q.longitude, p.longitude), q.latitude,
                           GeoGeometry::longitudeNear(r.longitude, p.longitude), r.latitude);
}

bool GeoGeometry::pointOnSegment(LatLng p, LatLng a, LatLng b) {
  return planarOnSegment(GeoGeometry::longitudeNear(p.longitude, a.longitude), p.latitude, a.longitude, a.latitude,
                         GeoGeometry::longitudeNear(b.longitude, a.longitude), b.latitude);
}

bool GeoGeometry::segmentsIntersect(LatLng p1, LatLng p2, LatLng q1, LatLng q2) {
  // Both segments in one frame about p1: each end the short way round from the one before.
  const double x1 = p1.longitude;
  const double x2 = GeoGeometry::longitudeNear(p2.longitude, x1);
  const double x3 = GeoGeometry::longitudeNear(q1.longitude, x1);
  const double x4 = GeoGeometry::longitudeNear(q2.longitude, x3);
  const double y1 = p1.latitude, y2 = p2.latitude, y3 = q1.latitude, y4 = q2.latitude;
  const int o1 = planarOrientation(x1, y1, x2, y2, x3, y3);
  const int o2 = planarOrientation(x1, y1, x2, y2, x4, y4);
  const int o3 = planarOrientation(x3, y3, x4, y4, x1, y1);
  const int o4 = planarOrientation(x3, y3, x4, y4, x2, y2);
  if (o1 != o2 && o3 != o4) return true;
  if (o1 == 0 && planarOnSegment(x3, y3, x1, y1, x2, y2)) return true;
  if (o2 == 0 && planarOnSegment(x4, y4, x1, y1, x2, y2)) return true;
  if (o3 == 0 && planarOnSegment(x1, y1, x3, y3, x4, y4)) return true;
  if (o4 == 0 && planarOnSegment(x2, y2, x3, y3, x4, y4)) return true;
  return false;
}

bool GeoGeometry::polygonEdgesIntersect(const std::vector<LatLng>& a, const std::vector<LatLng>& b) {
  const size_t n = a.size();
  const size_t m = b.size();
  if (n < 2 || m < 2) return false;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < m; ++j) {
      if (segmentsIntersect(a[i], a[(i + 1) % n], b[j], b[(j + 1) % m])) return true;
    }
  }
  return false;
}

namespace {

bool sameVertex(LatLng a, LatLng b) { return a.latitude == b.latitude && a.longitude == b.longitude; }

// Neighbouring edges a-b and b-c overlap beyond their shared vertex: the three lie in a
// line and the ring turns back. A zero-length edge folds nothing.
bool foldsBack(LatLng a, LatLng b, LatLng c) {
  if (sameVertex(a, b) || sameVertex(b, c)) return false;
  if (GeoGeometry::orientation(a, b, c) != 0) return false;
  return GeoGeometry::pointOnSegment(c, a, b) || GeoGeometry::pointOnSegment(a, b, c);
}

std::vector<LatLng> withoutRepeats(const std::vector<LatLng>& ring) {
  std::vector<LatLng> out;
  out.reserve(ring.size());
  for (const LatLng& p : ring) {
    if (out.empty() || !sameVertex(out.back(), p)) out.push_back(p);
  }
  while (out.size() > 1 && sameVertex(out.front(), out.back())) out.pop_back();
  return out;
}

}  // namespace

bool GeoGeometry::ringCrossesItself(const std::vector<LatLng>& input) {
  const std::vector<LatLng> ring = withoutRepeats(input);
  const size_t n = ring.size();
  if (n < 3) return false;
  for (size_t i = 0; i < n; ++i) {
    const LatLng& a = ring[i];
    const LatLng& b = ring[(i + 1) % n];
    if (foldsBack(a, b, ring[(i + 2) % n])) return true;
    // Edges i and j that share no vertex: j from i + 2, and never the edge before i.
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segmentsIntersect(a, b, ring[j], ring[(j + 1) % n])) return true;
    }
  }
  return false;
}

bool GeoGeometry::insertionCrossesRing(const std::vector<LatLng>& ring, size_t at, LatLng p) {
  const size_t n = ring.size();
  if (n < 3) return false;
  const size_t ia = (at + n - 1) % n;  // the vertex before p
  const size_t ib = at % n;            // the vertex after p
  const LatLng& a = ring[ia];
  const LatLng& b = ring[ib];
  if (sameVertex(p, a) || sameVertex(p, b)) return true;  // no corner, only a zero-length edge
  if (foldsBack(a, p, b) || foldsBack(ring[(ia + n - 1) % n], a, p) || foldsBack(p, b, ring[(ib + 1) % n])) {
    return true;
  }
  // Every old edge but the split one (ia to ib), against each new edge it shares no
  // vertex with: the edge ending at a meets a-p there, the edge starting at b meets p-b.
  for (size_t j = 0; j < n; ++j) {
    if (j == ia) continue;
    const LatLng& c = ring[j];
    const LatLng& d = ring[(j + 1) % n];
    if ((j + 1) % n != ia && segmentsIntersect(a, p, c, d)) return true;
    if (j != ib && segmentsIntersect(p, b, c, d)) return true;
  }
  return false;
}

bool GeoGeometry::ringEnclosesPole(const std::vector<LatLng>& ring) {
  double windingDeg = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    windingDeg += longitudeDeltaDeg(ring[i].longitude, ring[(i + 1) % n].longitude);
  }
  return std::abs(windingDeg) > 180;
}

double GeoGeometry::distanceFromPointToSegmentXY(GeoXY p, GeoXY a, GeoXY b) {
  const GeoXY d = b - a;
  const double dd = d.dot(d);
  GeoXY closest = a;
  if (dd != 0) {
    const double t = std::clamp((p - a).dot(d) / dd, 0.0, 1.0);
    closest = a + d * t;
  }
  const GeoXY v = p - closest;
  return std::sqrt(v.dot(v));
}

std::optional<GeoXY> GeoGeometry::lineIntersection(GeoXY a1, GeoXY a2, GeoXY b1, GeoXY b2) {
  const GeoXY d1 = a2 - a1;
  const GeoXY d2 = b2 - b1;
  const double den = d1.x() * d2.y() - d1.y() * d2.x();
  if (std::abs(den) < 1e-9) return std::nullopt;
  const GeoXY s = b1 - a1;
  const double t = (s.x() * d2.y() - s.y() * d2.x()) / den;
  return a1 + d1 * t;
}

double GeoGeometry::signedArea(const std::vector<GeoXY>& ring) {
  const size_t n = ring.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const GeoXY& a = ring[i];
    const GeoXY& b = ring[(i + 1) % n];
    sum += a.x() * b.y() - b.x() * a.y();
  }
  return sum / 2;
}

std::vector<LatLng> GeoGeometry::withoutClosingDuplicate(const std::vector<LatLng>& points) {
  if (points.size() < 2) return points;
  const LatLng& first = points.front();
  const LatLng& last = points.back();
  if (std::abs(first.latitude - last.latitude) < kTolerance &&
      std::abs(first.longitude - last.longitude) < kTolerance) {
    return {points.begin(), points.end() - 1};
  }
  return points;
}

GeoLocalProjection GeoLocalProjection::fromOrigin(LatLng origin) {
  const double lat0 = rad(origin.latitude);
  return GeoLocalProjection(lat0, rad(origin.longitude), std::cos(lat0));
}

GeoLocalProjection GeoLocalProjection::fromLatLngs(const std::vector<LatLng>& points) {
  return fromOrigin(GeoGeometry::meanLatLng(points));
}

GeoXY GeoLocalProjection::toXY(LatLng p) const {
  // East the short way round: a point just across ±180° is a few metres away, not 40 000 km.
  double dLambda = rad(p.longitude) - _lon0;
  if (!(dLambda > -kPi && dLambda <= kPi)) dLambda = std::remainder(dLambda, 2 * kPi);
  return {dLambda * kEarthRadiusMeters * _cosLat0, (rad(p.latitude) - _lat0) * kEarthRadiusMeters};
}

LatLng GeoLocalProjection::toLatLng(GeoXY v) const {
  return {deg(_lat0 + v.y() / kEarthRadiusMeters), deg(_lon0 + v.x() / (_cosLat0 * kEarthRadiusMeters))};
}
