// The flight screen's control rules as tables: the button column per armed flag and mode,
// the stick mapping, the gesture thresholds, the camera turn, the tracking pixel and the
// light-mode cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kelvane/app/flight/controls/flight_controls_rules.h"

using namespace flightcontrols;

namespace {

using B = FlightButton;

// The expected buttons are compared as a whole vector, so a row fixes their order as well as which
// ones appear; an extra, missing or repeated button fails it.
struct ButtonCase {
  bool armed;
  int mode;
  bool showGoto;
  std::vector<FlightButton> buttons;
};

class ButtonSet : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonSet, FollowsArmedFlagModeAndGotoFlag) {
  const ButtonCase& c = GetParam();
  EXPECT_EQ(flightButtonSet(c.armed, c.mode, c.showGoto), c.buttons) << "mode " << c.mode << " goto " << c.showGoto;
}

// Armed rows write the mode as a plain number, so their inputs stay put if a constant in the rules
// header is renumbered. With the GoTo flag set, an armed row gains the toggle at the front and the
// rest of the column keeps its order. Modes 200 and -1 stand for values with no rule of their own:
// they still get P and LAND, so an armed aircraft in an unexpected mode is not left without
// buttons.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonSet,
    ::testing::Values(
        // Not armed: ARM alone, whatever the mode and the GoTo flag.
        ButtonCase{false, kModeNone, false, {B::arm}}, ButtonCase{false, kModeManualPosition, true, {B::arm}},
        ButtonCase{false, kModeLand, true, {B::arm}},
        // Manual modes: F, LAND, RTH.
        ButtonCase{true, 1, true, {B::gotoToggle, B::follow, B::land, B::rth}},
        ButtonCase{true, 2, true, {B::gotoToggle, B::follow, B::land, B::rth}},
        ButtonCase{true, 3, false, {B::follow, B::land, B::rth}},
        // Landing: P and RTH.
        ButtonCase{true, 5, true, {B::gotoToggle, B::position, B::rth}}, ButtonCase{true, 5, false, {B::position, B::rth}},
        // Go-to: P, LAND, RTH.
        ButtonCase{true, 10, true, {B::gotoToggle, B::position, B::land, B::rth}},
        ButtonCase{true, 10, false, {B::position, B::land, B::rth}},
        // Every other mode: P and LAND.
        ButtonCase{true, 0, true, {B::gotoToggle, B::position, B::land}},
        ButtonCase{true, 4, false, {B::position, B::land}}, ButtonCase{true, 6, true, {B::gotoToggle, B::position, B::land}},
        ButtonCase{true, 7, false, {B::position, B::land}}, ButtonCase{true, 8, false, {B::position, B::land}},
        ButtonCase{true, 11, true, {B::gotoToggle, B::position, B::land}},
        ButtonCase{true, 9, false, {B::position, B::land}}, ButtonCase{true, 200, false, {B::position, B::land}},
        ButtonCase{true, -1, false, {B::position, B::land}}));

// Read with the table above, each mode asked for here is one whose column leaves out the button
// that asks for it: P asks for 3 and the row for mode 3 has no P; the same holds for F with 8,
// LAND with 5 and RTH with 6. A change to one of these numbers therefore needs its column row
// checked too. Buttons without a mode give nullopt, not a number that could be sent by mistake.
TEST(ButtonModes, ModeButtonsAskForTheirModesAndArmAndGotoSendNone) {
  EXPECT_EQ(modeOfButton(B::position), 3);
  EXPECT_EQ(modeOfButton(B::follow), 8);
  EXPECT_EQ(modeOfButton(B::land), 5);
  EXPECT_EQ(modeOfButton(B::rth), 6);
  EXPECT_EQ(modeOfButton(B::arm), std::nullopt);
  EXPECT_EQ(modeOfButton(B::gotoToggle), std::nullopt);
}

// The default control is 130 across: the outer radius is half of that, 65, the knob is a third of
// the radius, 21.67, and the travel is what remains, 65 - 21.67 = 43.33. That travel keeps the
// whole knob inside the rim and is the divisor that turns an offset into a stick value.
TEST(StickGeometryRule, SizeGivesRadiiAndTravel) {
  const StickGeometry g;
  EXPECT_DOUBLE_EQ(g.outerRadius(), 65);
  EXPECT_DOUBLE_EQ(g.knobRadius(), 21.666666666666668);
  EXPECT_DOUBLE_EQ(g.maxDelta(), 43.33333333333333);
}

