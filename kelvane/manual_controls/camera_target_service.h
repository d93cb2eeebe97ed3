#pragma once
// CameraTargetService: while an aircraft is active, tells it every 50 ms which ground
// point its camera tracks. When the latest gimbal status (at most 500 ms old) has the
// tracking flag, its track_vec (north, east, down) is followed from the aircraft's position
// down to the cached terrain and the hit is sent as SetTargetLla; when nothing is tracked
// the target is sent as not-a-number. A ray that cannot be followed sends nothing that tick.
//
// Event loop only; the elevation source, the clock and the controller's link must outlive
// the service (or its stop()).

#include <functional>
#include <memory>
#include <optional>

#include "common/async/stream.h"
#include "common/time/monotonic_clock.h"
#include "kelvane/manual_controls/vehicle_link.h"

class TerrainCacheService;

struct RayGroundIntersection {
  double lat = 0;  // degrees
  double lon = 0;  // degrees
  double alt = 0;  // metres: the terrain elevation at the hit
};

// Terrain elevation in metres at a point, from memory only; none when unknown.
using ElevationLookup = std::function<std::optional<double>(double lat, double lon)>;
// getCachedElevation at zoom 14 of the terrain cache (which must outlive the lookup).
ElevationLookup elevationFromTerrainCache(const TerrainCacheService& cache);

struct RayTrace {
  static constexpr double kEarthRadius = 6378137;
  static constexpr double kStep = 100;
  static constexpr double kMaxDistance = 5000;
  static constexpr double kMinStep = 1;
  static constexpr double kMaxLatitude = 85;
};

// Follows a north-east-down direction from the start down to the terrain; none when a
// component is not finite, an elevation is unknown on the way, the latitude leaves ±85°
// or nothing is hit within 51 steps of 100 m.
std::optional<RayGroundIntersection> traceRayToGround(const ElevationLookup& elevation, double down, double east,
                                                      double north, double startAlt, double startLat, double startLon);

class CameraTargetService {
 public:
  static constexpr Millis kTickPeriod{50};
  static constexpr Millis kTrackingFresh{500};

  CameraTargetService(ElevationLookup elevation, Clock& clock);
  explicit CameraTargetService(const TerrainCacheService& terrain, Clock& clock);
  ~CameraTargetService();
  CameraTargetService(const CameraTargetService&) = delete;
  CameraTargetService& operator=(const CameraTargetService&) = delete;

  // start while started stops first (one timer, fresh subscriptions).
  void start(std::shared_ptr<VehicleLink> controller);
  void stop();
  bool started() const { return bool(_timer); }

  // Notifies only on a change.
  ValueNotifier<bool>& isTracking() { return _isTracking; }

  // The not-a-number of "no target": the quiet NaN with the sign bit set.
  static double noTarget();

 private:
  void onStatus(const GimbalCameraStatus& status);
  void tick();

  ElevationLookup _elevation;
  Clock& _clock;
  ValueNotifier<bool> _isTracking{false};
  std::shared_ptr<VehicleLink> _controller;
  std::optional<VehiclePosition> _position;
  std::optional<GimbalCameraStatus> _status;
  std::optional<TimePoint> _lastTracking;  // the stopwatch: time of the last tracking status
  Timer _timer;
  Subscription _positionSub;
  Subscription _statusSub;
};
