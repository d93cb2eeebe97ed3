#pragma once
// The flight screen's control rules, plain C++ without Qt: which flight buttons show for
// the aircraft's armed flag and mode, the on-screen stick geometry and value mapping, the
// video view's gesture thresholds, its camera-turn arithmetic and its tracking pixel, and
// the light-mode cycle of the camera buttons. The screen's state objects apply them; the
// QML only lays out what they decide.

#include <cstdint>
#include <optional>
#include <vector>

namespace flightcontrols {

// ---- Flight buttons ----------------------------------------------------------------------

// The aircraft's flight modes the buttons read or ask for (the wire's ControlMode numbers).
inline constexpr int kModeManualAttitude = 1;
inline constexpr int kModeManualAltitude = 2;
inline constexpr int kModeManualPosition = 3;
inline constexpr int kModeLand = 5;
inline constexpr int kModeRth = 6;
inline constexpr int kModeFollowTarget = 8;
inline constexpr int kModeGoto = 10;
inline constexpr int kModeNone = 11;  // also the mode while no status has arrived

enum class FlightButton { arm, gotoToggle, position, follow, land, rth };

bool isManualMode(int mode);

// The column from top to bottom: ARM alone while not armed; else GOTO (only with
// showGoto), then P (not a manual mode) or F (a manual mode), LAND (not while landing),
// RTH (only in a manual mode, landing or go-to).
std::vector<FlightButton> flightButtonSet(bool armed, int currentMode, bool showGoto);

// The mode a mode button asks for; none for ARM and GOTO, which send no mode.
std::optional<int> modeOfButton(FlightButton button);

// Press feedback: the scale of a pressed button and the animation's length.
inline constexpr double kPressedScale = 0.88;
inline constexpr int kPressAnimationMs = 90;

// ---- On-screen sticks --------------------------------------------------------------------

inline constexpr double kStickSize = 130;
inline constexpr double kStickFullScale = 10000;

struct StickGeometry {
  double size = kStickSize;
  double outerRadius() const { return size / 2; }
  double knobRadius() const { return size / 6; }
  // The knob's largest travel from the centre: it never leaves the base circle.
  double maxDelta() const { return outerRadius() - knobRadius(); }
};

struct StickOffset {
  double dx = 0;  // logical pixels from the centre, right positive
  double dy = 0;  // logical pixels from the centre, down positive (screen axes)
  bool operator==(const StickOffset&) const = default;
};

// The knob offset of a pointer at (x, y) in the stick's square: the pointer's offset from
// the centre, shortened to maxDelta in the same direction when longer.
StickOffset stickKnobOffset(const StickGeometry& g, double x, double y);

// The stick's two values for a knob offset, each in ±10000: horizontal = dx / maxDelta,
// vertical = −dy / maxDelta (pushing up is positive), linear, without a dead zone.
struct StickValues {
  double horizontal = 0;  // yaw (left stick) or roll (right stick)
  double vertical = 0;    // thrust (left stick) or pitch (right stick)
};
StickValues stickValues(const StickGeometry& g, StickOffset offset);

// ---- Video view --------------------------------------------------------------------------

inline constexpr double kDefaultVideoWidth = 1920;
inline constexpr double kDefaultVideoHeight = 1080;
inline constexpr double kDragStartPx = 5;
inline constexpr double kPinchStartScale = 0.02;
inline constexpr int64_t kDoubleClickUs = 300000;
inline constexpr double kDoubleClickPx = 20;
inline constexpr double kWheelZoomPerUnit = 0.02;

struct PictureSize {
  double width = kDefaultVideoWidth;
  double height = kDefaultVideoHeight;
};

// The factor by which the picture is scaled to cover a view of vw × vh.
double coverScale(double vw, double vh, PictureSize picture);

// The part of a width × height picture that a view of vw × vh shows when the picture
// covers it, centred: in picture pixels, its left and top edges on even pixels (the
// chroma of 4:2:0 pictures lines up), at least 2 × 2 and never beyond the picture. The
// whole picture while the view has no size.
struct PictureCrop {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureCrop&) const = default;
};
PictureCrop coverCrop(double vw, double vh, int width, int height);

