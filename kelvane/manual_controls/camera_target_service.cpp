/*
 * Turns the tracking direction reported by the gimbal into a ground position and sends it to the
 * aircraft. The streams only store the latest position and status; the periodic tick combines
 * them, so it does nothing until both have arrived. The ray is walked in coarse steps through an
 * elevation lookup, then narrowed down by halving. stop() forgets the stored data, so a new run
 * cannot aim with values from the last one.
 */
#include "kelvane/manual_controls/camera_target_service.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "common/logger/logger.h"
#include "kelvane/terrain/terrain_cache_service.h"

ElevationLookup elevationFromTerrainCache(const TerrainCacheService& cache) {
  const TerrainCacheService* c = &cache;
  return [c](double lat, double lon) { return c->getCachedElevation(lat, lon, 14); };
}

namespace {
struct RayPoint {
  double lat, lon, alt;
};

// Moves the point s metres along a unit direction; a negative s steps back. Positive down lowers
// the altitude. 100 m north adds about 0.0009 degrees of latitude, and the cosine widens the
// longitude step as meridians draw together.
void advance(RayPoint& p, double down, double east, double north, double s) {
  constexpr double deg = 180 / std::numbers::pi;
  p.alt -= down * s;
  p.lat += north * s / RayTrace::kEarthRadius * deg;
  p.lon += east * s / (RayTrace::kEarthRadius * std::cos(p.lat / deg)) * deg;
  if (p.lon > 180) p.lon -= 360;
  else if (p.lon < -180) p.lon += 360;
}
}  // namespace

std::optional<RayGroundIntersection> traceRayToGround(const ElevationLookup& elevation, double down, double east,
                                                      double north, double startAlt, double startLat, double startLon) {
  if (!std::isfinite(down) || !std::isfinite(east) || !std::isfinite(north)) return std::nullopt;
  if (!std::isfinite(startAlt) || !std::isfinite(startLat) || !std::isfinite(startLon)) return std::nullopt;
  RayPoint p{startLat, startLon, startAlt};
  double step = RayTrace::kStep;
  double travelled = 0;
  while (travelled <= RayTrace::kMaxDistance) {
    // Keeps the cosine that advance() divides by well away from 0.
    if (p.lat > RayTrace::kMaxLatitude || p.lat < -RayTrace::kMaxLatitude) return std::nullopt;
    advance(p, down, east, north, step);
    travelled += RayTrace::kStep;
    auto e = elevation(p.lat, p.lon);
    if (!e) return std::nullopt;
    // Straight down from 250 m over ground at 0, the points lie at 150, 50 and -50 m; the third
    // ends the coarse walk. The start point itself is not tested.
    if (*e < p.alt) continue;
    // Refine by halving between the last point above ground and the first at or below it.
    RayGroundIntersection candidate{p.lat, p.lon, *e};
    // Goes back above ground, so the halving starts with the surface somewhere within the next 100
    // m.
    advance(p, down, east, north, -step);
    for (;;) {
      // The steps run 50, 25, 12.5 and so on to 0.78125, seven lookups in all, and then the loop
      // returns.
      if (step < RayTrace::kMinStep) return candidate;
      step /= 2;
      advance(p, down, east, north, step);
      auto h = elevation(p.lat, p.lon);
      if (!h) return std::nullopt;
      // Still above ground: the point stays here and the next half step goes on from it. Otherwise
      // the hit is recorded and the point steps back, so it is above ground at the start of each
      // round.
      if (*h < p.alt) continue;
      candidate = {p.lat, p.lon, *h};
      advance(p, down, east, north, -step);
    }
  }
  return std::nullopt;
}

CameraTargetService::CameraTargetService(ElevationLookup elevation, Clock& clock)
    : _elevation(std::move(elevation)), _clock(clock) {}

CameraTargetService::CameraTargetService(const TerrainCacheService& terrain, Clock& clock)
    : CameraTargetService(elevationFromTerrainCache(terrain), clock) {}

CameraTargetService::~CameraTargetService() {
  _timer.reset();
  _positionSub.cancel();
  _statusSub.cancel();
}

// Built from its bits because arithmetic does not promise the sign of a NaN. It never compares
// equal, even to itself, so test for it with std::isnan.
double CameraTargetService::noTarget() { return std::bit_cast<double>(uint64_t(0xFFF8000000000000ull)); }

void CameraTargetService::start(std::shared_ptr<VehicleLink> controller) {
  if (_timer) stop();
  _controller = std::move(controller);
  if (_controller) {
    _positionSub = _controller->listenVehiclePosition(
        [this](const VehiclePosition& p) { _position = p; },
        [](const ErrorPtr& e) { logError("CameraTargetService vehicle position stream error", e); });
    _statusSub = _controller->listenGimbalStatus(
        [this](const GimbalCameraStatus& s) { onStatus(s); },
        [](const ErrorPtr& e) { logError("CameraTargetService gimbal status stream error", e); });
  }
  // The timer runs even without a controller, since it also marks the service as started.
  _timer = _clock.periodic(kTickPeriod, [this] { tick(); });
}

void CameraTargetService::stop() {
  _timer.reset();
  _positionSub.cancel();
  _statusSub.cancel();
  _position.reset();
  _status.reset();
  _lastTracking.reset();
  _isTracking.set(false);
}

void CameraTargetService::onStatus(const GimbalCameraStatus& status) {
  _status = status;
  bool tracking = status.flags.has(CameraControlFlags::tracking);
  _isTracking.set(tracking);
  // Only tracking statuses renew the time; others leave it as it was.
  if (tracking) _lastTracking = _clock.now();
}

void CameraTargetService::tick() {
  if (!_position || !_status) return;
  // Scales the integers to degrees and metres, the units of the elevation lookup: 473000000
  // becomes 47.3 and 488000 becomes 488 m.
  const double lat = _position->lat / 1e7;
  const double lon = _position->lon / 1e7;
  const double alt = _position->alt_el / 1000.0;
  SetTargetLla target(noTarget(), noTarget(), noTarget());
  // If statuses stop coming, the stored one keeps its tracking flag, so its age decides. At
  // exactly 500 ms it no longer counts and the NaN target goes out.
  bool fresh = _lastTracking && (_clock.now() - *_lastTracking) < kTrackingFresh;
  if (_status->flags.has(CameraControlFlags::tracking) && _status->track_vec.size() >= 3 && fresh) {
    const auto& v = _status->track_vec;
    // track_vec is north, east, down but the function takes down, east, north. All are doubles, so
    // the compiler would not notice a swap.
    auto hit = traceRayToGround(_elevation, v[2], v[1], v[0], alt, lat, lon);
    if (!hit) return;
    target = SetTargetLla(hit->lat, hit->lon, hit->alt);
  }
  if (!_controller || !_controller->alive()) return;
  _controller->sendSetTargetLla(target);
}
