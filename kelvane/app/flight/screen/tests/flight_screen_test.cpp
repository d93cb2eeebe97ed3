// The flight screen's state on its own (no container, no sources, as in the shell's
// tests): which view is the main one and how that changes; the main menu's rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "kelvane/app/flight/screen/flight_screen.h"
#include "kelvane/providers/error_providers.h"
#include "kelvane/video_gate/video_controllers/player_video_controller.h"
#include "testkit/src/fake_clock.h"

namespace {

class FlightScreenAlone : public ::testing::Test {
 protected:
  FakeClock clock;
  UserReporter reporter{clock};
  FlightScreen screen{FlightScreen::Inputs{.container = nullptr, .sources = {}, .clock = clock, .reporter = reporter, .tileServerOrigin = {}}};
};

using MainView = FlightScreen::MainView;

TEST_F(FlightScreenAlone, OpensOnTheVideoAndEachSwapTradesTheViewsWithOneNotice) {
  QSignalSpy notices(&screen, &FlightScreen::mainViewChanged);
  EXPECT_EQ(screen.mainView(), MainView::Video);
  for (MainView expected : {MainView::Map, MainView::Video, MainView::Map}) {
    const int before = notices.count();
    screen.swapViews();
    EXPECT_EQ(screen.mainView(), expected);
    EXPECT_EQ(notices.count(), before + 1);
  }
}

// A screen that goes leaves the video as the main view for the one built next, and says
// so only once the event loop turns (the going screen's views are not made again).
TEST_F(FlightScreenAlone, AClosedScreenLeavesTheVideoMainAndSaysSoOnTheNextTurn) {
  struct Case {
    const char* name;
    int swaps;
    int notices;  // after the event loop turned
  };
  for (const Case& c : {Case{"closed on the video", 0, 0}, Case{"closed on the map", 1, 1}}) {
    SCOPED_TRACE(c.name);
    if (screen.mainView() != MainView::Video) screen.swapViews();
    for (int i = 0; i < c.swaps; ++i) screen.swapViews();
    QSignalSpy notices(&screen, &FlightScreen::mainViewChanged);
    screen.screenClosed();
    EXPECT_EQ(screen.mainView(), MainView::Video);
    EXPECT_EQ(notices.count(), 0) << "while the screen goes";
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count(), c.notices);
  }
}

// The menu's rows as QML reads them, by their role names.
TEST(FlightMenuRows, EachRowNamesItsEntryItsTextAndThePageItOpens) {
  FlightMenuEntries menu;
  struct Case {
    bool developerMode;
    std::vector<std::pair<int, QString>> rows;  // entry, route
  };
  for (const Case& c : {Case{true, {{0, "/calibration"}, {1, "/parameters"}, {2, "/settings"}}},
                        Case{false, {{1, "/parameters"}, {2, "/settings"}}}}) {
    SCOPED_TRACE(c.developerMode ? "developer mode" : "not in developer mode");
    menu.update(c.developerMode);
    const QHash<int, QByteArray> roles = menu.roleNames();
    auto read = [&](int row, const char* role) { return menu.data(menu.index(row), roles.key(role)); };
    ASSERT_EQ(menu.rowCount(), int(c.rows.size()));
    for (int i = 0; i < menu.rowCount(); ++i) {
      EXPECT_EQ(read(i, "entry").toInt(), c.rows[size_t(i)].first);
      EXPECT_EQ(read(i, "route").toString(), c.rows[size_t(i)].second);
      EXPECT_EQ(read(i, "label").toString(), mainMenuEntryText(MainMenuEntry(c.rows[size_t(i)].first)));
      EXPECT_FALSE(read(i, "label").toString().isEmpty());
    }
  }
}

// A rebuild of the screen that leaves the entries as they were keeps the menu's items:
// only a change of developer mode resets the rows.
TEST(FlightMenuRows, ResetOnlyWhenTheEntriesChange) {
  FlightMenuEntries menu;
  menu.update(false);
  QSignalSpy resets(&menu, &QAbstractItemModel::modelReset);
  for (const auto& [developerMode, expected] : std::vector<std::pair<bool, int>>{{false, 0}, {true, 1}, {true, 1}, {false, 2}}) {
    menu.update(developerMode);
    EXPECT_EQ(resets.count(), expected) << developerMode;
  }
}

const VideoSinkModuleLoad& absentSinkModule() {
  static const VideoSinkModuleLoad load = loadVideoSinkModule("/nonexistent/libkelvane_video_sink.so");
  return load;
}

// A VideoOutput's sink that cannot be fed (the video sink module cannot be loaded, or
// what is attached is no video sink) is let go, and once the attach that the VideoOutput
// made on completing has returned, the video says so, once: the view then paints the
// picture and unloads the VideoOutput.
TEST(FlightVideoSurfaces, ASinkThatCannotBeFedIsLetGoAndMakesTheViewPaintOnTheNextTurn) {
  struct Case {
    const char* name;
    LiveVideoPlayer::SinkModuleLoader sinks;
  };
  for (const Case& c : {Case{"no module", absentSinkModule}, Case{"no video sink", processVideoSinkModule}}) {
    SCOPED_TRACE(c.name);
    CameraStateNotifier camera;
    PlayerVideoController player(camera, nullptr, c.sinks);
    const Task<Status> started = player.init();
    ASSERT_NE(player.player(), nullptr);
    FlightVideo video(&player);
    QSignalSpy unavailable(&video, &FlightVideo::sinkUnavailableChanged);
    QObject sink;
    video.attach(&sink);
    EXPECT_EQ(video.sink(), nullptr);
    EXPECT_EQ(player.player()->videoSink(), nullptr);
    EXPECT_FALSE(video.sinkUnavailable());
    QCoreApplication::processEvents();
    EXPECT_TRUE(video.sinkUnavailable());
    EXPECT_EQ(unavailable.count(), 1);
    // The VideoOutput goes; another that fails the same way changes nothing more.
    video.detach(&sink);
    video.attach(&sink);
    QCoreApplication::processEvents();
    EXPECT_EQ(unavailable.count(), 1);
    video.release();
  }
}

}  // namespace