// Whether a scale gesture that moved its focal point by (dx, dy) and reached the scale
// has become a drag or a pinch.
bool gestureBecomesDrag(double dx, double dy, double scale);

// Whether a mouse press dt microseconds and (dx, dy) pixels after the last unused press
// completes a double-click: less than 300 ms and less than 20 px apart.
bool isDoubleClick(int64_t dtUs, double dx, double dy);

// The axisZoom value of a wheel's vertical delta: scrolling up zooms in.
double wheelAxisZoom(double dy);

// The vertical scroll delta in logical pixels (negative when scrolling up, away from the
// pilot) of a wheel event: its pixel delta when the device gives one (a touchpad), else
// its angle delta in eighths of a degree, one 15° notch (120 eighths) scrolling the
// desktop's wheel lines (three by default) at 100 px per three lines, so a notch of a
// default wheel is a 100 px scroll.
inline constexpr double kWheelPxPerLine = 100.0 / 3.0;
double wheelScrollDy(double pixelDeltaY, double angleDeltaY, int scrollLines);

// The gimbal turn of a drag that moved the focal point by (mx, my). With degrees per
// video pixel above 0 the movement maps through the cover scale; else through the view's
// share of the zoomed fields of view (fovH, fovV already narrowed by the zoom).
struct CameraTurn {
  double yawDeg = 0;
  double pitchDeg = 0;
};
CameraTurn dragCameraTurn(double mx, double my, double vw, double vh, PictureSize picture, double degPerPx,
                          double zoomedFovHDeg, double zoomedFovVDeg);

// The picture pixel under a view-local point: the cropped margins counted in, rounded up,
// then clamped into the picture (0..width−1, 0..height−1) so that a point on the view's
// far edge or just outside it still names a pixel the aircraft can look up. None while
// the view has no size.
struct TrackingPixel {
  int x = 0;
  int y = 0;
  bool operator==(const TrackingPixel&) const = default;
};
std::optional<TrackingPixel> trackingPixel(double px, double py, double vw, double vh, PictureSize picture);

// ---- Camera buttons ----------------------------------------------------------------------

enum class CamMode { day, night, thermal };

// Bits of the camera control flags.
inline constexpr uint16_t kFlagLightDay = 1u << 1;
inline constexpr uint16_t kFlagLightNight = 1u << 2;
inline constexpr uint16_t kFlagThermal = 1u << 3;

// Thermal wins over night, night over day; no flag (or no status) is day.
CamMode camModeOfFlags(std::optional<uint16_t> flags);
CamMode nextCamMode(CamMode mode);
// The camera-control actor's light-mode number: 1 day, 2 night, 3 thermal.
int lightModeNumber(CamMode mode);

// ---- Artificial horizon -------------------------------------------------------------------

inline constexpr double kHorizonBoxWidth = 300;
inline constexpr double kHorizonBoxHeight = 200;
inline constexpr double kHorizonPxPerDegree = 2;
inline constexpr double kHorizonHalfLength = 50;
inline constexpr double kHorizonTick = 5;

// The horizon line's offset below the box's centre before the roll rotation: nose up
// moves it down.
double horizonLineOffset(double pitchDeg);

// An attitude change that moves no point of the line and its end ticks by this much is
// not drawn: the picture keeps the attitude it last drew. The aircraft's attitude jitters
// in its last digits with every position message.
inline constexpr double kHorizonMinimumMovePx = 0.05;
// How far the farthest-moving point of the line and its end ticks moves, in pixels, from
// the horizon drawn at one attitude to the horizon drawn at another.
double horizonMovePx(double fromPitchDeg, double fromRollDeg, double toPitchDeg, double toRollDeg);

}  // namespace flightcontrols
