/*
 * Pure rules behind the flight screen: which buttons show, how pointer input becomes stick values,
 * zoom, camera turns and picture pixels, and how far the horizon moves. The functions keep no
 * state, so the result depends on the arguments and constants alone. The picture functions share
 * coverScale(), which makes the crop, the drag and the tracked pixel agree on how the picture lies
 * in the view.
 */
#include "kelvane/app/flight/controls/flight_controls_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace flightcontrols {

bool isManualMode(int mode) {
  return mode == kModeManualAttitude || mode == kModeManualAltitude || mode == kModeManualPosition;
}

// The order of the pushes is the order of the list. Armed in a manual mode without GoTo this gives
// follow, land, rth; in land mode it gives position, rth; in follow mode position, land.
std::vector<FlightButton> flightButtonSet(bool armed, int currentMode, bool showGoto) {
  if (!armed) return {FlightButton::arm};
  std::vector<FlightButton> out;
  if (showGoto) out.push_back(FlightButton::gotoToggle);
  const bool manual = isManualMode(currentMode);
  out.push_back(manual ? FlightButton::follow : FlightButton::position);
  if (currentMode != kModeLand) out.push_back(FlightButton::land);
  if (manual || currentMode == kModeLand || currentMode == kModeGoto) out.push_back(FlightButton::rth);
  return out;
}

std::optional<int> modeOfButton(FlightButton button) {
  switch (button) {
    case FlightButton::position:
      return kModeManualPosition;
    case FlightButton::follow:
      return kModeFollowTarget;
    case FlightButton::land:
      return kModeLand;
    case FlightButton::rth:
      return kModeRth;
    case FlightButton::arm:
    case FlightButton::gotoToggle:
      break;
  }
  return std::nullopt;
}

// Shortens an offset that is too long without turning it: with a maxDelta of 25, a drag to (30,
// 40) from the centre has length 50 and becomes (15, 20). A zero length never reaches the
// division.
StickOffset stickKnobOffset(const StickGeometry& g, double x, double y) {
  StickOffset o{x - g.size / 2, y - g.size / 2};
  const double length = std::hypot(o.dx, o.dy);
  const double maxDelta = g.maxDelta();
  if (length > maxDelta) {
    o.dx = o.dx / length * maxDelta;
    o.dy = o.dy / length * maxDelta;
  }
  return o;
}

// Screen y grows downwards, so the vertical value is negated: a knob pushed up gives a positive
// one.
StickValues stickValues(const StickGeometry& g, StickOffset offset) {
  const double maxDelta = g.maxDelta();
  const double nx = std::clamp(offset.dx / maxDelta, -1.0, 1.0);
  const double ny = std::clamp(offset.dy / maxDelta, -1.0, 1.0);
  // "+ 0.0" turns the −0 of a centred knob into a plain 0.
  return StickValues{nx * kStickFullScale + 0.0, -ny * kStickFullScale + 0.0};
}

// The larger ratio wins, so the picture fills the view and overflows on the other axis. A 1000 ×
// 1000 view of a 1920 × 1080 picture gives max(0.52, 0.93), about 0.93.
double coverScale(double vw, double vh, PictureSize picture) {
  return std::max(vw / picture.width, vh / picture.height);
}

// Gives the part of the picture that is visible, in picture pixels. A 1000 × 1000 view of 1920 ×
// 1080 shows 1080 × 1080 starting at x = 420, y = 0.
PictureCrop coverCrop(double vw, double vh, int width, int height) {
  // An unusable view size, NaN included, yields the whole picture; negative picture sides become
  // 0.
  if (!(vw > 0) || !(vh > 0) || width <= 0 || height <= 0) return PictureCrop{0, 0, std::max(width, 0), std::max(height, 0)};
  const double s = coverScale(vw, vh, PictureSize{double(width), double(height)});
  // Rounding can't exceed the picture or fall below 2 pixels, unless the picture itself is smaller
  // than that.
  auto side = [](double shown, int full) { return std::clamp(int(std::lround(shown)), std::min(2, full), full); };
  const int w = side(vw / s, width), h = side(vh / s, height);
  // Centred, then down to an even pixel: at most one pixel more on the far side.
  const int x = ((width - w) / 2) & ~1, y = ((height - h) / 2) & ~1;
  return PictureCrop{x, y, w, h};
}

// Either sign is enough. A scale of 1 means no pinch, and the absolute value lets pinching in and
// out count alike.
bool gestureBecomesDrag(double dx, double dy, double scale) {
  return std::hypot(dx, dy) > kDragStartPx || std::abs(scale - 1) > kPinchStartScale;
}