// The pointer is measured from the square's top left corner, with y growing downwards, and may lie
// far outside the square. The vertical value grows upwards, so its sign is opposite to the
// pointer's movement in y.
struct StickCase {
  const char* name;
  double x, y;  // pointer in the 130 × 130 square
  double horizontal, vertical;
};

class StickMapping : public ::testing::TestWithParam<StickCase> {};

// Runs both steps in sequence: the pointer becomes a knob offset held within the travel circle,
// then the offset becomes values of up to 10000 in size.
TEST_P(StickMapping, PointerGivesValues) {
  const StickCase& c = GetParam();
  const StickGeometry g;
  const StickOffset o = stickKnobOffset(g, c.x, c.y);
  // The limit is on the length of the offset, not on each axis, so the knob stays in a circle and
  // not a square. The small allowance is for rounding when a long offset is scaled back onto the
  // rim.
  EXPECT_LE(std::hypot(o.dx, o.dy), g.maxDelta() + 1e-9) << c.name;
  const StickValues v = stickValues(g, o);
  EXPECT_NEAR(v.horizontal, c.horizontal, 0.5) << c.name;
  EXPECT_NEAR(v.vertical, c.vertical, 0.5) << c.name;
}

// The 3-4-5 row shows the clamping: the pointer is (300, 400) from the centre, a length of 500,
// which is cut to 43.33 with its direction kept. That leaves 0.6 and 0.8 of the travel, so 6000
// and, as it points down, -8000. The one pixel row gives 1 / 43.33 × 10000 = 230.77, so even the
// smallest movement counts.
INSTANTIATE_TEST_SUITE_P(
    Table, StickMapping,
    ::testing::Values(StickCase{"centre", 65, 65, 0, 0}, StickCase{"up to the rim", 65, 65 - 43.33333333333333, 0, 10000},
                      StickCase{"down to the rim", 65, 65 + 43.33333333333333, 0, -10000},
                      StickCase{"far up", 65, -500, 0, 10000}, StickCase{"far right", 900, 65, 10000, 0},
                      StickCase{"far diagonal", 1000, -870, 7071.07, 7071.07},
                      StickCase{"far outside at 3-4-5", 65 + 300, 65 + 400, 6000, -8000},
                      StickCase{"half right, no dead zone", 65 + 43.33333333333333 / 2, 65, 5000, 0},
                      StickCase{"one pixel", 66, 65, 230.77, 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "far
      // outside at 3-4-5" becomes "far_outside_at_3_4_5". Names must still differ after this, or
      // the suite fails to register its tests.
      std::string n = info.param.name;
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // hold for non-ASCII text.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Zero and minus zero compare equal, so the table's centre row cannot tell them apart. Turning the
// y axis over can yield -0.0 from a centred knob, which is why the sign bit is checked.
TEST(StickMappingRule, CentredKnobSendsPlainZeros) {
  const StickValues v = stickValues(StickGeometry{}, StickOffset{});
  EXPECT_FALSE(std::signbit(v.horizontal));
  EXPECT_FALSE(std::signbit(v.vertical));
}

// Because the travel is a circle, a full diagonal gives about 7071 on each axis. Both axes at 8000
// would need a length of about 11314, beyond the 10000 of the rim; clamping each axis by itself
// would let the corner reach 10000 on both and break this.
TEST(StickMappingRule, FullDiagonalNeverReachesTheStickHoldPose) {
  const StickValues v = stickValues(StickGeometry{}, stickKnobOffset(StickGeometry{}, 1000, 1000));
  EXPECT_LT(std::abs(v.horizontal), 8000);
  EXPECT_LT(std::abs(v.vertical), 8000);
}

struct GestureCase {
  double dx, dy, scale;
  bool drag;
};
class GestureStart : public ::testing::TestWithParam<GestureCase> {};
TEST_P(GestureStart, ThresholdsOfFiveAndTwoHundredths) {
  const GestureCase& c = GetParam();
  EXPECT_EQ(gestureBecomesDrag(c.dx, c.dy, c.scale), c.drag) << c.dx << "," << c.dy << " x" << c.scale;
}
INSTANTIATE_TEST_SUITE_P(Table, GestureStart,
                         ::testing::Values(GestureCase{4, 0, 1, false}, GestureCase{5, 0, 1, false},
                                           GestureCase{5.01, 0, 1, true}, GestureCase{3, 4, 1, false},
                                           GestureCase{3, 4.1, 1, true}, GestureCase{0, 0, 1.019, false},
                                           GestureCase{0, 0, 1.021, true}, GestureCase{0, 0, 0.979, true},
                                           GestureCase{0, 0, 0.981, false}));

struct ClickCase {
  int64_t dtUs;
  double dx, dy;
  bool dbl;
};
class DoubleClick : public ::testing::TestWithParam<ClickCase> {};
TEST_P(DoubleClick, WithinThreeHundredMsAndTwentyPx) {
  const ClickCase& c = GetParam();
  EXPECT_EQ(isDoubleClick(c.dtUs, c.dx, c.dy), c.dbl) << c.dtUs << "us " << c.dx << "," << c.dy;
}
// Both limits are exclusive and both must hold. The time is in microseconds, so 299999 passes and
// 300000 does not. Distance is measured straight: (12, 16) is exactly 20 and fails, (12, 15) is
// about 19.2 and passes.
INSTANTIATE_TEST_SUITE_P(Table, DoubleClick,
                         ::testing::Values(ClickCase{250000, 0, 0, true}, ClickCase{299999, 19, 0, true},
                                           ClickCase{300000, 0, 0, false}, ClickCase{100000, 20, 0, false},
                                           ClickCase{250000, 25, 0, false}, ClickCase{250000, 12, 16, false},
                                           ClickCase{250000, 12, 15, true}, ClickCase{0, 0, 0, true}));

// The input is divided by 50 and its sign turned over, so -120 gives 2.4.
TEST(WheelZoom, HundredUpZoomsInByAxisMinusTwo) {
  EXPECT_DOUBLE_EQ(wheelAxisZoom(100), -2);
  EXPECT_DOUBLE_EQ(wheelAxisZoom(-120), 2.4);
  EXPECT_DOUBLE_EQ(wheelAxisZoom(0), 0);
}

struct CropCase {
  double vw, vh;
  int width, height;
  PictureCrop crop;
};
class CoverCrop : public ::testing::TestWithParam<CropCase> {};
TEST_P(CoverCrop, ShowsTheCentreOfThePictureOnEvenEdges) {
  const CropCase& c = GetParam();
  EXPECT_EQ(coverCrop(c.vw, c.vh, c.width, c.height), c.crop);
}
INSTANTIATE_TEST_SUITE_P(
    Table, CoverCrop,
    ::testing::Values(CropCase{1280, 800, 1920, 1080, {96, 0, 1728, 1080}},   // 71 view px cut each side
                      CropCase{1280, 800, 320, 240, {0, 20, 320, 200}},       // cut above and below
                      CropCase{1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},   // the whole picture
                      CropCase{1000, 1000, 1920, 1080, {420, 0, 1080, 1080}}, // a square view
                      CropCase{1280, 800, 1921, 1081, {94, 0, 1730, 1081}},   // odd: left edge down to even
                      CropCase{1, 1000, 1920, 1080, {958, 0, 2, 1080}},       // a sliver stays 2 wide
                      CropCase{0, 800, 1920, 1080, {0, 0, 1920, 1080}}));     // no size yet

struct WheelCase {
  const char* name;
  double pixelDeltaY, angleDeltaY;
  int scrollLines;
  double dy;
};
class WheelDelta : public ::testing::TestWithParam<WheelCase> {};
TEST_P(WheelDelta, NotchesScrollAHundredPixelsPerThreeLines) {
  const WheelCase& c = GetParam();
  EXPECT_NEAR(wheelScrollDy(c.pixelDeltaY, c.angleDeltaY, c.scrollLines), c.dy, 1e-9) << c.name;
}
// Qt reports 120 angle units for a usual notch. One notch at three lines is 100 px, at one line a
// third of that, and the sign turns over so that up is negative. A pixel delta replaces the angle
// altogether: -40 gives 40, not the -100 that the angle of 120 would give.
INSTANTIATE_TEST_SUITE_P(Table, WheelDelta,
                         ::testing::Values(WheelCase{"one notch up", 0, 120, 3, -100},
                                           WheelCase{"two notches down", 0, -240, 3, 200},
                                           WheelCase{"half a notch of a fine wheel", 0, 60, 3, -50},
                                           WheelCase{"one line a notch", 0, 120, 1, -100.0 / 3},
                                           WheelCase{"no lines counts as one", 0, 120, 0, -100.0 / 3},
                                           WheelCase{"a touchpad's pixels win", -40, 120, 3, 40},
                                           WheelCase{"nothing", 0, 0, 3, 0}));

struct TurnCase {
  const char* name;
  double mx, my, degPerPx;
  double yaw, pitch;
};
class DragTurn : public ::testing::TestWithParam<TurnCase> {};
// Yaw turns against the finger's sideways movement while pitch has the sign of its downward
// movement; swapping either sign would make the scene run away from the finger.
TEST_P(DragTurn, SceneFollowsTheFinger) {
  const TurnCase& c = GetParam();
  // 1280 × 800 view, 1920 × 1080 picture (s = 0.7407…); zoomed fields of view 60 × 40.
  const CameraTurn t = dragCameraTurn(c.mx, c.my, 1280, 800, PictureSize{}, c.degPerPx, 60, 40);
  EXPECT_NEAR(t.yawDeg, c.yaw, 1e-9) << c.name;
  EXPECT_NEAR(t.pitchDeg, c.pitch, 1e-9) << c.name;
}
// With a known rate, view pixels are first divided by the cover scale to become picture pixels: 10
// / 0.7407 × 0.05 = 0.675 degrees. With a rate of 0 or less, the share of the view crossed is
// taken of the field of view: 128 of 1280 px is a tenth of 60, so 6 degrees, and 80 of 800 is a
// tenth of 40, so 4.
INSTANTIATE_TEST_SUITE_P(Table, DragTurn,
                         ::testing::Values(TurnCase{"degrees per pixel, right", 10, 0, 0.05, -10 / (800.0 / 1080) * 0.05, 0},
                                           TurnCase{"degrees per pixel, down", 0, 20, 0.05, 0, 20 / (800.0 / 1080) * 0.05},
                                           TurnCase{"field of view while 0, right", 128, 0, 0, -6, 0},
                                           TurnCase{"field of view while 0, down", 0, 80, 0, 0, 4},
                                           TurnCase{"negative degrees per pixel count as 0", 128, 80, -1, -6, 4}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

struct PixelCase {
  const char* name;
  double px, py, vw, vh;
  PictureSize picture;
  std::optional<TrackingPixel> pixel;
};
class TrackPixel : public ::testing::TestWithParam<PixelCase> {};
TEST_P(TrackPixel, CroppedMarginsCountedInRoundedUpAndClamped) {
  const PixelCase& c = GetParam();
  EXPECT_EQ(trackingPixel(c.px, c.py, c.vw, c.vh, c.picture), c.pixel) << c.name;
}
// The far corner gives (1280 + 71.11) / 0.7407 = 1824 across, but 800 / 0.7407 = 1080 down, one
// past the last row, hence 1079. Clamping is to the picture, not to its visible part: a pointer
// far to the left gives 0, not 96. Since results round up, an error that lifts an exact 96
// slightly would show as 97 in the left edge row.
INSTANTIATE_TEST_SUITE_P(
    Table, TrackPixel,
    ::testing::Values(
        PixelCase{"centre of 1280x800", 640, 400, 1280, 800, {}, TrackingPixel{960, 540}},
        // x: 71.11 px cropped each side: (0 + 71.11) / 0.7407 = 96, (1 + 71.11) / 0.7407 = 97.35 → 98.
        PixelCase{"left edge", 0, 0, 1280, 800, {}, TrackingPixel{96, 0}},
        PixelCase{"one in", 1, 1, 1280, 800, {}, TrackingPixel{98, 2}},
        PixelCase{"far corner clamped into the picture", 1280, 800, 1280, 800, {}, TrackingPixel{1824, 1079}},
        PixelCase{"outside the view clamped", -5000, 5000, 1280, 800, {}, TrackingPixel{0, 1079}},
        PixelCase{"wide view crops top and bottom", 0, 0, 1920, 600, {}, TrackingPixel{0, 240}},
        PixelCase{"picture size as decoded", 320, 240, 640, 480, PictureSize{640, 480}, TrackingPixel{320, 240}},
        PixelCase{"no view size yet", 10, 10, 0, 0, {}, std::nullopt}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The scaled picture is about 1422 px wide in a 1280 px view, which leaves the 71.11 px cut from
// each side that the rows above count on.
TEST(TrackPixelRule, CoverScaleOfTheSpecimenView) {
  EXPECT_NEAR(coverScale(1280, 800, PictureSize{}), 0.7407407, 1e-6);
  EXPECT_EQ(std::lround(1920 * coverScale(1280, 800, PictureSize{})), 1422);
}

// Flags are optional: with none received, the mode shown is day, the same as for flags of 0.
struct CamCase {
  std::optional<uint16_t> flags;
  CamMode shown;
  int nextLightMode;
};
class LightMode : public ::testing::TestWithParam<CamCase> {};
TEST_P(LightMode, ShownFromFlagsAndPressAsksForTheNext) {
  const CamCase& c = GetParam();
  EXPECT_EQ(camModeOfFlags(c.flags), c.shown);
  EXPECT_EQ(lightModeNumber(nextCamMode(camModeOfFlags(c.flags))), c.nextLightMode);
}
// When several flags are set, thermal wins over night and night over day. A press goes from day to
// night to thermal and back to day, numbered 1, 2, 3, so a night picture asks for 3 and a thermal
// one for 1. A bit outside the three light flags leaves the mode at day.
INSTANTIATE_TEST_SUITE_P(Table, LightMode,
                         ::testing::Values(CamCase{std::nullopt, CamMode::day, 2}, CamCase{0, CamMode::day, 2},
                                           CamCase{kFlagLightDay, CamMode::day, 2},
                                           CamCase{kFlagLightNight, CamMode::night, 3},
                                           CamCase{kFlagThermal, CamMode::thermal, 1},
                                           CamCase{uint16_t(kFlagLightNight | kFlagThermal), CamMode::thermal, 1},
                                           CamCase{uint16_t(kFlagLightDay | kFlagLightNight), CamMode::night, 3},
                                           CamCase{uint16_t(1u << 8), CamMode::day, 2}));

TEST(Horizon, TwoPixelsPerDegreeNoseUpMovesDown) {
  EXPECT_DOUBLE_EQ(horizonLineOffset(0), 0);
  EXPECT_DOUBLE_EQ(horizonLineOffset(10), 20);
  EXPECT_DOUBLE_EQ(horizonLineOffset(-7.5), -15);
}

// The farthest a point of the line or its end ticks moves: pitch moves every point by
// 2 px a degree, roll turns the tick ends (50, 5) from the centre the farthest.
TEST(Horizon, MoveIsTheFarthestPointsAndTinyChangesStayUnderTheRepaintLimit) {
  struct Case {
    double pitch0, roll0, pitch1, roll1, px;
  };
  // Distance from the centre to a tick end, about 50.25 px; under roll alone this is the radius of
  // the circle on which the farthest point moves.
  const double tickEnd = std::hypot(kHorizonHalfLength, kHorizonTick);
  // A roll moves a tick end along a chord of 2 × radius × sin(half the angle), so one degree is
  // about 0.88 px, the same in either direction. The last row holds a steady roll of 30 and
  // expects 0: only the change between the two attitudes counts, not how far the horizon is
  // tilted.
  for (const Case& c : std::vector<Case>{{0, 0, 0, 0, 0},
                                         {0, 0, 1, 0, 2},
                                         {10, 0, 7.5, 0, 5},
                                         {0, 0, 0, 1, 2 * tickEnd * std::sin(0.5 * M_PI / 180)},
                                         {0, 0, 0, -1, 2 * tickEnd * std::sin(0.5 * M_PI / 180)},
                                         {0, 30, 0, 30, 0}}) {
    EXPECT_NEAR(horizonMovePx(c.pitch0, c.roll0, c.pitch1, c.roll1), c.px, 1e-9)
        << c.pitch0 << " " << c.roll0 << " -> " << c.pitch1 << " " << c.roll1;
  }
  // The attitude's last bit (1/32768 of the quaternion, about 0.0035 degrees) is far
  // below the limit; a twentieth of a degree of pitch is not.
  EXPECT_LT(horizonMovePx(0, 0, 0.0035, 0.0035), kHorizonMinimumMovePx / 4);
  // A twentieth of a degree of pitch is 0.1 px, so the limit can be no higher than that without
  // failing here, while the check before it keeps the limit well above the attitude's own noise.
  EXPECT_GE(horizonMovePx(0, 0, 0.05, 0), kHorizonMinimumMovePx);
}

}  // namespace
