#include "src/geo_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTolerance = 1e-12;
constexpr double kHaversineDiameter = 1.2742e7;

double rad(double deg) { return deg * kDegToRad; }
double deg(double rad) { return rad * kRadToDeg; }

bool within(double v, double a, double b) {
  return v >= std::min(a, b) - kTolerance && v <= std::max(a, b) + kTolerance;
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

std::optional<LatLng> GeoGeometry::validLatLngFromDegrees(std::optional<double> lat, std::optional<double> lon) {
  if (!lat || !lon) return std::nullopt;
  if (!std::isfinite(*lat) || !std::isfinite(*lon)) return std::nullopt;
  if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return std::nullopt;
  return LatLng{*lat, *lon};
}

bool GeoGeometry::pointInPolygon(LatLng p, const std::vector<LatLng>& ring) {
  const size_t n = ring.size();
  if (n < 3) return false;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const LatLng& vi = ring[i];
    const LatLng& vj = ring[j];
    const double c = (p.latitude - vj.latitude) * (vi.longitude - vj.longitude) -
                     (p.longitude - vj.longitude) * (vi.latitude - vj.latitude);
    if (std::abs(c) <= kTolerance && within(p.longitude, vi.longitude, vj.longitude) &&
        within(p.latitude, vi.latitude, vj.latitude)) {
      return true;
    }
    if ((p.latitude < vi.latitude) != (p.latitude < vj.latitude)) {
      const double x = (vj.longitude - vi.longitude) * (p.latitude - vi.latitude) / (vj.latitude - vi.latitude) +
                       vi.longitude;
      if (p.longitude < x) inside = !inside;
    }
  }
  return inside;
}

int GeoGeometry::orientation(LatLng p, LatLng q, LatLng r) {
  const double v = (q.longitude - p.longitude) * (r.latitude - p.latitude) -
                   (q.latitude - p.latitude) * (r.longitude - p.longitude);
  if (std::abs(v) < kTolerance) return 0;
  return v > 0 ? 1 : 2;
}

bool GeoGeometry::pointOnSegment(LatLng p, LatLng a, LatLng b) {
  const double c = (p.latitude - a.latitude) * (b.longitude - a.longitude) -
                   (p.longitude - a.longitude) * (b.latitude - a.latitude);
  if (std::abs(c) > kTolerance) return false;
  return within(p.longitude, a.longitude, b.longitude) && within(p.latitude, a.latitude, b.latitude);
}

bool GeoGeometry::segmentsIntersect(LatLng p1, LatLng p2, LatLng q1, LatLng q2) {
  const int o1 = orientation(p1, p2, q1);
  const int o2 = orientation(p1, p2, q2);
  const int o3 = orientation(q1, q2, p1);
  const int o4 = orientation(q1, q2, p2);
  if (o1 != o2 && o3 != o4) return true;
  if (o1 == 0 && pointOnSegment(q1, p1, p2)) return true;
  if (o2 == 0 && pointOnSegment(q2, p1, p2)) return true;
  if (o3 == 0 && pointOnSegment(p1, q1, q2)) return true;
  if (o4 == 0 && pointOnSegment(p2, q1, q2)) return true;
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
  if (points.empty()) throw GeoArgumentError("points", "must not be empty");
  double lat = 0;
  double lon = 0;
  for (const LatLng& p : points) {
    lat += p.latitude;
    lon += p.longitude;
  }
  const double n = double(points.size());
  return fromOrigin({lat / n, lon / n});
}

GeoXY GeoLocalProjection::toXY(LatLng p) const {
  return {(rad(p.longitude) - _lon0) * kEarthRadiusMeters * _cosLat0, (rad(p.latitude) - _lat0) * kEarthRadiusMeters};
}

LatLng GeoLocalProjection::toLatLng(GeoXY v) const {
  return {deg(_lat0 + v.y() / kEarthRadiusMeters), deg(_lon0 + v.x() / (_cosLat0 * kEarthRadiusMeters))};
}