bool isDoubleClick(int64_t dtUs, double dx, double dy) {
  return dtUs < kDoubleClickUs && std::hypot(dx, dy) < kDoubleClickPx;
}

double wheelAxisZoom(double dy) { return -dy * kWheelZoomPerUnit; }

// Pixel deltas win when the device gives them. Otherwise 120 angle units make one notch: 120 with
// 3 lines gives −3 × kWheelPxPerLine, and a line count of 0 or less is taken as 1.
double wheelScrollDy(double pixelDeltaY, double angleDeltaY, int scrollLines) {
  if (pixelDeltaY != 0) return -pixelDeltaY;
  return -(angleDeltaY / 120.0) * std::max(scrollLines, 1) * kWheelPxPerLine;
}

CameraTurn dragCameraTurn(double mx, double my, double vw, double vh, PictureSize picture, double degPerPx,
                          double zoomedFovHDeg, double zoomedFovVDeg) {
  // With a known angle per picture pixel, the drag is first converted from view to picture pixels:
  // 100 px at scale 0.5 are 200 picture pixels, which at 0.05° each turn by −10°.
  if (degPerPx > 0) {
    const double s = coverScale(vw, vh, picture);
    return CameraTurn{-(mx / s) * degPerPx, (my / s) * degPerPx};
  }
  // Without that angle the drag counts as a share of the view: half the view's width turns by half
  // the horizontal field of view.
  return CameraTurn{-(mx / vw) * zoomedFovHDeg, (my / vh) * zoomedFovVDeg};
}

namespace {
// Rounds up, treating a value within a hair above an integer as that integer: the
// centre of the view must name the centre pixel, not the one after it.
int ceilTolerant(double v) { return int(std::ceil(v - 1e-9)); }
}  // namespace

std::optional<TrackingPixel> trackingPixel(double px, double py, double vw, double vh, PictureSize picture) {
  if (!(vw > 0) || !(vh > 0) || !(picture.width > 0) || !(picture.height > 0)) return std::nullopt;
  const double s = coverScale(vw, vh, picture);
  // (p + (picture * s − view) / 2) / s, written around the centre so that the centre
  // maps exactly.
  const double x = picture.width / 2 + (px - vw / 2) / s;
  // For a 960 × 540 view of 1920 × 1080 the scale is 0.5, so a point at (480, 270) gives pixel
  // (960, 540). The far edge computes to 1920 and is clamped to 1919, the last valid index.
  const double y = picture.height / 2 + (py - vh / 2) / s;
  return TrackingPixel{std::clamp(ceilTolerant(x), 0, int(picture.width) - 1),
                       std::clamp(ceilTolerant(y), 0, int(picture.height) - 1)};
}

// Thermal is tested first, so it wins when both bits are set.
CamMode camModeOfFlags(std::optional<uint16_t> flags) {
  if (!flags) return CamMode::day;
  if (*flags & kFlagThermal) return CamMode::thermal;
  if (*flags & kFlagLightNight) return CamMode::night;
  return CamMode::day;
}

CamMode nextCamMode(CamMode mode) {
  switch (mode) {
    case CamMode::day:
      return CamMode::night;
    case CamMode::night:
      return CamMode::thermal;
    case CamMode::thermal:
      break;
  }
  return CamMode::day;
}

int lightModeNumber(CamMode mode) {
  switch (mode) {
    case CamMode::day:
      return 1;
    case CamMode::night:
      return 2;
    case CamMode::thermal:
      break;
  }
  return 3;
}

double horizonLineOffset(double pitchDeg) { return kHorizonPxPerDegree * pitchDeg; }

// Returns the largest distance that any of four points travels between the two attitudes. No point
// between the ends of a straight segment moves farther than the farther-moving end, so checking
// the ends is enough. A pure pitch change of 2° moves all four by 2 × kHorizonPxPerDegree.
double horizonMovePx(double fromPitchDeg, double fromRollDeg, double toPitchDeg, double toRollDeg) {
  // The line's ends and the ticks' ends, each turned by -roll about the box's centre.
  auto at = [](double x, double y, double rollDeg) {
    const double a = -rollDeg * std::numbers::pi / 180;
    return std::pair{x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
  };
  double farthest = 0;
  for (const double x : {-kHorizonHalfLength, kHorizonHalfLength}) {
    for (const double tick : {0.0, kHorizonTick}) {
      const auto [x0, y0] = at(x, horizonLineOffset(fromPitchDeg) + tick, fromRollDeg);
      const auto [x1, y1] = at(x, horizonLineOffset(toPitchDeg) + tick, toRollDeg);
      farthest = std::max(farthest, std::hypot(x1 - x0, y1 - y0));
    }
  }
  return farthest;
}

}  // namespace flightcontrols
