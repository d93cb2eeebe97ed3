/*
 * Converts the integers of a position message into degrees, metres and metres per second, then
 * picks the altitude to show. The message overload only gathers fields, and the other overload
 * does all the arithmetic. computeVehicleAlt combines that result with a terrain elevation and is
 * the one function here that changes outside state, through the caller's correction.
 */
#include "kelvane/app/aircraft_state/vehicle_position_data.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRadToDeg = 57.29577951308232;
}

VehiclePositionData toVehiclePositionData(const VehiclePositionFields& f) {
  VehiclePositionData d;
  // Coordinates are set as a pair: one unavailable half leaves both at none.
  if (f.lat != kUnavailable && f.lon != kUnavailable) {
    d.latDeg = f.lat / 10000000.0;
    d.lonDeg = f.lon / 10000000.0;
  }
  if (f.homeLat != kUnavailable && f.homeLon != kUnavailable) {
    d.homeLatDeg = f.homeLat / 10000000.0;
    d.homeLonDeg = f.homeLon / 10000000.0;
  }
  if (f.attQNed.size() >= 4) {
    // Not normalised on purpose: the heading uses the four-square denominator, the roll
    // the unit-quaternion one.
    const double w = f.attQNed[0] / 32768.0, x = f.attQNed[1] / 32768.0, y = f.attQNed[2] / 32768.0,
                 z = f.attQNed[3] / 32768.0;
    // atan2 can be negative: -90 becomes 270 after adding 360 and taking the remainder.
    d.headingDeg = std::fmod(std::atan2(2 * (w * z + x * y), w * w + x * x - y * y - z * z) * kRadToDeg + 360, 360);
    d.rollDeg = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y)) * kRadToDeg;
    // Without the clamp, a value slightly beyond 1 would make asin return NaN.
    d.pitchDeg = std::asin(std::clamp(2 * (w * y - z * x), -1.0, 1.0)) * kRadToDeg;
  }
  if (f.altEl != kUnavailable) d.altMslM = f.altEl / 1000.0;
  if (f.altGnd != kUnavailable) d.altGndM = f.altGnd / 1000.0;
  if (f.velNed.size() >= 2 && f.velNed[0] != kUnavailable && f.velNed[1] != kUnavailable) {
    d.horizontalSpeedMs = std::hypot(f.velNed[0] / 1000.0, f.velNed[1] / 1000.0);
  }
  // Down is positive in the message: 1500 mm/s becomes -1.5 m/s.
  if (f.velNed.size() >= 3 && f.velNed[2] != kUnavailable) d.verticalSpeedMs = -f.velNed[2] / 1000.0;
  return d;
}

VehiclePositionData toVehiclePositionData(const VehiclePosition& m) {
  VehiclePositionFields f;
  f.lat = m.lat;
  f.lon = m.lon;
  f.homeLat = m.home_lla.lat;
  f.homeLon = m.home_lla.lon;
  f.altEl = m.alt_el;
  f.altGnd = m.alt_gnd;
  f.velNed = std::span<const int32_t>(m.vel_ned);
  f.attQNed = std::span<const int16_t>(m.att_q_ned);
  return toVehiclePositionData(f);
}

Alt computeVehicleAlt(const std::optional<VehiclePositionData>& data, std::optional<double> terrain,
                      AltitudeCorrection& correction) {
  if (!data) return Alt{std::nullopt, AltSource::none};
  if (data->altGndM) {
    if (terrain && data->altMslM) correction.learn(*data->altMslM, *terrain, *data->altGndM);
    return Alt{data->altGndM, AltSource::rangefinder};
  }
  if (!data->altMslM) return Alt{std::nullopt, AltSource::none};
  if (!terrain) return Alt{data->altMslM, AltSource::ell};
  // Before anything is learnt the correction is 0: 150 m over 100 m terrain gives 50 m.
  return Alt{*data->altMslM - (*terrain + correction.value()), AltSource::terrainProvider};
}
