// The main flight screen's own decisions: the interface banners, the main menu, the order
// of the side-panel toggles and the key routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kelvane/app/flight/screen/flight_screen_rules.h"

namespace {

// Checks the flight screen's decision functions as plain input-to-output rules, with no screen,
// station or event loop behind them. Most tests walk a table of cases: a row holds the inputs and
// the expected answer, and the test compares the function's result with it. The banner rule and
// the known-list rule are checked apart and then chained, the second feeding its list to the
// first. The corner clip is checked by sampling points against a rounded rectangle computed here.
struct BannerCase {
  const char* name;
  QString configured;
  std::optional<QStringList> known;
  bool developerMode;
  InterfaceBanner expected;
};

class InterfaceBannerRule : public ::testing::TestWithParam<BannerCase> {};

TEST_P(InterfaceBannerRule, ShowsAtMostOneBanner) {
  const BannerCase& c = GetParam();
  EXPECT_EQ(interfaceBannerFor(c.configured, c.known, c.developerMode), c.expected);
}

const QStringList kLan{"192.168.1.10", "127.0.0.1"};

// An empty configured address asks for a selection whatever the list or mode. The lost banner
// needs all three: an address, developer mode and a known list without that address. GoogleTest
// accepts only unique names of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceBannerRule,
    ::testing::Values(
        BannerCase{"NoneChosen", "", kLan, false, InterfaceBanner::selection},
        BannerCase{"NoneChosenDeveloper", "", kLan, true, InterfaceBanner::selection},
        BannerCase{"NoneChosenNoListYet", "", std::nullopt, true, InterfaceBanner::selection},
        BannerCase{"PresentDeveloper", "192.168.1.10", kLan, true, InterfaceBanner::none},
        BannerCase{"MissingDeveloper", "10.0.0.7", kLan, true, InterfaceBanner::lost},
        BannerCase{"MissingWithoutDeveloperMode", "10.0.0.7", kLan, false, InterfaceBanner::none},
        BannerCase{"NoListKnownYet", "10.0.0.7", std::nullopt, true, InterfaceBanner::none},
        BannerCase{"EmptyListKnown", "10.0.0.7", QStringList{}, true, InterfaceBanner::lost}),
    [](const auto& info) { return std::string(info.param.name); });

// The list that decides the lost banner: what the screen knew before and what the
// interface poll published now. A failed poll publishes the empty list (a listing that
// works always ends with 127.0.0.1): the last known list still decides then.
struct KnownListCase {
  const char* name;
  std::optional<QStringList> lastKnown;
  AsyncValue<QStringList> published;
  std::optional<QStringList> expected;
};

class KnownInterfaceAddresses : public ::testing::TestWithParam<KnownListCase> {};

TEST_P(KnownInterfaceAddresses, TheLastKnownListDecidesWhileLoadingAfterAnErrorAndAfterAFailedPoll) {
  const KnownListCase& c = GetParam();
  EXPECT_EQ(knownInterfaceAddresses(c.lastKnown, c.published), c.expected);
}

const QStringList kLoopbackOnly{"127.0.0.1"};
const QStringList kWifi{"10.0.0.7", "127.0.0.1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownInterfaceAddresses,
    ::testing::Values(
        KnownListCase{"NothingYet", std::nullopt, AsyncValue<QStringList>::loading(), std::nullopt},
        KnownListCase{"FirstList", std::nullopt, AsyncValue<QStringList>::data(kLan), kLan},
        KnownListCase{"NewListReplacesTheLast", kLan, AsyncValue<QStringList>::data(kWifi), kWifi},
        KnownListCase{"InterfaceGoneButThePollWorked", kLan, AsyncValue<QStringList>::data(kLoopbackOnly),
                      kLoopbackOnly},
        KnownListCase{"FailedPollKeepsTheLast", kLan, AsyncValue<QStringList>::data({}), kLan},
        KnownListCase{"FailedFirstPollKnowsNothing", std::nullopt, AsyncValue<QStringList>::data({}), std::nullopt},
        KnownListCase{"ReloadingKeepsTheLast", kLan, AsyncValue<QStringList>::data(kWifi).asLoading(), kLan},
        KnownListCase{"ErrorKeepsTheLast", kLan,
                      AsyncValue<QStringList>::data(kWifi).withError(makeInternalError("no listing")),
                      kLan}),
    [](const auto& info) { return std::string(info.param.name); });

