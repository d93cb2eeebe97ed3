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

// Counts the timer events the application delivers: an animation left running ticks its
// timer at every refresh, drawn or not (the offscreen platform draws nothing unchanged).
class TimerEvents : public QObject {
 public:
  TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
  ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Timer) ++count;
    return false;
  }
};

// The performance overlay times the frames the window draws anyway: switched on over a
// still screen it draws nothing either and runs no animation of its own, and over a
// changing one it counts what is drawn.
TEST_F(StillWindow, ThePerformanceOverlayDrawsNothingOnAStillScreen) {
  counter->waitUntilQuiet(fs.h.clock);
  int ticksWithout = 0;
  {
    TimerEvents ticks;
    counter->framesOverStillTime(fs.h.clock);
    ticksWithout = ticks.count;
  }
  fs.station->container().showPerformanceOverlayProvider().notifier().toggle();
  auto* overlay = qobject_cast<QQuickItem*>(findByName(fs.window->window(), "performanceOverlay"));
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(spinUntil([&] { return overlay->isVisible(); }));
  counter->waitUntilQuiet(fs.h.clock);
  TimerEvents ticks;
  EXPECT_LE(counter->framesOverStillTime(fs.h.clock), kStillFrameAllowance) << "the overlay keeps the window drawing";
  EXPECT_LE(ticks.count, ticksWithout + 10) << "the overlay keeps a timer or an animation running";

  // Ten swaps of the views a second, for two seconds: the overlay shows about as many.
  QQuickItem* inset = fs.item("inset");
  ASSERT_NE(inset, nullptr);
  const QPoint tap = inset->mapToScene(QPointF(inset->width() / 2, inset->height() / 2)).toPoint();
  const int before = counter->frames();
  for (int i = 0; i < 20; ++i) {
    QTest::mouseClick(fs.window->window(), Qt::LeftButton, {}, tap);
    spinUntil([] { return false; }, 100);
  }
  const int drawn = counter->frames() - before;
  QObject* meter = overlay->findChild<QObject*>("frameMeter");
  QObject* text = overlay->findChild<QObject*>("performanceOverlayText");
  ASSERT_TRUE(meter && text);
  const int shown = meter->property("framesPerSecond").toInt();
  EXPECT_GE(shown, 5) << drawn << " frames drawn in 2 s";
  EXPECT_LE(shown, drawn) << "counts frames it did not see";
  EXPECT_TRUE(text->property("text").toString().contains(QString::number(shown) + QLatin1String(" fps")));
  fs.station->container().showPerformanceOverlayProvider().notifier().close();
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
