#include "common/time/monotonic_clock.h"

#include <algorithm>
#include <limits>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

TimePoint MonotonicClock::now() {
  static const TimePoint anchor = std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now());
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return anchor + std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - start);
}

namespace {

class QtTimerHandle : public TimerHandle {
 public:
  QtTimerHandle(Millis delay, bool repeat, std::function<void()> fn) : _timer(new QTimer) {
    _timer->setSingleShot(!repeat);
    _timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(_timer, &QTimer::timeout, _timer, [fn = std::move(fn)] { fn(); });
    // QTimer takes an int of milliseconds: clamp instead of wrapping to a negative value.
    const auto ms = std::clamp<long long>(delay.count(), 0, std::numeric_limits<int>::max());
    _timer->start(int(ms));
  }
  // Stopped at once: a deferred delete alone would let a due timer still fire. The
  // delete itself is deferred because the handle may be dropped inside its own call.
  ~QtTimerHandle() override {
    if (_timer) {
      _timer->stop();
      _timer->deleteLater();
    }
  }
  void cancel() override {
    if (_timer) _timer->stop();
  }
  bool active() const override { return _timer && _timer->isActive(); }

 private:
  QPointer<QTimer> _timer;
};

class SystemClock : public Clock {
 public:
  TimePoint now() const override { return MonotonicClock::now(); }
  Timer singleShot(Millis delay, std::function<void()> fn) override {
    return std::make_unique<QtTimerHandle>(delay, false, std::move(fn));
  }
  Timer periodic(Millis interval, std::function<void()> fn) override {
    return std::make_unique<QtTimerHandle>(interval, true, std::move(fn));
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}
