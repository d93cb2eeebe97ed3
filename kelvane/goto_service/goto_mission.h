#pragma once
// The bytes of a go-to mission and the terrain path it is checked against.
//
// A mission is a run of item frames: the item id (1 hover, 2 pass) as one byte, the
// item's encoded size as u32 little-endian, then the encoded item. With the aircraft on
// the ground it is a pass at the aircraft's own position and the go-to altitude (the
// climb) followed by a hover at the target (27 + 32 = 59 bytes); in the air the hover
// alone (32 bytes). Every value is rounded to the nearest integer, halves away from zero:
// degrees x 10^7, metres x 1000, seconds x 10^6.
//
// Values that do not fit their field are refused, never wrapped or clamped into the
// mission: a position outside [-90, 90] x [-180, 180], an altitude that is not finite
// or beyond the int32 millimetre range, a wait that is not finite, negative or more than
// 2^32 - 1 microseconds (about 71.6 minutes).

#include <cstdint>
#include <vector>

#include "common/bytes/shared_bytes.h"
#include "common/errors/result.h"

// Fixed values of every go-to item.
inline constexpr uint32_t kGotoSpeed = 8333;
inline constexpr uint32_t kGotoRadius = 0;
inline constexpr int16_t kGotoYaw = 0x7FFF;
// Frame sizes: 5 bytes of head plus the item.
inline constexpr size_t kPassFrameSize = 27;
inline constexpr size_t kHoverFrameSize = 32;
// The largest wait the hover's u32 microsecond field holds, in seconds.
inline constexpr double kMaxGotoWaitSec = 4294.967295;

struct GotoLatLng {
  double lat = 0;  // degrees
  double lon = 0;  // degrees
};

struct GotoMissionInput {
  bool onGround = false;
  double waitSec = 0;       // hover time at the target
  GotoLatLng current;       // the aircraft's position (the climb's point)
  double altitudeMeters = 0;  // the go-to altitude (climb and hover)
  GotoLatLng target;
};

// The mission bytes, or a UserError ("GoTo altitude is not valid", "GoTo wait time is out
// of range", "GoTo position is not valid") whose cause says which value did not fit.
Result<Bytes> buildGotoMission(const GotoMissionInput& input);

// The position type's great-circle distance (latLngDistanceMeters: haversine on the
// sphere of radius 6378137 m, rounded to whole metres), the figure the map's GoTo label reads.
double gotoPathDistanceMeters(GotoLatLng a, GotoLatLng b);

// The points where the terrain under a straight path is sampled: count = max(ceil(d /
// 30) + 1, 2) points at t = i / (count - 1), interpolated linearly in degrees, the
// longitude the short way round (across ±180° when that is shorter) and kept within
// [-180, 180); the first is the start and the last the end, exactly.
std::vector<GotoLatLng> gotoPathSamples(GotoLatLng start, GotoLatLng end);
inline constexpr double kGotoSampleSpacingMeters = 30;
