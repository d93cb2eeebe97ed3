/*
 * Turns geo-fences into their stored polygon source JSON and back, and derives their outlines,
 * automatic names and colours. Writing goes through toPolygonSourceMap, which stores the look, the
 * circle's properties and a ring of points. Reading goes through fromPolygonSourceJson, whose
 * helpers throw ReadError for a bad value; it catches that and returns a failed Result. A circle
 * is rebuilt from its centre and radius, not from its ring, and the zone type comes from the
 * caller rather than the JSON.
 */
#include "kelvane/geofence/geo_fence.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include "geo/src/geo_geometry.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

double clampOpacity(double v) {
  if (v < 0) return 0;
  if (v > 1) return 1;
  return v;  // NaN stays NaN here and is caught by the constructor
}

std::string rgbaText(ZoneType type, double opacity) {
  const char* rgb = type == ZoneType::allowed ? "rgba(0,255,0," : "rgba(255,0,0,";
  return rgb + formatJsonDouble(opacity) + ")";
}

// Longitude goes first, the reverse of LatLng's own order; latLngFromLonLatList swaps the two
// back, so both must change together.
OrderedJson lonLat(LatLng p) { return OrderedJson::Array{p.longitude, p.latitude}; }

// Lets a helper deep in the read stop it at once; fromPolygonSourceJson must stay the outer frame
// of every helper that throws it.
struct ReadError {
  std::string message;
};

double number(const QJsonValue& v, const char* what) {
  if (!v.isDouble()) throw ReadError{std::string("expected a number for ") + what};
  return v.toDouble();
}

// A value that is no list, or has fewer than two items, becomes 0,0, while an item that is no
// number throws. Items after the second are ignored: [-3.7, 40.4, 600] gives latitude 40.4,
// longitude -3.7.
LatLng latLngFromLonLatList(const QJsonValue& v) {
  if (!v.isArray()) return {0, 0};
  const QJsonArray a = v.toArray();
  if (a.size() < 2) return {0, 0};
  const double lon = number(a.at(0), "a longitude");
  const double lat = number(a.at(1), "a latitude");
  return {lat, lon};
}

// A missing, null or unmatched colour gives the default, so "#00ff00" reads as 0.4 and
// "rgba(0,255,0,0.25)" as 0.25.
double opacityFromRgba(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return GeoFence::kDefaultSourceOpacity;
  if (!v.isString()) throw ReadError{"fillColor is not a text"};
  static const QRegularExpression pattern(
      QStringLiteral(R"(rgba?\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*([0-9.]+)\s*\))"));
  const QRegularExpressionMatch m = pattern.match(v.toString());
  if (!m.hasMatch()) return GeoFence::kDefaultSourceOpacity;
  const std::string text = m.captured(1).toStdString();
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The pattern lets "1.2.3" through; from_chars stops after 1.2, and the end check refuses the
  // rest.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw ReadError{"invalid opacity in fillColor: " + text};
  }
  return clampOpacity(value);
}

}  // namespace

std::string toString(ZoneType type) {
  return type == ZoneType::allowed ? "ZoneType.allowed" : "ZoneType.restricted";
}

std::string defaultZoneName(ZoneType type) { return type == ZoneType::allowed ? "Allowed zone" : "Restricted zone"; }

GeoFenceCircle GeoFenceCircle::copyWith(std::optional<LatLng> center, std::optional<double> radiusMeters) const {
  return GeoFenceCircle(center.value_or(_center), radiusMeters.value_or(_radiusMeters));
}

std::vector<LatLng> GeoFenceCircle::toPolygonPoints(int sides) const {
  // Written as a negated comparison so that a NaN radius also gives an empty ring.
  if (!(_radiusMeters > 0) || sides < 3) return {};
  std::vector<LatLng> ring;
  ring.reserve(size_t(sides));
  for (int i = 0; i < sides; ++i) {
    // Bearings are in radians: with 36 sides the points lie 10 degrees apart, and i = 9 is due
    // east. The first point is not repeated at the end.
    ring.push_back(GeoGeometry::destinationPoint(_center, i * kTwoPi / sides, _radiusMeters));
  }
  return ring;
}

// NaN is replaced here because both comparisons in clampOpacity are false for it. copyWith builds
// through this constructor too, so a copy's opacity also stays within 0..1.
GeoFence::GeoFence(int64_t id, int64_t polygonId, std::string name, ZoneType type, GeoFenceShape shape,
                   double fillOpacity)
    : _id(id),
      _polygonId(polygonId),
      _name(std::move(name)),
      _type(type),
      _shape(std::move(shape)),
      _fillOpacity(std::isnan(fillOpacity) ? 0 : clampOpacity(fillOpacity)) {}

GeoFence GeoFence::copyWith(const GeoFenceChanges& c) const {
  return GeoFence(c.id.value_or(_id), c.polygonId.value_or(_polygonId), c.name.value_or(_name),
                  c.type.value_or(_type), c.shape.value_or(_shape), c.fillOpacity.value_or(_fillOpacity));
}

std::vector<LatLng> GeoFence::renderPoints() const {
  if (const auto* p = polygon()) return p->points();
  // The shape is one of two alternatives, so when it is no polygon, circle() is not null.
  return circle()->toPolygonPoints();
}

bool GeoFence::hasGeometry() const {
  if (const auto* c = circle()) return c->radiusMeters() > 0;
  return polygon()->points().size() >= 3;
}

bool GeoFence::crossesItself() const {
  const auto* p = polygon();
  return p && GeoGeometry::ringCrossesItself(p->points());
}

