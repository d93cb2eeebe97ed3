#pragma once
// A Clock driven by the test: time moves only through advance(), which fires the timers
// that fall due, in due-time order, each at its own reading of now().

#include <map>
#include <memory>

#include "common/time/monotonic_clock.h"

class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000)));
  ~FakeClock() override;

  TimePoint now() const override { return _now; }
  Timer singleShot(Millis delay, std::function<void()> fn) override;
  Timer periodic(Millis interval, std::function<void()> fn) override;

  void advance(Micros by);
  void advance(Millis by) { advance(Micros(by)); }
  // Number of timers still scheduled.
  size_t pendingTimers() const;

  struct Entry;

 private:
  std::shared_ptr<struct FakeClockState> _state;
  TimePoint _now;
  friend struct FakeClockState;
};
