#pragma once
// A geo-fence: a named circle or polygon, allowed (fly inside) or restricted (never fly
// inside), with the polygon source JSON in which its geometry and look are stored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/errors/result.h"
#include "common/json/ordered_json.h"
#include "geo/src/lat_lng.h"

enum class ZoneType {
  allowed,     // index 0, stored as fence type 0
  restricted,  // index 1, stored as fence type 1
};

// "ZoneType." followed by the value's name.
std::string toString(ZoneType type);

class GeoFenceCircle {
 public:
  static constexpr int kDefaultSides = 36;

  GeoFenceCircle(LatLng center, double radiusMeters) : _center(center), _radiusMeters(radiusMeters) {}
  LatLng center() const { return _center; }
  double radiusMeters() const { return _radiusMeters; }
  GeoFenceCircle copyWith(std::optional<LatLng> center = {}, std::optional<double> radiusMeters = {}) const;

  // The circle as a ring of `sides` points, the first due north of the centre, running
  // clockwise; empty when the radius is not positive or sides < 3.
  std::vector<LatLng> toPolygonPoints(int sides = kDefaultSides) const;

 private:
  LatLng _center;
  double _radiusMeters;
};

// Its points are shared by its copies (they never change): a fence list of thousands of
// large polygons is copied as cheaply as one of small ones.
class GeoFencePolygon {
 public:
  explicit GeoFencePolygon(std::vector<LatLng> points)
      : _points(std::make_shared<const std::vector<LatLng>>(std::move(points))) {}
  // A move leaves the points in place: a polygon moved from still has them.
  GeoFencePolygon(const GeoFencePolygon&) = default;
  GeoFencePolygon& operator=(const GeoFencePolygon&) = default;
  // Vertices in drawing order; the closing vertex is not repeated.
  const std::vector<LatLng>& points() const { return *_points; }
  GeoFencePolygon copyWith(std::vector<LatLng> points) const { return GeoFencePolygon(std::move(points)); }

 private:
  std::shared_ptr<const std::vector<LatLng>> _points;
};

using GeoFenceShape = std::variant<GeoFenceCircle, GeoFencePolygon>;

// The fields a copy changes; the others keep their values.
struct GeoFenceChanges {
  std::optional<int64_t> id = std::nullopt;
  std::optional<int64_t> polygonId = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<ZoneType> type = std::nullopt;
  std::optional<GeoFenceShape> shape = std::nullopt;
  std::optional<double> fillOpacity = std::nullopt;
};

// Immutable. Fences have no value equality; they are matched by id.
class GeoFence {
 public:
  static constexpr double kDefaultSourceOpacity = 0.4;

  // fillOpacity is clamped to 0..1.
  GeoFence(int64_t id, int64_t polygonId, std::string name, ZoneType type, GeoFenceShape shape, double fillOpacity);

  // The geo_fences row id; 0 while not stored.
  int64_t id() const { return _id; }
  // The polygons row id of the geometry; 0 while none exists.
  int64_t polygonId() const { return _polygonId; }
  const std::string& name() const { return _name; }
  ZoneType type() const { return _type; }
  const GeoFenceShape& shape() const { return _shape; }
  double fillOpacity() const { return _fillOpacity; }

  const GeoFenceCircle* circle() const { return std::get_if<GeoFenceCircle>(&_shape); }
  const GeoFencePolygon* polygon() const { return std::get_if<GeoFencePolygon>(&_shape); }

  GeoFence copyWith(const GeoFenceChanges& changes) const;

  // A polygon's points, or the circle's 36-point ring.
  std::vector<LatLng> renderPoints() const;
  // A circle of positive radius, or a polygon of at least 3 points.
  bool hasGeometry() const;
  // A polygon whose edges cross or touch each other: it has no one inside to keep to, so
  // it is never saved. A circle never does.
  bool crossesItself() const;

  // Named "<label> N" (N = highestId + 1) with its zone type's label when the name is
  // empty or already automatic (it begins with a label, in English or in `labels`);
  // otherwise unchanged. The labels are "Allowed zone" / "Restricted zone" unless a screen
  // gives its language's.
  GeoFence withAutoName(int64_t highestId) const;
  GeoFence withAutoName(int64_t highestId, const struct ZoneLabels& labels) const;

  // The stored polygon source, keys in their fixed order; dateMillis is the time of
  // writing in milliseconds since the epoch (UTC).
  OrderedJson toPolygonSourceMap(int64_t dateMillis) const;
  // Compact JSON of the map. Fails only for non-finite numbers.
  Result<std::string> toPolygonSourceJson(int64_t dateMillis) const;

  // Rebuilds a stored fence. Fails on a malformed source: not a JSON object,
  // "properties" not an object, "fillColor" not a text, an unreadable opacity,
  // a non-numeric radius or coordinate.
  static Result<GeoFence> fromPolygonSourceJson(int64_t fenceId, std::string fenceName, int64_t polygonId,
                                                const std::string& source, int64_t storedFenceType);

 private:
  int64_t _id;
  int64_t _polygonId;
  std::string _name;
  ZoneType _type;
  GeoFenceShape _shape;
  double _fillOpacity;
};

// "Allowed zone" or "Restricted zone".
std::string defaultZoneName(ZoneType type);

// The zone types' labels that automatic names are made of, in a screen's language, and
// those of the station's other languages: a name made automatic in one language stays
// automatic in every other.
struct ZoneLabels {
  std::string allowed = "Allowed zone";
  std::string restricted = "Restricted zone";
  // Both types' labels in the other languages, in any order.
  std::vector<std::string> otherLanguages = {};
  const std::string& of(ZoneType type) const { return type == ZoneType::allowed ? allowed : restricted; }
  // Whether the name is automatic: it begins with one of these labels, of the other
  // languages' or of the English ones.
  bool isAutomatic(const std::string& name) const { return automaticSuffix(name).has_value(); }
  // What follows the longest label an automatic name begins with, without the blanks
  // about it (its number, "7" of "Zona permitida 7"); none for a name that is not
  // automatic.
  std::optional<std::string> automaticSuffix(const std::string& name) const;
};

// Colours as ARGB: opaque green (allowed) or red (restricted) with the clamped opacity
// as alpha; the border is the zone colour at opacity 0.8.
uint32_t zoneColor(ZoneType type, double opacity);
uint32_t zoneBorderColor(ZoneType type);
