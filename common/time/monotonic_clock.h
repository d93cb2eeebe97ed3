#pragma once
// Time of the link, pairing and timers. MonotonicClock::now never jumps when the wall
// clock is set: it is the wall-clock time of the first call plus a monotonic stopwatch.
// Code that needs time takes a Clock& so tests can drive it with a fake.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;
// A UTC time with microsecond resolution.
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Micros>;

class MonotonicClock {
 public:
  static TimePoint now();
};

// A scheduled call; destroying or cancelling it stops the call. Cancelling from inside
// the call itself is allowed.
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  virtual void cancel() = 0;
  virtual bool active() const = 0;
};
using Timer = std::unique_ptr<TimerHandle>;

// The injectable time source: readings and timers on the one event loop.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls fn once after the delay, on the event loop.
  virtual Timer singleShot(Millis delay, std::function<void()> fn) = 0;
  // Calls fn every interval until the handle is cancelled or destroyed.
  virtual Timer periodic(Millis interval, std::function<void()> fn) = 0;

  // The real clock: MonotonicClock readings and Qt timers. Lives for the process.
  static Clock& system();
};
