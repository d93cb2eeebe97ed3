#pragma once
// The heading strip's geometry and the home marker's update rule, without Qt.
//
// The tape spans 90 degrees either side of the heading: an angle a sits at
// x(a) = w / 2 + rel(a) * w / 180, rel(a) being a - heading brought into -180..180 (an
// offset of exactly 180 stays 180, so a bearing straight behind pins to the right end).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo/src/lat_lng.h"

namespace compass {

// The home marker's colour (amber) and short label.
inline constexpr uint32_t kHomeMarkerColor = 0xFFFFAA00;
inline constexpr const char* kHomeMarkerLabel = "H";

struct Marker {
  double bearingDeg = 0;  // [0, 360), clockwise from north
  uint32_t color = kHomeMarkerColor;
  std::string label;
  std::string distanceText;
  bool operator==(const Marker&) const = default;
};

// a - heading brought into -180..180 (above 180: - 360; below -180: + 360).
double relativeDeg(double angleDeg, double headingDeg);
// |a - b| mod 360 folded to 0..180.
double headingDifferenceDeg(double a, double b);

// What the strip draws for one heading on a canvas w wide and h high with scale b.
struct Tick {
  double x = 0;
  bool major = false;   // a multiple of 30 (longer, labelled)
  std::string label;    // "0°".."330°" under a major tick, else empty
};
struct Letter {
  double x = 0;
  std::string text;  // N, E, S, W
};
struct MarkerPlacement {
  double x = 0;           // the triangle's tip, clamped to [4b, w - 4b]
  double labelLeft = 0;   // clamp(x - t / 2, 0, w - t), moved off a cardinal letter
  Marker marker;
};
struct TapeLayout {
  std::vector<Tick> ticks;
  std::vector<Letter> letters;
  std::vector<MarkerPlacement> markers;
};
// labelWidth: the short label's drawn width t; letterWidth: the widest cardinal letter's
// (both measured by the caller's fonts). A label with its backing (2b either side) never
// covers a cardinal letter (b either side of its width): where it would, it moves beside
// the letter, on the side of its tip (the right when the tip is on the letter), or on the
// other side where the tape ends first. A marker behind the aircraft thus keeps its tip
// at the tape's end and its label just inside the end's letter.
TapeLayout layoutTape(double headingDeg, double width, double scaleB, const std::vector<Marker>& markers,
                      double labelWidth, double letterWidth);

// A heading change that moves the tape by less than this is not drawn: the tape keeps
// the heading it last drew. The aircraft's heading jitters in its last digits with every
// position message.
inline constexpr double kTapeMinimumMovePx = 0.05;
// How far the tape's ticks, letters and markers move, in pixels, between the tape drawn at
// one heading and at another on a tape w wide (x(a) moves by the heading's change times
// w / 180).
double tapeMovePx(double fromHeadingDeg, double toHeadingDeg, double width);

// The strip's outer size for an available width (the screen width when unbounded).
struct StripSize {
  double width = 0;   // W = available / 2.5
  double height = 0;  // 0.18 W
  double scaleB = 0;  // W / 500
};
StripSize stripSize(double availableWidth, double screenWidth);

// The home marker's state: follows the aircraft and home points and says when the
// controller's markers are to be replaced (set) or emptied (clear).
class HomeMarkerRule {
 public:
  struct Action {
    enum Kind { none, set, clear } kind = none;
    Marker marker;  // for set
  };

  // A new home point (or none): synchronise with force.
  Action onHome(std::optional<LatLng> home);
  // A new aircraft point (or none): taken over when it appears, disappears or moves by
  // at least 0.75 m (whole metres); then synchronise without force.
  Action onAircraft(std::optional<LatLng> aircraft);
  // Synchronise with the points held (with force after creation or a new controller).
  Action sync(bool force);

  bool shown() const { return _shown; }

 private:
  std::optional<LatLng> _home;
  std::optional<LatLng> _aircraft;
  std::optional<double> _lastBearing;
  std::optional<std::string> _lastText;
  bool _shown = false;
};

}  // namespace compass