// Both rules together: after a failed poll the banner is what it was.
TEST(InterfaceBannerAfterAFailedPoll, StaysAsTheLastKnownListHadIt) {
  // kLan holds the first address and lacks the second, so the two runs cover no banner and the
  // lost banner. Developer mode is on because without it neither address would raise a banner and
  // the comparison would prove nothing.
  for (const QString& configured : {QStringLiteral("192.168.1.10"), QStringLiteral("10.0.0.7")}) {
    const auto known = knownInterfaceAddresses(kLan, AsyncValue<QStringList>::data({}));
    EXPECT_EQ(interfaceBannerFor(configured, known, true), interfaceBannerFor(configured, kLan, true))
        << configured.toStdString();
  }
}

TEST(MainMenuRule, TheCalibrationEntryOnlyInDeveloperModeAndLeadsOnlyIfItWasOnAtTheLastBuild) {
  using E = MainMenuEntry;
  EXPECT_EQ(mainMenuEntries(false), (std::vector<E>{E::parameters, E::settings}));
  EXPECT_EQ(mainMenuEntries(true), (std::vector<E>{E::droneCalibration, E::parameters, E::settings}));
  struct Row {
    E entry;
    // The mode when the menu was last built, not a current one: a calibration entry with false
    // here gets an empty route, while the other two ignore it.
    bool developerModeAtLastBuild;
    QString route;
  };
  for (const Row& r : {Row{E::droneCalibration, true, "/calibration"}, Row{E::droneCalibration, false, ""},
                       Row{E::parameters, false, "/parameters"}, Row{E::parameters, true, "/parameters"},
                       Row{E::settings, false, "/settings"}, Row{E::settings, true, "/settings"}}) {
    EXPECT_EQ(mainMenuEntryRoute(r.entry, r.developerModeAtLastBuild), r.route) << int(r.entry);
  }
  EXPECT_EQ(mainMenuEntryText(E::droneCalibration), "Drone calibration");
  EXPECT_EQ(mainMenuEntryText(E::parameters), "Parameters");
  EXPECT_EQ(mainMenuEntryText(E::settings), "Settings");
}

// The vectors compare in order, so the sequence is part of the rule: the closings run as geoFence,
// allTelemetry, terrain with the chosen panel left out, and its own toggle comes last.
TEST(SidePanelToggleRule, EachToggleClosesTheOtherTwoFirstInItsOrder) {
  using P = SidePanel;
  using A = SidePanelStep::Action;
  EXPECT_EQ(sidePanelToggleSteps(P::allTelemetry),
            (std::vector<SidePanelStep>{{P::geoFence, A::close}, {P::terrain, A::close}, {P::allTelemetry, A::toggle}}));
  EXPECT_EQ(sidePanelToggleSteps(P::terrain),
            (std::vector<SidePanelStep>{{P::geoFence, A::close}, {P::allTelemetry, A::close}, {P::terrain, A::toggle}}));
  EXPECT_EQ(sidePanelToggleSteps(P::geoFence),
            (std::vector<SidePanelStep>{{P::allTelemetry, A::close}, {P::terrain, A::close}, {P::geoFence, A::toggle}}));
}

