// The flight-data log benchmarks' clock: it stands still until told to tick, one
// millisecond a tick, and runs no timers.
#pragma once

#include <chrono>
#include <functional>

#include "common/time/monotonic_clock.h"

class ManualClock : public Clock {
 public:
  TimePoint now() const override { return _now; }
  Timer singleShot(Millis, std::function<void()>) override { return nullptr; }
  Timer periodic(Millis, std::function<void()>) override { return nullptr; }
  void tick() { _now += Micros(1000); }

 private:
  TimePoint _now{std::chrono::seconds(1'700'000'000)};
};
