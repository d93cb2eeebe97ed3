/*
 * Turns reported positions into the points where the arrow is drawn. update hands a new target to
 * animateTo, which places the arrow or sets up a tween and a periodic timer; runStep then walks
 * the tween and ends both after the last step.
 */
#include "kelvane/app/map/map_area/drone_marker_motion.h"

#include "geo/src/geo_geometry.h"

namespace maparea {

DroneMarkerMotion::DroneMarkerMotion(Clock& clock, bool preview, Hooks hooks)
    : _clock(&clock), _preview(preview), _hooks(std::move(hooks)) {}

void DroneMarkerMotion::ensureInitial(const DronePositionTriple& triple) {
  if (_latest || _displayed) return;
  _headingDeg = triple.headingDeg;
  if (auto p = GeoGeometry::validLatLngFromDegrees(triple.latDeg, triple.lonDeg)) {
    _latest = _displayed = _target = *p;
  }
}

void DroneMarkerMotion::update(const DronePositionTriple& triple) {
  const bool headingChanged = !sameHeading(_headingDeg, triple.headingDeg);
  _headingDeg = triple.headingDeg;
  const std::optional<LatLng> p = GeoGeometry::validLatLngFromDegrees(triple.latDeg, triple.lonDeg);
  if (p) {
    _latest = *p;
    // Compared with the move's end, not the drawn point, so repeated reports of one place don't
    // restart the glide.
    if (!sameLatLng(_target, *p)) {
      animateTo(*p);
      return;
    }
  }
  if (headingChanged && _hooks.turned) _hooks.turned();
}

void DroneMarkerMotion::stop() {
  _timer.reset();
}

void DroneMarkerMotion::animateTo(LatLng position) {
  if (sameLatLng(_target, position)) return;
  _target = position;
  if (_displayed) {
    _tween = LatLngTween{*_displayed, position};
    startTimer();
  } else {
    _timer.reset();
    _tween.reset();
    setDisplayed(position);
  }
}

void DroneMarkerMotion::startTimer() {
  if (!_tween) return;
  _timer.reset();
  // At least one step, because runStep divides by this count.
  _steps = std::max(1, droneAnimationSteps(_preview));
  _step = 0;
  _timer = _clock->periodic(droneStepDuration(_steps), [this] { runStep(); });
}

void DroneMarkerMotion::runStep() {
  if (!_tween) {
    _timer->cancel();
    return;
  }
  const LatLng p = _tween->at(double(_step + 1) / _steps);
  // A skipped step leaves the drawn point alone, so small steps add up: at 3 cm a step, the second
  // one shows 6 cm.
  if (!sameLatLng(_displayed, p)) setDisplayed(p);
  if (++_step >= _steps) {
    _tween.reset();
    _timer->cancel();
  }
}

void DroneMarkerMotion::setDisplayed(LatLng position) {
  _displayed = position;
  if (_hooks.displayed) _hooks.displayed(position);
}

}  // namespace maparea