TEST(KeyRouteRule, RepeatsAndUnmappedKeysAreNeverHandled) {
  struct Row {
    bool press, autoRepeat;
    KeyRoute route;
    bool handledWhenMapped, handledWhenNot;
  };
  // Auto-repeat outweighs the mapping: a repeated press has a route of its own and a repeated
  // release is ignored, and both stay unhandled even for a mapped key.
  for (const Row& r : {Row{true, false, KeyRoute::keyDown, true, false}, Row{false, false, KeyRoute::keyUp, true, false},
                       Row{true, true, KeyRoute::keyRepeat, false, false},
                       Row{false, true, KeyRoute::ignore, false, false}}) {
    EXPECT_EQ(keyRouteOf(r.press, r.autoRepeat), r.route);
    EXPECT_EQ(keyEventHandled(r.route, true), r.handledWhenMapped);
    EXPECT_EQ(keyEventHandled(r.route, false), r.handledWhenNot);
  }
}


// The inset's rounded clip: within the rectangle and both parallelograms lies every
// point of the rounded shape, and no point of a corner farther than a pixel outside its
// arc (the corner pixels are cut).
bool insideRounded(double x, double y, double w, double h, double r) {
  const double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}
// Signed distance to the outline near a corner: positive beyond the arc, about 4.6 for the point
// (0.25, 0.25) with r 12, and zero or less within the shape.
double outsideRounded(double x, double y, double w, double h, double r) {
  const double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  return std::hypot(x - cx, y - cy) - r;
}

TEST(CornerShearClips, KeepTheRoundedShapeAndCutItsCornersWithinAPixel) {
  struct Case {
    double w, h, r;
  };
  for (const Case& c : {Case{256, 200, 12}, Case{256, 200, 0}, Case{20, 10, 12}, Case{1280, 800, 30}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.r);
    // The radius is capped at half the shorter side, 12 becoming 5 for 20x10, while
    // cornerShearClip gets the uncapped one and so has to arrive at the same shape itself.
    const double r = std::min(c.r, std::min(c.w, c.h) / 2);
    const CornerShearClip up = cornerShearClip(c.w, c.h, c.r, 1), down = cornerShearClip(c.w, c.h, c.r, -1);
    // The first pair of bounds limits x - y and so cuts the top right and bottom left corners; the
    // second limits x + y and cuts the other two. The rectangle's own edges are not tested, as the
    // samples never leave it.
    auto inside = [&](double x, double y) {
      return x >= up.x + y && x <= up.x + up.width + y && x >= down.x - y && x <= down.x + down.width - y;
    };
    double worst = 0;
    // Samples lie at 0.25 and 0.75 of each pixel in both directions, four to a pixel, and so never
    // on the rectangle's edges.
    for (double y = 0.25; y < c.h; y += 0.5) {
      for (double x = 0.25; x < c.w; x += 0.5) {
        if (insideRounded(x, y, c.w, c.h, r)) {
          ASSERT_TRUE(inside(x, y)) << x << "," << y << " of the shape is cut";
        } else if (inside(x, y)) {
          worst = std::max(worst, outsideRounded(x, y, c.w, c.h, r));
        }
      }
    }
    // A 45-degree line touching the arc meets the rectangle's edge at r / cos 22.5°, about 1.0824
    // r, from the arc's centre, so even a perfect cut leaves up to 0.0824 r beyond the arc. That
    // allows 2.475 for r 30; up to r 12 the one-pixel limit applies.
    EXPECT_LE(worst, std::max(1.0, 0.0825 * r)) << "a corner shows beyond its arc";
    // With r 0 the corner pixels belong to the shape and must stay, so only clearly rounded cases
    // expect them cut.
    if (r >= 4) {
      for (double x : {0.5, c.w - 0.5})
        for (double y : {0.5, c.h - 0.5}) EXPECT_FALSE(inside(x, y)) << x << "," << y;
    }
  }
  // A rectangle without width must give an empty clip, although x - y still spans 10 over its
  // height.
  EXPECT_EQ(cornerShearClip(0, 10, 3, 1).width, 0);
}

}  // namespace
