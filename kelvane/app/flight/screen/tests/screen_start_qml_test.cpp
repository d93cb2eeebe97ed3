// What the main flight screen does not show at first is not made for its first frame: the
// video's surface (the painted picture here, on the software scene graph; a GPU's video
// output starts the platform's media layer) comes once the window has shown that frame, a hidden panel or on-screen stick the first time it shows, the main
// menu at the first tap on its button, the map's GoTo question at its first ask, a banner
// the first time it shows. Any QML or Qt warning fails the test.
#include <gtest/gtest.h>

#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

namespace {

struct Deferred {
  const char* name;
  // Brings about what the item is made for.
  void (*need)(FlightStation&);
};

void PrintTo(const Deferred& d, std::ostream* os) { *os << d.name; }

void showMapWithPanel(FlightStation& fs, FlightScreen::Panel panel) {
  fs.flight().swapViews();  // the map becomes the main view
  fs.flight().togglePanel(panel);
}

// The main map asks the pilot to confirm a GoTo on the ground, as its state does for a
// GoTo tap while the aircraft is armed on the ground.
void askGotoConfirmation(FlightStation& fs) {
  fs.flight().swapViews();  // the map becomes the main view
  QObject* map = fs.item("mainMap");
  ASSERT_NE(map, nullptr);
  QObject* state = findByName(map, "mapViewState");
  ASSERT_NE(state, nullptr);
  QMetaObject::invokeMethod(state, "gotoConfirmationRequested");
}

// No network interface chosen in the configuration.
void chooseNoInterface(FlightStation& fs) {
  AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
  AppConfig none = config.state();
  none.networkInterfaceIp.clear();
  const auto cleared = spinTask(config.updateConfig(none));
  ASSERT_TRUE(cleared.value && cleared.value->ok());
}

// The pilot's virtual gamepad switch, stored as the controls mapping page stores it.
void switchVirtualGamepadOn(FlightStation& fs) {
  ControlsMappingNotifier& mapping = fs.station->container().controlsMappingNotifierProvider().notifier();
  ControlsMapping sticks = mapping.state();
  sticks.virtualGamepadEnabled = true;
  ASSERT_TRUE(spinTask(mapping.updateMapping(sticks)));
}

class MadeWhenNeeded : public ::testing::TestWithParam<Deferred> {};

TEST_P(MadeWhenNeeded, NotForTheFirstFrameButOnceNeeded) {
  const Deferred& c = GetParam();
  FlightStationOptions options = FlightStationOptions::withoutAircraft();
  bool screenAtLoad = false, madeAtLoad = true;
  options.loaded = [&](LoadedWindow& w) {
    QObject* page = w.topPage();
    // The video view itself is part of the first frame: the look-up finds what is there.
    screenAtLoad = findByName(page, "videoView") != nullptr;
    madeAtLoad = findByName(page, c.name) != nullptr;
  };
  FlightStation fs(options);
  const Status started = fs.start();
  ASSERT_TRUE(started.ok()) << started.error()->format();
  ASSERT_TRUE(screenAtLoad);
  EXPECT_FALSE(madeAtLoad) << c.name << " is made for the first frame";
  c.need(fs);
  // An item or a popup: both say by "visible" whether they show.
  EXPECT_TRUE(spinUntil([&] {
    QObject* made = findByName(fs.screen, c.name);
    return made && made->property("visible").toBool();
  })) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Items, MadeWhenNeeded,
    ::testing::Values(
        // Once the window has shown its first frame (start() waits for it).
        Deferred{"videoFramePicture", [](FlightStation&) {}},
        Deferred{"terrainPanel", [](FlightStation& fs) { showMapWithPanel(fs, FlightScreen::Panel::Terrain); }},
        Deferred{"geoFencePanel", [](FlightStation& fs) { showMapWithPanel(fs, FlightScreen::Panel::GeoFence); }},
        Deferred{"groundConfirmation", askGotoConfirmation},
        Deferred{"interfaceSelectionBanner", chooseNoInterface},
        Deferred{"mainMenu", [](FlightStation& fs) { QMetaObject::invokeMethod(fs.item("menuButton"), "clicked"); }},
        Deferred{"leftStick", [](FlightStation& fs) { switchVirtualGamepadOn(fs); }},
        Deferred{"rightStick", [](FlightStation& fs) { switchVirtualGamepadOn(fs); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
