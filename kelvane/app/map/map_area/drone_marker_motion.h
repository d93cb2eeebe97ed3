#pragma once
// DroneMarkerMotion: where the map draws the aircraft arrow, gliding from one reported
// position to the next in a few short steps (4 x 25 ms on the main map, 3 x 33 ms on the
// inset) on the injected clock instead of jumping.
//
// Positions closer than 5 cm to the running move's end and heading changes under 0.1
// degree are ignored; a new position during a move starts a new move from where the
// arrow is, step count reset. The first valid position (or the one a new map starts
// with) places the arrow at once. Each step that moves the arrow by 5 cm or more calls
// `displayed`; a heading change without a move calls `turned`. Destroying the motion (or
// stop()) ends the step timer. Event loop only.

#include <functional>
#include <optional>

#include "kelvane/app/map/map_area/map_overlays.h"
#include "common/time/monotonic_clock.h"

namespace maparea {

// What the map takes from each position message: the heading (0 without data) and the
// position's parts, either of which may be missing.
struct DronePositionTriple {
  double headingDeg = 0;
  std::optional<double> latDeg;
  std::optional<double> lonDeg;
  bool operator==(const DronePositionTriple&) const = default;
};

class DroneMarkerMotion {
 public:
  struct Hooks {
    std::function<void(LatLng)> displayed;  // the arrow moved there
    std::function<void()> turned;           // only the heading changed
  };
  DroneMarkerMotion(Clock& clock, bool preview, Hooks hooks);
  ~DroneMarkerMotion() { stop(); }

  // While no position is known yet: takes the heading and, when valid, the position as
  // latest, displayed and target at once.
  void ensureInitial(const DronePositionTriple& triple);
  // A new value of the position selection.
  void update(const DronePositionTriple& triple);
  void stop();
  void setPreview(bool preview) { _preview = preview; }
  // Stops a running move.
  void setClock(Clock& clock) {
    stop();
    _clock = &clock;
  }

  const std::optional<LatLng>& displayed() const { return _displayed; }
  const std::optional<LatLng>& target() const { return _target; }
  const std::optional<LatLng>& latest() const { return _latest; }
  // Displayed, else latest.
  std::optional<LatLng> aircraftPosition() const { return _displayed ? _displayed : _latest; }
  double headingDeg() const { return _headingDeg; }
  bool moving() const { return _timer && _timer->active(); }
  int steps() const { return _steps; }

 private:
  void animateTo(LatLng position);
  void startTimer();
  void runStep();
  void setDisplayed(LatLng position);

  Clock* _clock;
  bool _preview;
  Hooks _hooks;
  std::optional<LatLng> _displayed;
  std::optional<LatLng> _target;
  std::optional<LatLng> _latest;
  double _headingDeg = 0;
  std::optional<LatLngTween> _tween;
  Timer _timer;
  int _step = 0;
  int _steps = 4;
};

}  // namespace maparea
