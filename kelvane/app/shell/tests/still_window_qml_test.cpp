// A still window renders nothing: the running station (no aircraft, nothing changing) on
// the main flight screen with the video or the map as the main view, and on each page,
// renders at most a handful of frames in two seconds once what it was loading has been
// drawn. An animation, a timer or a busy indicator left running where the pilot cannot
// see it (a hidden panel, a page the pilot has not opened) keeps the render loop busy and
// fails here, and so does a periodic timer of the station that redraws what has not
// changed.
#include <gtest/gtest.h>

#include <atomic>

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtTest/QTest>

#include "testkit/http/event_loop_wait.h"
#include "testkit/station/flight_station.h"

using namespace smtest;

namespace {

// More than this many frames in the still time means something keeps redrawing.
constexpr int kStillFrameAllowance = 3;
constexpr int kStillTimeMs = 2000;

// Counts the frames the window renders (frameSwapped may come from the render thread).
class FrameCounter {
 public:
  explicit FrameCounter(QQuickWindow* window) {
    _connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++_frames; },
                                   Qt::DirectConnection);
  }
  ~FrameCounter() { QObject::disconnect(_connection); }
  int frames() const { return _frames; }

  // Runs the event loop, the fake clock as fast as real time, until no frame came for
  // quietMs, at most limitMs: whatever the window was loading or moving into place has
  // been drawn.
  void waitUntilQuiet(FakeClock& clock, int quietMs = 400, int limitMs = 6000) {
    QElapsedTimer total, sinceFrame;
    total.start();
    sinceFrame.start();
    int seen = _frames;
    while (total.elapsed() < limitMs && sinceFrame.elapsed() < quietMs) {
      clock.advance(Millis(20));
      spinUntil([] { return false; }, 20);
      if (_frames != seen) {
        seen = _frames;
        sinceFrame.restart();
      }
    }
  }

  // The frames rendered during still time, in which the station's fake clock advances
  // as fast as real time: the station's own periodic work runs, as it would.
  int framesOverStillTime(FakeClock& clock) {
    const int before = _frames;
    for (int t = 0; t < kStillTimeMs; t += 100) {
      clock.advance(Millis(100));
      spinUntil([] { return false; }, 100);
    }
    return _frames - before;
  }

 private:
  std::atomic<int> _frames{0};
  QMetaObject::Connection _connection;
};

class StillWindow : public ::testing::Test {
 protected:
  StillWindow() : fs(FlightStationOptions::withoutAircraft()) {}
  void SetUp() override {
    const Status started = fs.start();
    ASSERT_TRUE(started.ok()) << started.error()->format();
    AppConfigNotifier& config = fs.station->container().appConfigNotifierProvider().notifier();
    ASSERT_TRUE(spun(config.enableDeveloperMode()).ok());
    counter = std::make_unique<FrameCounter>(fs.window->window());
  }
  void TearDown() override { counter.reset(); }

  int stillFrames() {
    counter->waitUntilQuiet(fs.h.clock);
    return counter->framesOverStillTime(fs.h.clock);
  }

  FlightStation fs;
  std::unique_ptr<FrameCounter> counter;
};

TEST_F(StillWindow, TheFlightScreenDrawsNothingWithTheVideoOrTheMapAsMainView) {
  EXPECT_LE(stillFrames(), kStillFrameAllowance) << "video as main view";
  // A tap on the inset makes the map the main view.
  QQuickItem* inset = fs.item("inset");
  ASSERT_NE(inset, nullptr);
  QTest::mouseClick(fs.window->window(), Qt::LeftButton, {},
                    inset->mapToScene(QPointF(inset->width() / 2, inset->height() / 2)).toPoint());
  ASSERT_TRUE(spinUntil([&] { return fs.item("mainMap") != nullptr; }));
  EXPECT_LE(stillFrames(), kStillFrameAllowance) << "map as main view";
  // The frame count is not blind: a change on the screen is drawn.
  const int before = counter->frames();
  QTest::mouseClick(fs.window->window(), Qt::LeftButton, {},
                    inset->mapToScene(QPointF(inset->width() / 2, inset->height() / 2)).toPoint());
  ASSERT_TRUE(spinUntil([&] { return counter->frames() > before; }));
}

TEST_F(StillWindow, EveryPageDrawsNothingWhileNothingChanges) {
  for (const char* route : {"/settings", "/calibration", "/parameters", "/controls", "/flight-rules", "/config",
                            "/registration", "/ulg", "/logs"}) {
    SCOPED_TRACE(route);
    ASSERT_NE(fs.window->push(route), nullptr);
    EXPECT_LE(stillFrames(), kStillFrameAllowance);
    ASSERT_TRUE(fs.window->pop());
  }
}

}  // namespace
