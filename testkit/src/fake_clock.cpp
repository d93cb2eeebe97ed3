/*
 * Keeps timers in a plain list and runs their callbacks inside advance(), on the caller's thread,
 * without real waiting. Each entry is shared by the list and the handle given to the caller.
 * Cancelling only clears the entry's flag, and the next pass of advance() takes it out of the
 * list.
 */
#include "testkit/src/fake_clock.h"

#include <vector>

struct FakeClock::Entry {
  TimePoint due;
  Millis interval{0};
  bool repeat = false;
  bool active = true;
  std::function<void()> fn;
};

struct FakeClockState {
  std::vector<std::shared_ptr<FakeClock::Entry>> entries;
};

namespace {
class FakeHandle : public TimerHandle {
 public:
  explicit FakeHandle(std::shared_ptr<FakeClock::Entry> e) : _entry(std::move(e)) {}
  // Dropping the handle cancels the timer, so a caller that ignores the returned Timer never sees
  // it fire.
  ~FakeHandle() override { cancel(); }
  void cancel() override { _entry->active = false; }
  bool active() const override { return _entry->active; }

 private:
  std::shared_ptr<FakeClock::Entry> _entry;
};
}  // namespace

FakeClock::FakeClock(TimePoint start) : _state(std::make_shared<FakeClockState>()), _now(start) {}
FakeClock::~FakeClock() = default;

Timer FakeClock::singleShot(Millis delay, std::function<void()> fn) {
  auto e = std::make_shared<Entry>(Entry{_now + delay, delay, false, true, std::move(fn)});
  _state->entries.push_back(e);
  return std::make_unique<FakeHandle>(e);
}

Timer FakeClock::periodic(Millis interval, std::function<void()> fn) {
  auto e = std::make_shared<Entry>(Entry{_now + interval, interval, true, true, std::move(fn)});
  _state->entries.push_back(e);
  return std::make_unique<FakeHandle>(e);
}

void FakeClock::advance(Micros by) {
  const TimePoint target = _now + by;
  auto state = _state;
  for (;;) {
    std::erase_if(state->entries, [](const auto& e) { return !e->active; });
    std::shared_ptr<Entry> next;
    // The strict comparison lets the timer added first win a tie. For a 30 ms periodic timer,
    // advance(100 ms) fires at 30, 60 and 90, then leaves the next one due at 120.
    for (auto& e : state->entries)
      if (e->due <= target && (!next || e->due < next->due)) next = e;
    if (!next) break;
    if (next->due > _now) _now = next->due;
    // Moved on before the callback runs. An interval of zero steps by 1 µs, since otherwise the
    // entry would stay due and the loop would never end.
    if (next->repeat) next->due += next->interval.count() > 0 ? Micros(next->interval) : Micros(1);
    else next->active = false;
    auto fn = next->fn;  // the call may cancel or drop its own handle
    fn();
  }
  _now = target;
}

size_t FakeClock::pendingTimers() const {
  size_t n = 0;
  for (auto& e : _state->entries) n += e->active ? 1 : 0;
  return n;
}
