/*
 * Turns a go-to request into mission bytes and lays out the points at which its path is compared
 * with the terrain. Each value is first scaled to its integer field or refused with a user error,
 * and only then are the frames written, so a refused value never leaves partial bytes. Sampling
 * refuses nothing and leaves bad coordinates to its caller.
 */
#include "kelvane/goto_service/goto_mission.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "geo/src/lat_lng.h"
#include "zelkora/types/mission/hover_gen.h"
#include "zelkora/types/mission/pass_gen.h"

namespace {

// Seventeen significant digits identify a double exactly, so a value just past a limit does not
// read as the limit itself in the error text.
std::string numberText(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// Rounded half away from zero into [lo, hi]; none when not finite or outside.
template <typename Int>
std::optional<Int> scaled(double value, double scale) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::round(value * scale);  // halves away from zero
  // The range is tested before the cast, since converting an out-of-range double to an integer is
  // undefined behaviour. A wait of 4294.967295 s scales to 4294967295, the last uint32 value; one
  // microsecond more is refused.
  if (!std::isfinite(r) || r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(r);
}

ErrorPtr refused(const std::string& userMessage, const std::string& why) {
  return makeUserError(userMessage, makeInternalError(why));
}

template <typename Item>
Status appendFrame(Bytes& out, const Item& item) {
  const size_t n = item.serializedSize();
  const size_t at = out.size();
  out.resize(at + 5 + n);
  out[at] = Item::messageId;
  // Least significant byte first: a size of 27 is written as 27, 0, 0, 0.
  for (int k = 0; k < 4; ++k) out[at + 1 + k] = static_cast<uint8_t>(uint32_t(n) >> (8 * k));
  return item.serialize(std::span<uint8_t>(out.data() + at + 5, n));
}

}  // namespace

Result<Bytes> buildGotoMission(const GotoMissionInput& in) {
  auto lat = scaled<int32_t>(in.target.lat, 1e7);
  auto lon = scaled<int32_t>(in.target.lon, 1e7);
  auto curLat = scaled<int32_t>(in.current.lat, 1e7);
  auto curLon = scaled<int32_t>(in.current.lon, 1e7);
  // Fitting the int32 field is not enough: 200° scales to 2,000,000,000, still below
  // 2,147,483,647, so the degree ranges need their own test.
  auto valid = [](GotoLatLng p) { return std::fabs(p.lat) <= 90 && std::fabs(p.lon) <= 180; };
  if (!lat || !lon || !valid(in.target))
    return refused("GoTo position is not valid",
                   "Target " + numberText(in.target.lat) + ", " + numberText(in.target.lon) + " is not a position");
  // In the air the current position is not written, so a bad one does not block the mission.
  if (in.onGround && (!curLat || !curLon || !valid(in.current)))
    return refused("GoTo position is not valid", "Current position " + numberText(in.current.lat) + ", " +
                                                     numberText(in.current.lon) + " is not a position");
  auto alt = scaled<int32_t>(in.altitudeMeters, 1000);
  if (!alt)
    return refused("GoTo altitude is not valid", "Go-to altitude " + numberText(in.altitudeMeters) +
                                                     " m does not fit the mission's millimetre field");
  auto wait = scaled<uint32_t>(in.waitSec, 1e6);
  if (!wait)
    return refused("GoTo wait time is out of range", "Wait of " + numberText(in.waitSec) +
                                                         " s does not fit the mission's microsecond field (0 to " +
                                                         numberText(kMaxGotoWaitSec) + " s)");
  Bytes out;
  out.reserve(kPassFrameSize + kHoverFrameSize);
  if (in.onGround) {
    mission::Pass climb(*curLat, *curLon, *alt, kGotoSpeed, kGotoRadius, kGotoYaw);
    if (Status s = appendFrame(out, climb); !s.ok()) return s.error();
  }
  mission::Hover hover(*lat, *lon, *alt, kGotoSpeed, kGotoRadius, *wait, 0, kGotoYaw);
  if (Status s = appendFrame(out, hover); !s.ok()) return s.error();
  return out;
}

double gotoPathDistanceMeters(GotoLatLng a, GotoLatLng b) {
  return latLngDistanceMeters({a.lat, a.lon}, {b.lat, b.lon});
}

std::vector<GotoLatLng> gotoPathSamples(GotoLatLng start, GotoLatLng end) {
  const double d = gotoPathDistanceMeters(start, end);
  // A path that is not finite (bad input) still gets its two end points, which the
  // terrain then refuses.
  const double n = std::isfinite(d) ? std::ceil(d / kGotoSampleSpacingMeters) : 0;
  // A path of 100 m gives ceil(100 / 30) + 1 = 5 points, 25 m apart. The minimum of 2 keeps the
  // divisor count - 1 above zero.
  const size_t count = std::max<size_t>(size_t(n) + 1, 2);
  // The longitude runs the short way round, as the distance does: a path across ±180° is
  // sampled over the few hundred metres the aircraft flies, not round the earth. Samples
  // stay within [-180, 180).
  double dLon = end.lon - start.lon;
  // From 179.999 to -179.999 the difference of -359.998 becomes 0.002.
  if (dLon > 180) dLon -= 360;
  else if (dLon <= -180) dLon += 360;
  std::vector<GotoLatLng> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double t = double(i) / double(count - 1);
    double lon = start.lon + dLon * t;
    if (lon >= 180) lon -= 360;
    else if (lon < -180) lon += 360;
    out.push_back({start.lat + (end.lat - start.lat) * t, lon});
  }
  // Interpolation may round, and an end at longitude 180 would have wrapped to -180.
  out.front() = start;
  out.back() = end;
  return out;
}
