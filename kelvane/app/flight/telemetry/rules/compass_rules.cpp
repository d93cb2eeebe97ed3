/*
 * Computes where the heading strip's ticks, letters and marker labels go, and decides when the
 * home marker must be redrawn. layoutTape() turns each angle into an offset from the heading with
 * relativeDeg(); ticks and letters beyond 90 degrees are dropped, markers are held at the ends.
 * HomeMarkerRule stores the two points, and sync() compares the bearing and distance text with
 * those last reported, returning an action for the caller to carry out.
 */
#include "kelvane/app/flight/telemetry/rules/compass_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo/src/lat_lng.h"
#include "kelvane/app/flight/telemetry/format/telemetry_format.h"

namespace compass {

// At most one turn is added or taken, so the result is in range only for inputs no more than 540
// degrees apart. 350 at heading 10 gives 340, then -20.
double relativeDeg(double angleDeg, double headingDeg) {
  double rel = angleDeg - headingDeg;
  if (rel > 180) rel -= 360;
  if (rel < -180) rel += 360;
  return rel;
}

// 350 and 10 differ by 340, which folds to 20, so crossing north counts as a small change.
double headingDifferenceDeg(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

double tapeMovePx(double fromHeadingDeg, double toHeadingDeg, double width) {
  return headingDifferenceDeg(fromHeadingDeg, toHeadingDeg) * std::max(0.0, width) / 180;
}

TapeLayout layoutTape(double headingDeg, double width, double scaleB, const std::vector<Marker>& markers,
                      double labelWidth, double letterWidth) {
  TapeLayout layout;
  const double c = width / 2;
  // Pixels per degree: on a tape 360 wide it is 2, and a tick 30 degrees to the right sits at 180
  // + 60 = 240.
  const double e = width / 180;
  for (int a = 0; a < 360; a += 10) {
    const double rel = relativeDeg(a, headingDeg);
    if (rel < -90 || rel > 90) continue;
    const bool major = a % 30 == 0;
    layout.ticks.push_back({c + rel * e, major, major ? telemetry_format::degreeLabel(a) : std::string()});
  }
  static constexpr const char* letters[] = {"N", "E", "S", "W"};
  for (int i = 0; i < 4; ++i) {
    const double rel = relativeDeg(i * 90, headingDeg);
    if (rel < -90 || rel > 90) continue;
    layout.letters.push_back({c + rel * e, letters[i]});
  }
  for (const Marker& marker : markers) {
    const double rel = std::clamp(relativeDeg(marker.bearingDeg, headingDeg), -90.0, 90.0);
    const double lo = 4 * scaleB;
    // std::clamp requires its lower bound not to exceed the upper one; the max() here and in
    // `most` keeps that true on a very narrow tape.
    const double hi = std::max(lo, width - 4 * scaleB);
    const double x = std::clamp(c + rel * e, lo, hi);
    const double most = std::max(0.0, width - labelWidth);
    double left = std::clamp(x - labelWidth / 2, 0.0, most);
    for (const Letter& letter : layout.letters) {
      // The letter's box and the label's backing, 2b beyond the label on either side.
      const double letterLeft = letter.x - letterWidth / 2 - scaleB, letterRight = letter.x + letterWidth / 2 + scaleB;
      // With b = 1, a letter 10 wide at 180 takes 174..186. A label 20 wide with its tip at 170
      // starts at 160, its backing reaches 182, so it moves to 174 - 2 - 20 = 152.
      if (left + labelWidth + 2 * scaleB <= letterLeft || left - 2 * scaleB >= letterRight) continue;
      const double before = letterLeft - 2 * scaleB - labelWidth, after = letterRight + 2 * scaleB;
      const bool fitsBefore = before >= 0, fitsAfter = after <= most;
      left = (x < letter.x && fitsBefore) || !fitsAfter ? before : after;
    }
    layout.markers.push_back({x, left, marker});
  }
  return layout;
}

// An infinite or NaN width falls back to the screen's. 1250 gives a strip 500 wide and 90 high at
// scale 1.
StripSize stripSize(double availableWidth, double screenWidth) {
  const double available = std::isfinite(availableWidth) ? availableWidth : screenWidth;
  const double w = available / 2.5;
  return {w, 0.18 * w, w / 500};
}

HomeMarkerRule::Action HomeMarkerRule::onHome(std::optional<LatLng> home) {
  _home = home;
  return sync(true);
}

HomeMarkerRule::Action HomeMarkerRule::onAircraft(std::optional<LatLng> aircraft) {
  bool accept = false;
  if (!aircraft) accept = _aircraft.has_value();
  else if (!_aircraft) accept = true;
  else accept = latLngDistanceMeters(*_aircraft, *aircraft) >= 0.75;
  if (!accept) return {};
  _aircraft = aircraft;
  return sync(false);
}

HomeMarkerRule::Action HomeMarkerRule::sync(bool force) {
  if (_home && _aircraft) {
    const double bearing = latLngInitialBearingDeg(*_aircraft, *_home);
    const std::string text = telemetry_format::distance(latLngDistanceMeters(*_aircraft, *_home));
    // Compared with the last reported bearing, so small turns add up to a whole degree. A new
    // distance text is enough on its own to trigger a set.
    const bool bearingChanged = !_lastBearing || headingDifferenceDeg(*_lastBearing, bearing) >= 1;
    if (!force && !bearingChanged && _lastText == text) return {};
    _shown = true;
    _lastBearing = bearing;
    _lastText = text;
    return {Action::set, Marker{bearing, kHomeMarkerColor, kHomeMarkerLabel, text}};
  }
  // Without force, a clear is returned once, when a shown marker loses one of its points; later
  // calls return no action.
  if (!force && !_shown) return {};
  _shown = false;
  _lastBearing.reset();
  _lastText.reset();
  return {Action::clear, {}};
}

}  // namespace compass