// The longest match wins whatever the order of the labels: with "Zona" and "Zona permitida" both
// known, "Zona permitida 7" leaves "7", not "permitida 7".
std::optional<std::string> ZoneLabels::automaticSuffix(const std::string& name) const {
  size_t longest = 0;
  const auto consider = [&](const std::string& label) {
    if (!label.empty() && label.size() > longest && name.starts_with(label)) longest = label.size();
  };
  consider(allowed);
  consider(restricted);
  // The English labels are tried as well, since allowed and restricted may hold another
  // language's.
  consider(defaultZoneName(ZoneType::allowed));
  consider(defaultZoneName(ZoneType::restricted));
  for (const std::string& label : otherLanguages) consider(label);
  if (longest == 0) return std::nullopt;
  const size_t first = name.find_first_not_of(' ', longest);
  // A bare label has an empty suffix, which still counts as automatic, unlike nullopt.
  if (first == std::string::npos) return std::string();
  // For "Allowed zone 7" the label takes 12 bytes, first is 13 and the last non-blank is 13, so
  // one character remains.
  return name.substr(first, name.find_last_not_of(' ') + 1 - first);
}

GeoFence GeoFence::withAutoName(int64_t highestId) const { return withAutoName(highestId, ZoneLabels{}); }

GeoFence GeoFence::withAutoName(int64_t highestId, const ZoneLabels& labels) const {
  // A name that is already automatic is renumbered and takes the present type's label: "Restricted
  // zone 3" on an allowed fence with highestId 6 becomes "Allowed zone 7".
  if (!_name.empty() && !labels.isAutomatic(_name)) return *this;
  return copyWith({.name = labels.of(_type) + " " + std::to_string(highestId + 1)});
}

OrderedJson GeoFence::toPolygonSourceMap(int64_t dateMillis) const {
  OrderedJson::Object properties;
  if (const auto* c = circle()) {
    properties = {{"isCircle", true}, {"center", lonLat(c->center())}, {"radius", c->radiusMeters()}};
  } else {
    properties = {{"isCircle", false}};
  }
  OrderedJson::Array ring;
  // A circle's ring is written too, as 36 points, though reading it back uses only the properties
  // above.
  for (const LatLng& p : renderPoints()) ring.push_back(lonLat(p));
  return OrderedJson::Object{
      {"fillColor", rgbaText(_type, _fillOpacity)},
      {"lineColor", rgbaText(_type, 0.4)},
      {"lineWidth", 1},
      {"properties", std::move(properties)},
      {"coords", OrderedJson::Array{std::move(ring)}},
      {"id", _polygonId},
      {"name", _name.empty() ? defaultZoneName(_type) : _name},
      {"date", dateMillis},
      {"type", "Polygon"},
  };
}

Result<std::string> GeoFence::toPolygonSourceJson(int64_t dateMillis) const {
  return toPolygonSourceMap(dateMillis).dump();
}

Result<GeoFence> GeoFence::fromPolygonSourceJson(int64_t fenceId, std::string fenceName, int64_t polygonId,
                                                 const std::string& source, int64_t storedFenceType) {
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(source), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return makeInternalError("Invalid geo-fence source: " + parseError.errorString().toStdString());
  }
  if (!doc.isObject()) return makeInternalError("Invalid geo-fence source: not a JSON object");
  const QJsonObject root = doc.object();
  try {
    const QJsonValue propertiesValue = root.value("properties");
    QJsonObject properties;
    if (propertiesValue.isObject()) {
      properties = propertiesValue.toObject();
    } else if (!propertiesValue.isUndefined() && !propertiesValue.isNull()) {
      throw ReadError{"properties is not an object"};
    }
    // Read before the shape is known, so an unreadable opacity fails circles and polygons alike.
    const double opacity = opacityFromRgba(root.value("fillColor"));
    const ZoneType type = storedFenceType == 1 ? ZoneType::restricted : ZoneType::allowed;

    const QJsonValue isCircle = properties.value("isCircle");
    // Only a JSON true makes a circle; a missing flag, or the text "true", goes on to the polygon
    // branch.
    if (isCircle.isBool() && isCircle.toBool()) {
      const LatLng center = latLngFromLonLatList(properties.value("center"));
      const QJsonValue radiusValue = properties.value("radius");
      // A missing or null radius stays 0: the fence still loads, but hasGeometry is false for it.
      double radius = 0;
      if (!radiusValue.isUndefined() && !radiusValue.isNull()) radius = number(radiusValue, "the radius");
      return GeoFence(fenceId, polygonId, std::move(fenceName), type, GeoFenceCircle(center, radius), opacity);
    }
    std::vector<LatLng> points;
    const QJsonValue coords = root.value("coords");
    // Only the first ring is read. Without one the polygon has no points and loads as a fence
    // without geometry.
    if (coords.isArray() && !coords.toArray().isEmpty()) {
      const QJsonValue ring = coords.toArray().at(0);
      if (ring.isArray()) {
        for (const QJsonValue& v : ring.toArray()) points.push_back(latLngFromLonLatList(v));
      }
    }
    return GeoFence(fenceId, polygonId, std::move(fenceName), type, GeoFencePolygon(std::move(points)), opacity);
  } catch (const ReadError& e) {
    return makeInternalError("Invalid geo-fence source: " + e.message);
  }
}

uint32_t zoneColor(ZoneType type, double opacity) {
  // NaN must go before lround, which has no meaningful result for it.
  const double o = std::isnan(opacity) ? 0 : clampOpacity(opacity);
  // Opacity 0.4 gives 102 (0x66), so an allowed zone is 0x6600FF00; the border's 0.8 gives 204
  // (0xCC).
  const uint32_t alpha = uint32_t(std::lround(o * 255));
  const uint32_t rgb = type == ZoneType::allowed ? 0x00FF00u : 0xFF0000u;
  return (alpha << 24) | rgb;
}

uint32_t zoneBorderColor(ZoneType type) { return zoneColor(type, 0.8); }
