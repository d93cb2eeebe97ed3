/*
 * Checks the monotonic clock against std::chrono::steady_clock, and the system clock's timers by
 * running the Qt event loop by hand until a control timer has fired.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "common/time/monotonic_clock.h"

TEST(MonotonicClock, ReadingsAreOrderedAndSpacedByTheStopwatch) {
  TimePoint previous = MonotonicClock::now();
  for (int i = 0; i < 1000; ++i) {
    const auto s0 = std::chrono::steady_clock::now();
    const TimePoint a = MonotonicClock::now();
    const TimePoint b = MonotonicClock::now();
    const auto s1 = std::chrono::steady_clock::now();
    ASSERT_LE(previous, a);
    ASSERT_LE(a, b);
    // Both readings fall inside the stopwatch interval around them (1 µs of rounding).
    ASSERT_LE(b - a, std::chrono::duration_cast<Micros>(s1 - s0) + Micros(1));
    previous = b;
  }
}

TEST(SystemClock, DroppingATimerStopsIt) {
  int dropped = 0, kept = 0;
  Timer gone = Clock::system().singleShot(Millis(0), [&] { ++dropped; });
  Timer control = Clock::system().singleShot(Millis(0), [&] { ++kept; });
  gone.reset();
  // The control timer shows that the loop did deliver timers, so a count of 0 for the dropped one
  // means something; the bound of 1000 passes turns a timer that never fires into a failure, not a
  // hang.
  for (int i = 0; i < 1000 && kept == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  ASSERT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE(control->active());
}

TEST(SystemClock, PeriodicTimerCancelledFromInsideItsCall) {
  int calls = 0;
  Timer t;
  // The callback reaches its own timer through the reference to t, which is assigned before the
  // event loop can run the call.
  t = Clock::system().periodic(Millis(0), [&] {
    ++calls;
    t->cancel();
  });
  Timer control = Clock::system().singleShot(Millis(0), [] {});
  for (int i = 0; i < 1000 && control->active(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Further passes give a timer that outlived its cancel the chance to fire again.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(calls, 1);
}

TEST(SystemClock, DelaysBeyondTheTimerRangeStillWait) {
  int calls = 0;
  // 2^40 ms is about 35 years, past a 32-bit count of milliseconds; cut to 32 bits it would be 0
  // and fire at once.
  Timer far = Clock::system().singleShot(Millis(1LL << 40), [&] { ++calls; });
  EXPECT_TRUE(far->active());
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(calls, 0);
}
