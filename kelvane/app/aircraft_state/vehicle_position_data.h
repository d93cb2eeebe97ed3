#pragma once
// VehiclePositionData: the aircraft's position message in display units, and the
// displayed altitude derived from it.
//
// In every integer field of the position message 2147483647 (0x7FFFFFFF) means
// "unavailable"; such fields become none here (the attitude angles become 0).

#include <cstdint>
#include <optional>
#include <span>

#include "proto/zelkora/proto/manet/proto_gen.h"

inline constexpr int32_t kUnavailable = 0x7FFFFFFF;

struct VehiclePositionData {
  std::optional<double> latDeg;
  std::optional<double> lonDeg;
  std::optional<double> homeLatDeg;
  std::optional<double> homeLonDeg;
  std::optional<double> altMslM;   // ellipsoid altitude (alt_el)
  std::optional<double> altGndM;   // rangefinder height above ground (alt_gnd)
  double headingDeg = 0;           // [0, 360)
  double rollDeg = 0;
  double pitchDeg = 0;
  std::optional<double> horizontalSpeedMs;
  std::optional<double> verticalSpeedMs;  // upward positive

  bool operator==(const VehiclePositionData&) const = default;
};

// The raw fields of a position message; the lists may be shorter than the wire's fixed
// three and four elements (a shorter list leaves the values it would give at none / 0).
struct VehiclePositionFields {
  int32_t lat = kUnavailable;
  int32_t lon = kUnavailable;
  int32_t homeLat = kUnavailable;
  int32_t homeLon = kUnavailable;
  int32_t altEl = kUnavailable;
  int32_t altGnd = kUnavailable;
  std::span<const int32_t> velNed;   // mm/s north, east, down
  std::span<const int16_t> attQNed;  // w, x, y, z scaled by 32768
};

VehiclePositionData toVehiclePositionData(const VehiclePositionFields& fields);
VehiclePositionData toVehiclePositionData(const VehiclePosition& message);

// The home point (latitude/longitude in degrees).
struct GeoPoint {
  double latDeg = 0;
  double lonDeg = 0;
  bool operator==(const GeoPoint&) const = default;
};

// Where the displayed altitude comes from.
enum class AltSource { none, rangefinder, ell, terrainProvider };

struct Alt {
  std::optional<double> value;  // metres
  AltSource source = AltSource::none;
  bool operator==(const Alt&) const = default;
};

// The offset between the aircraft's ellipsoid altitude and the terrain model's height
// datum, learnt while both the rangefinder height and the terrain elevation are known:
// correction = altMsl - terrain - altGnd, so that altMsl - (terrain + correction) is the
// height above ground once the rangefinder is out of range. 0 until first learnt (the
// two datums taken as equal). One per process: it survives aircraft changes.
class AltitudeCorrection {
 public:
  double value() const { return _value; }
  bool learnt() const { return _learnt; }
  void learn(double altMslM, double terrainM, double altGndM) {
    _value = altMslM - terrainM - altGndM;
    _learnt = true;
  }

 private:
  double _value = 0;
  bool _learnt = false;
};

// The displayed altitude by the first rule that applies: no data -> none; rangefinder
// height (refreshing the correction when the ellipsoid altitude and the terrain are
// known); no ellipsoid altitude -> none; no terrain -> ellipsoid altitude; else the
// ellipsoid altitude above the corrected terrain.
Alt computeVehicleAlt(const std::optional<VehiclePositionData>& data, std::optional<double> terrainElevationM,
                      AltitudeCorrection& correction);
